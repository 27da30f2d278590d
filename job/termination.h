#pragma once
// The job loop's side of termination: a cancel is acted on while a sheet
// is printed and waits between sheets; a terminated job ends its sheet and
// the job at the job loop's safe point.
struct JobResources;
struct JobState;

// A sheet starts (`printing`) or is over: arms or disarms the job's
// cancel check and tells the caller's sheet guard (kxfilter catches SIGTERM
// while a sheet prints and ignores it between sheets).
void GuardSheet(JobResources* res, bool printing);
// The termination sequence: the form feed that ends the sheet (none when
// `sheetEnded`: the page end already went out), then the job end commands
// (the held tail in hold mode, reset and zero blocks), as a normal job ends.
void EndTerminatedJob(JobState* job, bool sheetEnded);

// For programs that turn SIGTERM into a job's cancel (kxfilter and the CUPS
// filter): catches SIGTERM while `printing` (recording the request, without
// SA_RESTART, so that a read that waits for page data returns and the job
// ends promptly), ignores it otherwise. A JobCallbacks sheet guard.
void SigtermSheetGuard(void* context, bool printing);
// The cancel check that goes with it: SIGTERM came while a sheet printed.
bool SigtermCancelCheck(void* context);
