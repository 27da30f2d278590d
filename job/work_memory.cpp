/*
 * Obtains the grey memory, the hold buffer and the band memory, and points fields of the job and
 * its context into them. The grey and band blocks are each cut into regions by offset, so their
 * pointers become invalid together and are cleared together. The output flags must be set before
 * the hold buffer is requested, and the page setup before the band memory. InitGrayMemory returns
 * 1 on success, while the other two allocators return 0.
 */
#include "job/work_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "command/raster_format.h"
#include "job/print_context.h"
#include "page/print_mode.h"

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
size_t AlignUp(size_t n) { return (n + 15) / 16 * 16; }

}  // namespace

// `rows` is only borrowed: FreeGrayMemory neither frees it nor clears job->rowData. When the
// allocation fails, rowData has still been set.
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

int AllocHoldBuffer(PrintContext* ctx) {
  // Cleared before the mode test, so outside hold mode or after a failed calloc FreeHoldBuffer
  // just frees null. An earlier buffer must already have been freed, since its pointer is lost
  // here.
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
  const PrintModeFacts& facts = PrintModeFactsOf(ctx->printMode);
  const size_t passBytes = facts.widePlanes ? kPassStorageLarge : kPassStorageSmall;
  const uint16_t passCount = std::min<uint16_t>(LookupRasterFormat(ctx), kMaxPasses);

  // Dots per line. The width comes from the printable width of the paper,
  // but the converters work on the raster width of the paper information
  // file, which may be wider: size the error rows for the larger of the two.
  const int32_t factor = facts.dotsPerPixel;
  // The width is scaled from 600 dpi to the job's resolution before the factor applies: 4760 at
  // 300 dpi with factor 2 gives 2380, then 4760.
  int32_t n = ctx->printableWidth * ctx->resolutionDpi / 600 * factor;
  n = std::max(n, static_cast<int32_t>(std::max<int16_t>(job->pixelsPerRow, 0)) * factor);
  n = std::max(n, 0);
  // For n = 4760 this is (9520 + 48) * 3 = 28704 bytes per error row, or 14352 entries of 16 bits.
  const size_t lineBytes = (2 * static_cast<size_t>(n) + 48) * 3;

  // The regions follow each other in this order; each starts 16-byte aligned.
  const size_t passArea = AlignUp(passBytes) * passCount;
  const size_t toneOffset = passArea;
  const size_t stateOffset = toneOffset + AlignUp(kToneCurveBytes);
  const size_t errorOffset = stateOffset + AlignUp(kHalftoneStateBytes);
  const size_t derivedOffset = errorOffset + 4 * AlignUp(lineBytes);
  const size_t total = derivedOffset + AlignUp(kDerivedCurveBytes);

  // Both blocks are obtained before any field is set, so a failure leaves the job and the context
  // as they were.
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
  // Built in place inside the block; FreeBandMemory runs no destructor for it, so HalftoneState
  // must not own anything that needs one.
  ctx->halftoneState = new (block + stateOffset) HalftoneState{};
  for (int k = 0; k < 4; ++k) {
    uint8_t* line = block + errorOffset + AlignUp(lineBytes) * static_cast<size_t>(k);
    // malloc does not clear memory, and only the error rows are zeroed here; pass storage and
    // curves must be written before they are read.
    std::memset(line, 0, lineBytes);
    ctx->errorLine[k] = reinterpret_cast<int16_t*>(line);
  }
  ctx->errorLineEntries = static_cast<uint32_t>(lineBytes / 2);
  ctx->derivedCurveArea = reinterpret_cast<uint16_t*>(block + derivedOffset);
  ctx->colorTableBuffer = colorTables;
  // A second pointer to the same block; FreeBandMemory frees it once, through the context.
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
