#include "job/driver.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "command/commands.h"
#include "command/raster_format.h"
#include "command/stdout_sink.h"
#include "halftone/band_pipeline.h"
#include "job/job.h"
#include "jpeg/jpeg_band.h"
#include "page/page_setup.h"
#include "page/print_context.h"
#include "settings/settings.h"

DriverOps gDriverOps{};

namespace {

JobState* gCurrentJob = nullptr;

constexpr uint8_t kFormFeed = 0x0C;

// Print modes whose passes need the large pass storage: the two-line-per-row
// 1200 dpi classes carry twice the bytes per line.
bool UsesLargePassStorage(uint16_t m) {
  switch (m) {
    case 0x500: case 0x510: case 0x520:
    case 0x600: case 0x610: case 0x620:
    case 0x700: case 0x710: case 0x720:
      return true;
    default:
      return false;
  }
}

// Output dots per raster pixel across a line.
int32_t DotsPerPixel(uint16_t m) {
  switch (m) {
    case 0x107: return 4;
    case 0x106: return 3;
    case 0x205: case 0x215:
    case 0x500: case 0x510: case 0x520:
    case 0x600: case 0x610: case 0x620:
    case 0x700: case 0x710: case 0x720:
      return 2;
    default:
      return 1;
  }
}

size_t AlignUp(size_t n) { return (n + 15) / 16 * 16; }

// Finds the first byte in [p, p + n) that is not 0xFF; n when there is none.
size_t FirstNonWhiteByte(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w != ~uint64_t{0}) break;
  }
  for (; i < n; ++i) {
    if (p[i] != 0xFF) return i;
  }
  return n;
}

// Finds the last byte in [p, p + n) that is not 0xFF; n when there is none.
size_t LastNonWhiteByte(const uint8_t* p, size_t n) {
  size_t i = n;
  for (; i >= 8; i -= 8) {
    uint64_t w;
    std::memcpy(&w, p + i - 8, 8);
    if (w != ~uint64_t{0}) break;
  }
  while (i > 0) {
    --i;
    if (p[i] != 0xFF) return i;
  }
  return n;
}

}  // namespace

void SetCurrentJob(JobState* job) { gCurrentJob = job; }
JobState* CurrentJob() { return gCurrentJob; }

int InstallDriverOps() {
  gDriverOps.pfnStartJob = MStartJob_INK;
  gDriverOps.pfnEndJob = MEndJob_INK;
  gDriverOps.pfnStartPage = MStartPage_INK;
  gDriverOps.pfnEndPage = MEndPage_INK;
  gDriverOps.pfnAbortJob = MAbortJob_INK;
  gDriverOps.pfnSendBandData = MSendBandData_INK;
  return 0;
}

void ClearDriverOps() { gDriverOps = DriverOps{}; }

uint16_t MStartJob_INK(FilterOptions* options, JobState* job) {
  PrintContext* ctx = job->context;
  BuildDeviceSettings(options, job);
  SetupPrintContext(job);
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

uint16_t MEndJob_INK() {
  if (gCurrentJob != nullptr && gCurrentJob->context != nullptr) {
    FreeHoldBuffer(gCurrentJob->context);
  }
  return 0;
}

uint16_t MStartPage_INK(FilterOptions*, JobState* job) {
  PrintContext* ctx = job->context;
  if ((ctx->outputFlags & OUT_HOLD_MODE) != 0) {
    if ((ctx->outputFlags & OUT_FIRST_PAGE) != 0) {
      ctx->outputFlags &= static_cast<uint8_t>(~OUT_FIRST_PAGE);
    } else {
      // The previous sheet's held tail goes out now that another page follows.
      FlushHeldOutput(ctx);
      StdoutFlush();
    }
    ComputeHoldLimit(ctx);
  }
  SetBandGeometry(job);
  if (ctx->jpegPrinting == 1) {
    BeginPageCommandsJpeg(ctx, job->band);
  } else {
    BeginPageCommands(ctx);
  }
  return 0;
}

uint16_t MEndPage_INK(JobState* job) {
  PrintContext* ctx = job->context;
  if ((ctx->outputFlags & OUT_HOLDING) != 0) {
    // Held pages end with the form feed as a 16-bit 12.
    static constexpr uint8_t kHeldFormFeed[2] = {0x0C, 0x00};
    WriteOutput(ctx, kHeldFormFeed, sizeof kHeldFormFeed);
  } else if (ctx->jpegPrinting == 1) {
    EndPageCommandsJpeg(ctx);
  } else if (!StdoutWrite(&kFormFeed, 1)) {
    return 1;
  }
  if ((ctx->outputFlags & OUT_HOLD_MODE) == 0) StdoutFlush();
  return 0;
}

uint16_t MAbortJob_INK() {
  if (!StdoutWrite(&kFormFeed, 1)) return 1;
  StdoutFlush();
  std::signal(SIGTERM, SIG_IGN);
  return 0;
}

uint16_t MSendBandData_INK(FilterOptions*, JobState* job) {
  if (InitGrayMemory(job, CurrentRowBuffer()) == 0) {
    std::fputs("DEBUG:   MSendBandData_INK() InitGrayMemory\n", stderr);
    return 1;
  }
  SetBandGeometry(job);
  PrintContext* ctx = job->context;
  BandBuffer* band = job->band;
  if (band->format == BAND_FORMAT_RGB) ctx->inkStart = FindFirstInkedColumn(ctx, band);
  if ((ctx->inkFlags & 1) != 0) ctx->inkEnd = FindLastInkedColumn(ctx, band);
  if (ctx->jpegPrinting == 1) {
    SendJpegBandData(ctx, band);
  } else {
    SendRasterBandData(ctx, band);
  }
  FreeGrayMemory(job);
  return 0;
}

int InitGrayMemory(JobState* job, uint8_t* rows) {
  job->rowData = rows;
  auto* block = static_cast<uint8_t*>(std::malloc(kGrayMemoryBytes));
  if (block == nullptr) return 0;
  job->grayMemory = block;
  PrintContext* ctx = job->context;
  ctx->recordBuffer = block + kRecordBufferOffset;
  ctx->scratchBuffer = block + kScratchBufferOffset;
  ctx->halftoneWork = block + kHalftoneWorkOffset;
  return 1;
}

void FreeGrayMemory(JobState* job) {
  if (job == nullptr) return;
  uint8_t* block = job->grayMemory;
  job->grayMemory = nullptr;
  if (job->context != nullptr) {
    job->context->recordBuffer = nullptr;
    job->context->scratchBuffer = nullptr;
    job->context->halftoneWork = nullptr;
  }
  std::free(block);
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

// A pixel is white when its three bytes are all 0xFF. The band's last row
// and last column are not looked at. Rows are scanned one after another (the
// raster is stored row by row); the result is the first column that holds a
// non-white pixel in any row.
int16_t FindFirstInkedColumn(PrintContext* ctx, const BandBuffer* band) {
  const int32_t columns = std::max(band->width - 1, 0);
  int32_t best = columns;
  if (band->data != nullptr) {
    for (int32_t y = 0; y + 1 < band->rows && best > 0; ++y) {
      const uint8_t* row = band->data + static_cast<size_t>(y) * static_cast<size_t>(band->stride);
      const size_t b = FirstNonWhiteByte(row, static_cast<size_t>(best) * 3);
      best = std::min(best, static_cast<int32_t>(b / 3));
    }
  }
  if (best < columns) {
    ctx->inkFlags |= 1;
    return static_cast<int16_t>(best);
  }
  ctx->inkFlags &= static_cast<uint16_t>(~1u);
  return static_cast<int16_t>(band->width);
}

// As FindFirstInkedColumn, from the right: one past the last column that
// holds a non-white pixel; 0 when there is none.
int16_t FindLastInkedColumn(PrintContext* ctx, const BandBuffer* band) {
  const int32_t columns = std::max(band->width - 1, 0);
  int32_t best = -1;
  if (band->data != nullptr) {
    for (int32_t y = 0; y + 1 < band->rows && best < columns - 1; ++y) {
      const uint8_t* row = band->data + static_cast<size_t>(y) * static_cast<size_t>(band->stride);
      const int32_t from = best + 1;  // only columns right of the best so far matter
      const size_t n = static_cast<size_t>(columns - from) * 3;
      const size_t b = LastNonWhiteByte(row + static_cast<size_t>(from) * 3, n);
      if (b < n) best = from + static_cast<int32_t>(b / 3);
    }
  }
  if (best >= 0) {
    ctx->inkFlags |= 1;
    return static_cast<int16_t>(best + 1);
  }
  ctx->inkFlags &= static_cast<uint16_t>(~1u);
  return 0;
}

int AllocHoldBuffer(PrintContext* ctx) {
  ctx->holdBuffer = nullptr;
  ctx->holdWrite = nullptr;
  ctx->holdEnd = nullptr;
  if ((ctx->outputFlags & OUT_HOLD_MODE) == 0) return 0;
  auto* buffer = static_cast<uint8_t*>(std::calloc(kHoldBufferBytes, 1));
  if (buffer == nullptr) return 1;
  ctx->holdBuffer = buffer;
  ctx->holdWrite = buffer;
  ctx->holdEnd = buffer + kHoldBufferBytes;
  return 0;
}

void FreeHoldBuffer(PrintContext* ctx) {
  uint8_t* buffer = ctx->holdBuffer;
  ctx->holdBuffer = nullptr;
  ctx->holdWrite = nullptr;
  ctx->holdEnd = nullptr;
  std::free(buffer);
}

int AllocBandMemory(JobState* job) {
  PrintContext* ctx = job->context;
  const uint16_t m = ctx->printMode & 0xFFF;
  const size_t passBytes = UsesLargePassStorage(m) ? kPassStorageLarge : kPassStorageSmall;
  const uint16_t passCount = std::min<uint16_t>(LookupRasterFormat(ctx), kMaxPasses);

  // Dots per line. The width comes from the printable width of the paper,
  // but the converters work on the raster width of the paper information
  // file, which may be wider: size the error rows for the larger of the two.
  const int32_t factor = DotsPerPixel(m);
  int32_t n = ctx->printableWidth * ctx->resolutionDpi / 600 * factor;
  n = std::max(n, static_cast<int32_t>(std::max<int16_t>(job->pixelsPerRow, 0)) * factor);
  n = std::max(n, 0);
  const size_t lineBytes = (2 * static_cast<size_t>(n) + 48) * 3;

  // The regions follow each other in this order; each starts 16-byte aligned.
  const size_t passArea = AlignUp(passBytes) * passCount;
  const size_t toneOffset = passArea;
  const size_t stateOffset = toneOffset + AlignUp(kToneCurveBytes);
  const size_t errorOffset = stateOffset + AlignUp(kHalftoneStateBytes);
  const size_t derivedOffset = errorOffset + 4 * AlignUp(lineBytes);
  const size_t total = derivedOffset + AlignUp(kDerivedCurveBytes);

  auto* block = static_cast<uint8_t*>(std::malloc(total));
  if (block == nullptr) return 1;
  auto* colorTables = static_cast<uint8_t*>(std::malloc(kColorTableBufferBytes));
  if (colorTables == nullptr) {
    std::free(block);
    return 1;
  }

  ctx->bandMemory = block;
  ctx->passStorageBytes = static_cast<uint32_t>(passBytes);
  for (uint16_t i = 0; i < passCount; ++i) {
    PassBuffer& pb = ctx->passBuffers[i];
    pb.start = block + AlignUp(passBytes) * i;
    pb.write = pb.start;
    pb.end = pb.start + passBytes;
    pb.slotCount = 0;
    pb.leadingBlanks = 0;
  }
  ctx->toneCurves = block + toneOffset;
  ctx->halftoneState = new (block + stateOffset) HalftoneState{};
  for (int k = 0; k < 4; ++k) {
    uint8_t* line = block + errorOffset + AlignUp(lineBytes) * static_cast<size_t>(k);
    std::memset(line, 0, lineBytes);
    ctx->errorLine[k] = reinterpret_cast<int16_t*>(line);
  }
  ctx->errorLineEntries = static_cast<uint32_t>(lineBytes / 2);
  ctx->derivedCurveArea = reinterpret_cast<uint16_t*>(block + derivedOffset);
  ctx->colorTableBuffer = colorTables;
  job->colorTableBuffer = colorTables;
  return 0;
}

void FreeBandMemory(JobState* job) {
  if (job == nullptr) return;
  PrintContext* ctx = job->context;
  job->colorTableBuffer = nullptr;
  if (ctx == nullptr) return;
  uint8_t* block = ctx->bandMemory;
  uint8_t* colorTables = ctx->colorTableBuffer;
  ctx->bandMemory = nullptr;
  ctx->colorTableBuffer = nullptr;
  for (PassBuffer& pb : ctx->passBuffers) pb = PassBuffer{};
  ctx->toneCurves = nullptr;
  ctx->halftoneState = nullptr;
  for (int16_t*& line : ctx->errorLine) line = nullptr;
  ctx->errorLineEntries = 0;
  ctx->derivedCurveArea = nullptr;
  // Tables that pointed into the released memory are chosen again by a
  // later job.
  ctx->colorGrid = nullptr;
  ctx->curveSource = nullptr;
  ctx->gridLoadArea = nullptr;
  ctx->inkCurves = nullptr;
  ctx->darknessCurves = nullptr;
  ctx->greyInkCurve = nullptr;
  std::free(block);
  std::free(colorTables);
}
