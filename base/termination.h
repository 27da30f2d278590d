#pragma once
// Why a job stops early. The SIGTERM handler only records the request;
// while a sheet is printed (the job loop arms the request), rendering stages
// poll it at their safe points, stop and report kTerminated, and the job
// loop then ends the sheet and the job. A failed write to the printer stops
// the job the same way, armed or not: the byte sink records the first
// failure and every stage that polls for termination stops at its next safe
// point. No stage ends the process.

// Called from the signal handler: async-signal-safe.
void RecordTerminationRequest();
// The job loop arms the request when a sheet starts and disarms it after
// the sheet; a request while disarmed is ignored.
void ArmTermination();
void DisarmTermination();
// True when a request came while armed, or when a write to the printer
// failed: either way the stages stop.
[[nodiscard]] bool TerminationRequested();

// The byte sink records the errno of its first failed write; later calls
// keep the first cause.
void RecordOutputFailure(int errnum);
// The errno of the first failed write to the printer; 0 while none failed.
[[nodiscard]] int OutputFailure();

// How a rendering stage ended its band.
enum class StageStatus {
  kDone,        // the band went out whole
  kTerminated,  // stopped at a safe point on a termination request
};
