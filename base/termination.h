#pragma once
// The termination request. The SIGTERM handler only records the request;
// while a sheet is printed (the job loop arms the request), rendering stages
// poll it at their safe points, stop and report kTerminated, and the job
// loop then ends the sheet and the job. No stage ends the process.

// Called from the signal handler: async-signal-safe.
void RecordTerminationRequest();
// The job loop arms the request when a sheet starts and disarms it after
// the sheet; a request while disarmed is ignored.
void ArmTermination();
void DisarmTermination();
// True when a request came while armed.
[[nodiscard]] bool TerminationRequested();

// How a rendering stage ended its band.
enum class StageStatus {
  kDone,        // the band went out whole
  kTerminated,  // stopped at a safe point on a termination request
};
