#include "command/band_output.h"

#include <algorithm>
#include <cstring>

#include "command/commands.h"
#include "base/invariant.h"
#include "command/raster_format.h"
#include "command/slot_encoding.h"
#include "command/swath_state.h"
#include "base/job_state.h"
#include "page/page_context.h"
#include "settings/raster_limits.h"
#include "page/print_mode.h"

namespace {

constexpr uint8_t kPassHeader[5] = {0x69, 0x76, 0x54, 0x32, 0x01};
// Longest feed one "F" command carries.
constexpr uint32_t kMaxFeed = 32767;
// Most bytes a pass of blank slots can store (94 rows of 5 slots).
constexpr uint32_t kMaxBlankPassBytes = 470;

// Bytes of a plane line: dots per pixel bytes per 8 pixels, twice that for
// 2-bit dots.
constexpr uint32_t LineBytesFor(PrintModeCode mode, int32_t width) {
  const uint32_t bytes = static_cast<uint32_t>(width + 7) / 8 * PrintModeFactsOf(mode).dotsPerPixel;
  return IsTwoBitMode(mode) ? bytes * 2 : bytes;
}

// Why the pass storage cannot overflow. The settings refuse rasters wider
// than MaxPixelsPerRow of the job's resolution (settings/raster_limits.h).
// For every print mode the filter composes, the widest plane line then fits
// its plane, and a pass of the widest lines (94 rows of four worst-case
// records and a blank) fits the pass storage the job allocates for the mode.
// The resolution index of a mode class: 0 at 150 dpi, 1 at 300 dpi, and the
// 600-dpi raster (2) for every class from 600 dpi up.
constexpr int ResolutionIndexOfClass(PrintModeCode modeClass) {
  return modeClass == MODE_CLASS_150 ? 0 : modeClass == MODE_CLASS_300 ? 1 : 2;
}

constexpr bool WidestPassesFit() {
  for (PrintModeCode base : kComposedBaseModes) {
    for (PrintModeCode ink : kComposedInkBits) {
      for (PrintModeCode twoBit : {PrintModeCode{0}, MODE_TWO_BITS}) {
        if (ModeClass(base) == MODE_CLASS_150 && twoBit != 0) continue;  // 150 dpi is 1 bit per dot
        const PrintModeCode mode = base | ink | twoBit;
        const int32_t width = MaxPixelsPerRow(ResolutionIndexOfClass(ModeClass(base)));
        const uint32_t line = LineBytesFor(mode, width);
        const uint32_t storage =
            PrintModeFactsOf(mode).widePlanes ? kPassStorageLarge : kPassStorageSmall;
        if (line > PlaneStrideOf(mode) || line > kMirrorLineBytes) return false;
        if (MaxPassBytes(94, line) > storage) return false;
      }
    }
  }
  return true;
}
static_assert(WidestPassesFit(), "a pass of the widest raster could overflow its storage");

uint32_t SlotsPerRow(uint16_t mode) { return BlackOnlyLayout(mode) ? 2 : 5; }

// Lines the line handler is called for: each input row gives the mode's
// output lines (2 at 1200 dpi), and each output line is sent twice at
// 1200x2400 dpi and five times at 1200x6000 dpi (once per dot mask). A chunk
// has at most the mode's chunk rows.
uint32_t LinesToDistribute(PrintModeCode mode, int rows) {
  const PrintModeFacts& facts = PrintModeFactsOf(mode);
  const uint32_t perRow = static_cast<uint32_t>(facts.linesPerRow) * facts.maskedSends;
  const uint32_t n = static_cast<uint32_t>(std::max(rows, 0)) * perRow;
  return std::min(n, facts.chunkRows * perRow);
}

void SendStoredPass(CommandContext* out, SwathState* swath, const PassBuffer* pb, uint32_t leading,
                    int32_t trailing) {
  WriteOutput(out, kPassHeader, sizeof kPassHeader);
  if (leading != 0) SendBlankSlots(out, swath, static_cast<uint16_t>(leading));
  WriteOutput(out, pb->start, static_cast<uint32_t>(pb->write - pb->start));
  if (trailing > 0) SendBlankSlots(out, swath, static_cast<uint16_t>(trailing));
}

}  // namespace

void HoldCheck(CommandContext* out, uint32_t position) {
  if (position > out->holdLimit && (out->outputFlags & OUT_HOLD_MODE) != 0 &&
      (out->outputFlags & OUT_HOLDING) == 0) {
    out->outputFlags |= OUT_HOLDING;
  }
}

void SendFeed(CommandContext* out, uint32_t distance) {
  static constexpr uint8_t kFullFeed[3] = {0x46, 0xFF, 0x7F};
  for (uint32_t q = distance / kMaxFeed; q > 0; --q) WriteOutput(out, kFullFeed, 3);
  const uint32_t r = distance % kMaxFeed;
  const uint8_t last[3] = {0x46, static_cast<uint8_t>(r), static_cast<uint8_t>(r >> 8)};
  WriteOutput(out, last, 3);
}

void SendBlankSlots(CommandContext* out, SwathState* swath, uint16_t n) {
  // A run is at most one pass of blank slots (470), one write; the loop only
  // keeps the scratch buffer's bound for any count.
  uint32_t count = n;
  while (count > 0) {
    const uint32_t chunk = std::min(count, kScratchBufferBytes);
    std::memset(swath->scratchBuffer, kBlankSlot, chunk);
    WriteOutput(out, swath->scratchBuffer, chunk);
    count -= chunk;
  }
}

bool PassHasInk(const PassBuffer* pb) {
  const uint32_t stored = static_cast<uint32_t>(pb->write - pb->start);
  if (stored == 0) return false;
  if (stored > kMaxBlankPassBytes) return true;
  for (const uint8_t* p = pb->write; p != pb->start;) {
    if (*--p != kBlankSlot) return true;
  }
  return false;
}

void ResetPassBuffer(PassBuffer* pb) {
  pb->slotCount = 0;
  pb->leadingBlanks = 0;
  pb->write = pb->start;
}

void BuildSwathState(const PageSetup* page, const CommandContext* out, const uint8_t* dotLines,
                     const BandBuffer* band, uint32_t hasInk, SwathState* swath) {
  const uint16_t mode = page->printMode;
  swath->mode = mode;
  swath->maskedSends = PrintModeFactsOf(mode).maskedSends;
  swath->method = page->compressionMethod;
  const uint32_t flips = page->pageFlags & 0x03;
  swath->mirror = (flips == 0x01 || flips == 0x02) ? 1 : 0;
  swath->recordBuffer = out->recordBuffer;
  swath->scratchBuffer = out->scratchBuffer;
  swath->hasInk = hasInk;
  swath->planeStride = static_cast<uint16_t>(PlaneStrideOf(mode));
  swath->planeData = dotLines;
  // On the black plane alone the lines start at the black plane.
  if (dotLines != nullptr && IsBlackPlaneOnly(mode)) swath->planeData += 3 * swath->planeStride;
  const uint32_t lineBytes = LineBytesFor(mode, band->width);
  // The settings keep rasters narrow enough for this (see WidestPassesFit).
  if (lineBytes > swath->planeStride) FailInvariant("plane line wider than its plane");
  swath->lineBytes = static_cast<uint16_t>(lineBytes);
  swath->slotsPerRow = static_cast<uint8_t>(SlotsPerRow(mode));
  swath->phase = 0;
}

void LoadRasterFormat(const PageSetup* page, SwathState* swath) {
  const RasterFormat& f = FindRasterFormat(page);
  swath->lineHandler = f.lineHandler;
  swath->slotMaps = f.slotMaps.data();
  swath->passFeed = f.passFeed.data();
  swath->passBufferIndex = f.passBufferIndex.data();
  swath->staggerMap = f.hasStaggerMap ? f.staggerMap.data() : nullptr;
  swath->passLines = f.passLines.data();
  swath->nozzles = f.nozzles;
  swath->feedUnit = f.feedUnit;
  swath->passCount = f.passCount;
  swath->mapCount = f.mapCount;
}

void SendPass(CommandContext* out, SwathState* swath) {
  const uint8_t i = out->passIndex;
  PassBuffer* pb = &out->passBuffers[swath->passBufferIndex[i]];
  const uint32_t d = static_cast<uint32_t>(swath->passFeed[i]) * swath->feedUnit;
  SendFeed(out, d);
  out->feedPosition += d;
  if (PassHasInk(pb)) {
    const int32_t total = swath->nozzles * swath->slotsPerRow;
    SendStoredPass(out, swath, pb, pb->leadingBlanks, total - pb->slotCount);
  }
  out->passIndex = static_cast<uint8_t>((i + 1) % swath->passCount);
  out->passLineCount = 0;
  ResetPassBuffer(pb);
  HoldCheck(out, out->feedPosition);
}

void SendPassesStaggered(CommandContext* out, SwathState* swath) {
  const uint32_t spr = swath->slotsPerRow;
  const uint32_t count = swath->passCount;
  uint32_t shift = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t s = swath->staggerMap[k];
    PassBuffer* pb = &out->passBuffers[(swath->passBufferIndex[out->passIndex] + s) % count];
    const uint32_t emptyRows = static_cast<uint16_t>(swath->nozzles * spr - pb->slotCount) / spr;
    const uint32_t step =
        static_cast<uint32_t>(swath->passFeed[(out->passIndex + s) % count]) * swath->feedUnit;
    uint32_t feed = step;
    if (emptyRows * 160 <= step) {
      shift = emptyRows;
      feed = step - emptyRows * 160;
    }
    SendFeed(out, feed);
    out->feedPosition += feed;
    if (PassHasInk(pb)) {
      const uint32_t leading = pb->leadingBlanks + shift * spr;
      const int32_t trailing =
          static_cast<int32_t>((swath->nozzles - shift) * spr) - static_cast<int32_t>(pb->slotCount);
      SendStoredPass(out, swath, pb, leading, trailing);
    }
    ResetPassBuffer(pb);
    HoldCheck(out, out->feedPosition);
  }
}

namespace {

// What every call of the band output does first: the working record of the
// call, the "I" command when the chunk's dots need another parameter than
// the last one sent, and the raster format of the page.
void BeginSwath(const PageSetup* page, CommandContext* out, const uint8_t* dotLines,
                const BandBuffer* band, uint32_t hasInk, bool moveToBand, SwathState* swath) {
  BuildSwathState(page, out, dotLines, band, hasInk, swath);

  // The first call of a band below the top moves the paper to the band.
  if (moveToBand && out->bandPhase == 1 && page->bandIndex != 0) {
    const uint32_t target = static_cast<uint32_t>(page->bandIndex) * page->bandHeight *
                            (24000u / static_cast<uint32_t>(page->resolutionDpi));
    if (target > out->feedPosition) {
      HoldCheck(out, target);
      SendFeed(out, target - out->feedPosition);
      out->feedPosition = target;
    }
  }

  if (hasInk != 0) {
    const uint8_t needed = PrintModeByte(page);
    if (needed != out->printModeByte) SendPrintModeByte(out, needed);
  }

  LoadRasterFormat(page, swath);
  if (MaxPassBytes(swath->nozzles, swath->lineBytes) > out->passStorageBytes) {
    FailInvariant("pass storage smaller than a pass of this raster");
  }
}

}  // namespace

void ResetPassBuffers(const PageSetup* page, CommandContext* out) {
  const uint16_t n = LookupRasterFormat(page);
  for (uint16_t i = 0; i < n; ++i) ResetPassBuffer(&out->passBuffers[i]);
}

void StartPageOutput(const PageSetup* page, CommandContext* out) {
  out->feedPosition = 0;
  out->passLineCount = 0;
  out->passIndex = 0;
  out->bandPhase = 1;
  out->passCycle = 0;
  ResetPassBuffers(page, out);
}

void SendRasterBand(const PageSetup* page, CommandContext* out, const uint8_t* dotLines, int rows,
                    const BandBuffer* band, uint32_t hasInk) {
  SwathState swath;
  BeginSwath(page, out, dotLines, band, hasInk, true, &swath);
  const uint32_t lines = LinesToDistribute(page->printMode, rows);
  if (out->bandPhase == 1) {
    out->passLineCount = 0;
    out->passIndex = 0;
  }
  for (uint32_t n = 0; n < lines; ++n) {
    swath.lineHandler(out, &swath);
    ++out->passLineCount;
    if (out->passLineCount == swath.passLines[out->passIndex]) SendPass(out, &swath);
  }
  out->bandPhase = 0;
}

void EndPageOutput(const PageSetup* page, CommandContext* out, const BandBuffer* band) {
  SwathState swath;
  // The page end has no lines of its own; the "I" check runs as for an
  // inked chunk.
  BeginSwath(page, out, nullptr, band, 1, false, &swath);
  // Formats without a stagger map (envelopes at 1200x2400 and 1200x6000
  // dpi print with the ordinary format) end with the ordinary flush.
  if ((page->rasterLayout & 0x10) != 0 && swath.staggerMap != nullptr) {
    SendPassesStaggered(out, &swath);
  } else {
    for (uint32_t i = 0; i < swath.passCount; ++i) SendPass(out, &swath);
  }
  out->bandPhase = 1;
}
