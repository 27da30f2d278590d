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

// Called once for every sheet whose page end went out: its running sheet
// number (1 for the first of the job), the page number and the copy index
// (0 for the first copy of the page). A program that runs the filter
// in-process (the CUPS raster filter) counts the printed sheets with it.
using SheetPrintedHook = void (*)(int sheet, int page, int copyIndex);
// Null: no notice.
void SetSheetPrintedHook(SheetPrintedHook hook);

// Makes the job loop behave as if its records could not be allocated.
void SetJobRecordAllocFailureForTesting(bool fail);
