#pragma once
// Why a job stops early. A job is cancelled through the check its caller
// gives (kxfilter's turns SIGTERM into a cancel; the Printer Application's
// asks PAPPL whether the job was cancelled). While a sheet is printed (the
// job loop arms the check), rendering stages poll it at their safe points,
// stop and report kTerminated, and the job loop then ends the sheet and the
// job. A failed write to the printer stops the job the same way, armed or
// not: the output writer records the first failure and every stage that
// polls for termination stops at its next safe point. No stage ends the
// process. Each job has its own record; only the job's own thread polls it.

// The caller's cancellation check; a null `isCanceled` never cancels.
struct CancelCheck {
  bool (*isCanceled)(void* context);
  void* context;
};

struct TerminationState {
  CancelCheck cancel;
  bool armed;         // a sheet is being printed: a cancel is acted on
  int outputFailure;  // errno of the first failed write to the printer; 0 while none
};

// The job loop arms the check when a sheet starts and disarms it after the
// sheet; a cancel while disarmed waits for the next sheet.
void ArmTermination(TerminationState* t);
void DisarmTermination(TerminationState* t);
// True when the job was cancelled while armed, or when a write to the
// printer failed: either way the stages stop.
[[nodiscard]] bool TerminationRequested(const TerminationState* t);

// The output writer records the errno of its first failed write; later
// calls keep the first cause.
void RecordOutputFailure(TerminationState* t, int errnum);
// The errno of the first failed write to the printer; 0 while none failed.
[[nodiscard]] int OutputFailure(const TerminationState* t);

// How a rendering stage ended its band.
enum class StageStatus {
  kDone,        // the band went out whole
  kTerminated,  // stopped at a safe point on a termination request
};

// The process's SIGTERM request, for programs that turn the signal into a
// job's cancel (kxfilter, rastertokestrin): the handler records it
// (async-signal-safe), the program's cancel check reads it.
void RecordSigtermRequest();
[[nodiscard]] bool SigtermRequested();
