#pragma once
// The six driver operations that connect the job loop to rendering, and
// the band geometry they hand to the stages.
#include <cstdint>
#include <cstdio>

#include "base/job_state.h"

struct FilterOptions;
struct PrintContext;

struct DriverOps {
  uint16_t (*pfnStartJob)(FilterOptions*, JobState*);
  uint16_t (*pfnEndJob)();
  uint16_t (*pfnStartPage)(FilterOptions*, JobState*);
  uint16_t (*pfnEndPage)(JobState*);
  uint16_t (*pfnAbortJob)();
  uint16_t (*pfnSendBandData)(FilterOptions*, JobState*);
};

extern DriverOps gDriverOps;

int InstallDriverOps();
void ClearDriverOps();

// What pfnSendBandData returns when a rendering stage stopped the band on
// a termination request (0: the band went out; 1: it failed).
constexpr uint16_t kSendBandTerminated = 2;

[[nodiscard]] uint16_t MStartJob_INK(FilterOptions* options, JobState* job);
[[nodiscard]] uint16_t MEndJob_INK();
[[nodiscard]] uint16_t MStartPage_INK(FilterOptions* options, JobState* job);
[[nodiscard]] uint16_t MEndPage_INK(JobState* job);
[[nodiscard]] uint16_t MAbortJob_INK();
// Renders the band whose rows job->rowData holds.
[[nodiscard]] uint16_t MSendBandData_INK(FilterOptions* options, JobState* job);

void SetBandGeometry(JobState* job);

// The band height of a page read and encoded a band at a time: a JPEG page
// that is neither printed in reverse nor kept in the copy file goes in bands
// of whole MCU rows of at most `bandBytes` (at least one MCU row); 0 (one
// band of the whole page) for every other page.
[[nodiscard]] int32_t StreamedBandRows(const PrintContext* ctx, int32_t bytesPerRow, int32_t bandBytes);
// The bytes of such a band for the page input: 1 MB from a pipe (about what
// the widened pipe holds), 4 MB from a regular file.
[[nodiscard]] int32_t StreamedBandBytes(FILE* input);

// The job whose work memory the driver operations use. Set by the job loop
// so that the job end can release everything.
void SetCurrentJob(JobState* job);
JobState* CurrentJob();
