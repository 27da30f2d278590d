#include "job/driver.h"

#include <algorithm>

#include <sys/stat.h>
#include <cstdio>

#include "base/errors.h"
#include "base/termination.h"
#include "command/commands.h"
#include "command/output_writer.h"
#include "job/band_conductor.h"
#include "job/job_resources.h"
#include "job/ink_extent.h"
#include "job/work_memory.h"
#include "jpeg/jpeg_band.h"
#include "page/page_setup.h"
#include "job/print_context.h"
#include "settings/settings.h"

namespace {

constexpr uint8_t kFormFeed = 0x0C;
// Held pages end with the form feed as a 16-bit 12.
constexpr uint8_t kHeldFormFeed[2] = {0x0C, 0x00};


}  // namespace

int32_t StreamedBandBytes(FILE* input) {
  struct stat st {};
  const int fd = input != nullptr ? ::fileno(input) : -1;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? kFileBandBytes : kPipedBandBytes;
}

int32_t StreamedBandRows(const PrintContext* ctx, bool copyFile, int32_t bytesPerRow,
                         int32_t bandBytes) {
  // Reverse printing starts from the page's last row, and the copy file
  // keeps the page whole for the copies that follow: both read the page as
  // one band (0).
  if (ctx->jpegPrinting != 1 || ctx->reversePrinting != 0 || copyFile || bytesPerRow <= 0) {
    return 0;
  }
  // Whole MCU rows: 8 rows times the luminance's vertical sampling factor.
  const int32_t mcuRows = 8 * std::max(ctx->jpegSampling & 0xF, 1);
  return std::max<int32_t>(1, bandBytes / bytesPerRow / mcuRows) * mcuRows;
}

int InstallDriverOps(DriverOps* ops) {
  ops->pfnStartJob = MStartJob_INK;
  ops->pfnEndJob = MEndJob_INK;
  ops->pfnStartPage = MStartPage_INK;
  ops->pfnEndPage = MEndPage_INK;
  ops->pfnAbortJob = MAbortJob_INK;
  ops->pfnSendBandData = MSendBandData_INK;
  return 0;
}

void ClearDriverOps(DriverOps* ops) { *ops = DriverOps{}; }

uint16_t MStartJob_INK(FilterOptions* options, JobState* job) {
  PrintContext* ctx = job->context;
  BuildDeviceSettings(options, job);
  SetupPrintContext(job);
  ctx->printerModel = options->rcInfo.printerModel;
  SetupHoldMode(ctx);
  // The job cannot go on without its work memory, so a failed allocation
  // fails the start of the job (the job loop then reports it and stops).
  if (AllocHoldBuffer(ctx) != 0) return 1;
  if (ctx->jpegPrinting == 1) {
    BeginJobCommandsJpeg(ctx);
  } else {
    BeginJobCommands(ctx);
  }
  if (AllocBandMemory(job) != 0) return 1;
  return 0;
}

uint16_t MEndJob_INK(JobState* job) {
  if (job != nullptr && job->context != nullptr) FreeHoldBuffer(job->context);
  return 0;
}

uint16_t MStartPage_INK(FilterOptions* options, JobState* job) {
  PrintContext* ctx = job->context;
  const JobResources* res = job->resources;
  DivideIntoBands(job, options->rowsPerPage,
                  StreamedBandRows(ctx, HasCopyFile(&res->copyFile), options->bytesPerRow,
                                   res->streamedBandBytes));
  if ((ctx->outputFlags & OUT_HOLD_MODE) != 0) {
    if ((ctx->outputFlags & OUT_FIRST_PAGE) != 0) {
      ctx->outputFlags &= static_cast<uint8_t>(~OUT_FIRST_PAGE);
    } else {
      // The previous sheet's held tail goes out now that another page follows.
      FlushHeldOutput(ctx);
      SinkFlush(ctx->output);
    }
    ComputeHoldLimit(ctx, ctx);
  }
  SetBandGeometry(job);
  if (ctx->jpegPrinting == 1) {
    BeginPageCommandsJpeg(ctx, ctx, job->band);
  } else {
    BeginPageCommands(ctx, ctx);
  }
  return 0;
}

uint16_t MEndPage_INK(JobState* job) {
  PrintContext* ctx = job->context;
  if ((ctx->outputFlags & OUT_HOLDING) != 0) {
    WriteOutput(ctx, kHeldFormFeed, sizeof kHeldFormFeed);
  } else if (ctx->jpegPrinting == 1) {
    EndPageCommandsJpeg(ctx);
  } else if (!SinkWrite(ctx->output, &kFormFeed, 1)) {
    return 1;
  }
  if ((ctx->outputFlags & OUT_HOLD_MODE) == 0) SinkFlush(ctx->output);
  return 0;
}

uint16_t MAbortJob_INK(JobState* job) {
  PrintContext* ctx = job->context;
  if ((ctx->outputFlags & OUT_HOLDING) != 0) {
    // The sheet stopped inside its held tail: it ends as a held page does,
    // with the held form feed after the tail, and the job end releases both.
    return WriteOutput(ctx, kHeldFormFeed, sizeof kHeldFormFeed) == 0 ? 1 : 0;
  }
  if (!SinkWrite(ctx->output, &kFormFeed, 1)) return 1;
  SinkFlush(ctx->output);
  return 0;
}

uint16_t MSendBandData_INK(FilterOptions*, JobState* job) {
  if (InitGrayMemory(job, job->rowData) == 0) {
    ReportJobMessage(job->resources->messages, MSG_NO_GRAY_MEMORY);
    return 1;
  }
  SetBandGeometry(job);
  PrintContext* ctx = job->context;
  BandBuffer* band = job->band;
  if (band->format == BAND_FORMAT_RGB) ctx->inkStart = FindFirstInkedColumn(ctx, band);
  if ((ctx->inkFlags & 1) != 0) ctx->inkEnd = FindLastInkedColumn(ctx, band);
  const StageStatus stage = ctx->jpegPrinting == 1 ? SendJpegBand(ctx, band)
                                                    : SendRasterBandData(ctx, band);
  FreeGrayMemory(job);
  return stage == StageStatus::kTerminated ? kSendBandTerminated : 0;
}

void SetBandGeometry(JobState* job) {
  PrintContext* ctx = job->context;
  ctx->bandCount = job->bandCount;
  ctx->bandIndex = job->bandIndex;
  ctx->bandHeight = static_cast<uint16_t>(job->bandRows);
  ctx->lastBandHeight = static_cast<uint16_t>(job->lastBandRows);
  BandBuffer* band = job->band;
  band->width = job->pixelsPerRow;
  band->rows = (job->bandIndex + 1 == job->bandCount) ? job->lastBandRows : job->bandRows;
  band->stride = job->bytesPerRow;
  band->pixelCount = band->rows * band->width;
  band->data = job->rowData;
  band->cursor = job->rowData;
  band->format = job->bandIsRgb != 0 ? BAND_FORMAT_RGB : BAND_FORMAT_GREY;
}
