#pragma once
// The job loop: pages, copies and sheets through the driver operations.
// It owns termination: the stages only report that they stopped, and the
// loop ends the sheet and the job at its safe point.
struct FilterOptions;
struct JobState;

// How one step of a sheet ended.
enum class SheetStatus {
  kOk,
  kFailed,        // the sheet failed; the job ends normally
  kTerminated,    // a termination request stopped the sheet
  kOutputFailed,  // a write to the printer failed: the job stops at once
};

// Prints every page of options->input; the process exit status.
[[nodiscard]] int PrintJob(FilterOptions* options);
[[nodiscard]] SheetStatus BeginPage(FilterOptions* options, int sheet, JobState* job);
[[nodiscard]] SheetStatus TransferPageBands(FilterOptions* options, JobState* job);
SheetStatus FinishPage(JobState* job);

// Makes the job loop behave as if its records could not be allocated.
void SetJobRecordAllocFailureForTesting(bool fail);
