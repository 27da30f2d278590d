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
  uint16_t (*pfnEndJob)(JobState*);
  uint16_t (*pfnStartPage)(FilterOptions*, JobState*);
  uint16_t (*pfnEndPage)(JobState*);
  uint16_t (*pfnAbortJob)(JobState*);
  uint16_t (*pfnSendBandData)(FilterOptions*, JobState*);
};

// The operations of the Kestrin printers, installed into a job's table.
int InstallDriverOps(DriverOps* ops);
void ClearDriverOps(DriverOps* ops);

// What pfnSendBandData returns when a rendering stage stopped the band on
// a termination request (0: the band went out; 1: it failed).
constexpr uint16_t kSendBandTerminated = 2;

[[nodiscard]] uint16_t MStartJob_INK(FilterOptions* options, JobState* job);
[[nodiscard]] uint16_t MEndJob_INK(JobState* job);
[[nodiscard]] uint16_t MStartPage_INK(FilterOptions* options, JobState* job);
[[nodiscard]] uint16_t MEndPage_INK(JobState* job);
[[nodiscard]] uint16_t MAbortJob_INK(JobState* job);
// Renders the band whose rows job->rowData holds.
[[nodiscard]] uint16_t MSendBandData_INK(FilterOptions* options, JobState* job);

void SetBandGeometry(JobState* job);

// The band height of a page read and encoded a band at a time: a JPEG page
// that is neither printed in reverse nor kept in the copy file (`copyFile`)
// goes in bands of whole MCU rows of at most `bandBytes` (at least one MCU
// row); 0 (one band of the whole page) for every other page.
[[nodiscard]] int32_t StreamedBandRows(const PrintContext* ctx, bool copyFile, int32_t bytesPerRow,
                                       int32_t bandBytes);
// Bytes a streamed JPEG band holds at most. From a pipe, about what the
// widened pipe holds, so that the program writing the page runs ahead while
// a band is encoded (larger bands leave it waiting longer); from a file,
// larger bands, so that the MCU rows prepared ahead on the other core are
// handed over in fewer, longer runs.
constexpr int32_t kPipedBandBytes = 1 << 20;
constexpr int32_t kFileBandBytes = 4 << 20;

// The bytes of such a band for the page input: 1 MB from a pipe (about what
// the widened pipe holds), 4 MB from a regular file.
[[nodiscard]] int32_t StreamedBandBytes(FILE* input);
