#pragma once
// The job loop's side of termination: SIGTERM is caught while a sheet is
// printed and ignored between sheets; a terminated job ends its sheet and
// the job at the job loop's safe point.
struct PrintContext;

// Arms the request (base/termination.h) and catches SIGTERM.
void InstallSigtermHandler();
// Disarms the request and ignores SIGTERM.
void IgnoreSigterm();
// The termination sequence: the form feed that ends the sheet (none when
// `sheetEnded`: the page end already went out), then the job end commands
// (the held tail in hold mode, reset and zero blocks), as a normal job ends.
void EndTerminatedJob(PrintContext* ctx, bool sheetEnded);
