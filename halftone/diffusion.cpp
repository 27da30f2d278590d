// The error diffusion converters: DiffuseLines (serpentine, one line per
// row) and DiffuseLinesDoubled (two lines per row, left to right then
// back). A call checks its span, aims the row cursors, chooses its line
// makers once (diffusion_lines.h) and makes its lines.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "halftone/converters.h"
#include "halftone/diffusion_lines.h"
#include "halftone/halftone_state.h"
#include "halftone/kernels.h"
#include "halftone/row_inks.h"
#include "base/job_state.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace converters {

void TakeInkRowsPlain(const int16_t* const from[4], uint32_t dots, int16_t* const slot[3]) {
  for (uint32_t s = 0; s < 3; ++s) {
    for (int c = 0; c < 4; ++c) {
      for (uint32_t d = 0; d < dots; ++d) slot[s][4 * d + c] = from[c][kEntriesPerDot * d + s];
    }
  }
}

void GiveInkRowsPlain(int16_t* const to[4], uint32_t dots, const int16_t* const slot[3],
                      uint32_t slots) {
  for (uint32_t s = 0; s < 3; ++s) {
    if ((slots >> s & 1) == 0) continue;
    for (int c = 0; c < 4; ++c) {
      for (uint32_t d = 0; d < dots; ++d) to[c][kEntriesPerDot * d + s] = slot[s][4 * d + c];
    }
  }
}

namespace {

// Points the three row cursors of every channel at the first dot of the
// call, from the row phase: entry 3 (d + 2) + s is row slot s at dot d.
void AimRowCursors(HalftoneContext* ht, HalftoneState* s, uint32_t firstDot) {
  const uint32_t base = kEntriesPerDot * firstDot;
  switch (s->rowPhase) {
    case 1:
      s->slotCurrent = base + 8, s->slotPrevious = base + 6, s->slotBeforePrevious = base + 7;
      break;
    case 2:
      s->slotCurrent = base + 7, s->slotPrevious = base + 8, s->slotBeforePrevious = base + 6;
      break;
    default:
      s->slotCurrent = base + 6, s->slotPrevious = base + 7, s->slotBeforePrevious = base + 8;
      break;
  }
  for (int c = 0; c < 4; ++c) {
    int16_t* line = ht->errorLine[kInkOfChannel[c]];
    s->channels[c].cursorCurrent = line + s->slotCurrent;
    s->channels[c].cursorPrevious = line + s->slotPrevious;
    s->channels[c].cursorBeforePrevious = line + s->slotBeforePrevious;
  }
}

void MoveRowCursors(HalftoneState* s, std::ptrdiff_t entries) {
  for (ChannelState& ch : s->channels) {
    ch.cursorCurrent += entries;
    ch.cursorPrevious += entries;
    ch.cursorBeforePrevious += entries;
  }
}

// Whether the four-ink lines can decide the dots of these channels: every
// threshold less one, with the largest offset added, must stay within 16
// bits.
bool FourInkLevelsFit(const HalftoneState* s) {
  constexpr int kHighest = 32768 - diffusion::kWideOffsetCap;
  for (const ChannelState& ch : s->channels) {
    for (const int t : {ch.upper, ch.middle, ch.lower, ch.zeroThreshold}) {
      if (t > kHighest || t == INT16_MIN) return false;
    }
  }
  return true;
}

// The call's copy of the error rows: taken from the error buffers (all
// three slots, the span and two dots on each side) and given back (the
// slots the lines wrote, the span only: lines never write outside it).
void TakeFourInkRows(const HalftoneContext* ht, const Span& span, FourInkRows* rows) {
  const int16_t* from[4];
  for (int c = 0; c < 4; ++c) from[c] = ht->errorLine[kInkOfChannel[c]] + kEntriesPerDot * span.firstDot;
  TakeInkRowsSse41(from, span.dots + 2 * FourInkRows::kGuardDots, rows->slot);
}

void GiveBackFourInkRows(HalftoneContext* ht, const Span& span, const FourInkRows& rows) {
  int16_t* to[4];
  for (int c = 0; c < 4; ++c) {
    to[c] = ht->errorLine[kInkOfChannel[c]] +
            kEntriesPerDot * (span.firstDot + FourInkRows::kGuardDots);
  }
  const int16_t* from[3];
  for (uint32_t s = 0; s < 3; ++s) from[s] = rows.slot[s] + 4 * FourInkRows::kGuardDots;
  GiveInkRowsSse41(to, span.dots, from, rows.written);
}

// Chosen once per call: the fused line makers of the installed kernels of
// this stage, or the maker that calls the kernels through their pointers.
// Colour lines run fused only when both directions are fused and the
// channels' levels suit them, since the two directions share the call's
// copy of the error rows.
struct LineMakers {
  LineFn forward = KernelLine;
  LineFn backward = KernelLine;
  bool fourInks = false;  // the lines use the call's FourInkRows
};

LineMakers ChooseLineMakers(const HalftoneContext* ht, const HalftoneState* s, bool blackOnly) {
  const FusedKernel* forward = FindFused(ht->forwardKernel, true);
  const FusedKernel* backward = FindFused(ht->backwardKernel, false);
  LineMakers m;
  if (blackOnly) {
    if (forward != nullptr) m.forward = forward->oneInk;
    if (backward != nullptr) m.backward = backward->oneInk;
  } else if (forward != nullptr && backward != nullptr && FourInkLinesAvailable() &&
             FourInkLevelsFit(s)) {
    m = {forward->fourInks, backward->fourInks, true};
  }
  return m;
}

// The job's colour line work memory with room for `entries` entries, or
// null when memory is short. It is taken at the first call that needs it,
// sized for the widest span the job's error rows allow (FitSpan holds every
// span to them: 3 entries per dot there, at most 4 x 3 + 8 here), so later
// calls of the job find it ready and allocate nothing.
int16_t* ColourLineWork(HalftoneContext* ht, size_t entries) {
  if (entries <= ht->colourLineWorkEntries) return ht->colourLineWork;
  const size_t dots = ht->errorLineEntries / kEntriesPerDot;
  const size_t sized = std::max(entries, 20 * dots + 12 * 2 * FourInkRows::kGuardDots);
  std::free(ht->colourLineWork);
  ht->colourLineWork = static_cast<int16_t*>(std::malloc(sized * sizeof(int16_t)));
  ht->colourLineWorkEntries = ht->colourLineWork != nullptr ? sized : 0;
  return ht->colourLineWork;
}

// What the two diffusion converters share: checks, cursors, noise, rows.
template <bool kDoubled>
uint32_t DiffuseChunk(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels) {
  DiffusionCall call{};
  call.page = page;
  call.ht = ht;
  call.color = color;
  call.state = ht->halftoneState;
  call.dotsPerByte = ht->dotsPerByte;
  call.bitsPerDot = ht->bitsPerDot;
  call.repeat = ht->dotRepeat;
  const uint32_t linesPerRow = kDoubled ? 2 : 1;
  if (!FitSpan(ht, firstRow, band, rows, firstPixel, pixels, linesPerRow, call.dotsPerByte, true,
               &call.span)) {
    return 0;
  }
  HalftoneState* s = call.state;
  call.blackOnly = s->blackOnly == 1;
  ForgetRowInks(ht);

  AimRowCursors(ht, s, call.span.firstDot);
  if (!kDoubled && (ht->lineCounter & 1) != 0) {
    MoveRowCursors(s, kEntriesPerDot * static_cast<std::ptrdiff_t>(call.span.dots - 1));
  }

  LineMakers makers = ChooseLineMakers(ht, s, call.blackOnly);
  // The four-ink lines read the noise through a per-call view of the table
  // and the error rows through the call's copy of them, held in the job's
  // colour line work memory. Without that memory the lines call the kernels.
  std::optional<NoiseLanes> lanes;
  FourInkRows fourInkRows;
  if (makers.fourInks) {
    const size_t slotEntries =
        4 * (static_cast<size_t>(call.span.dots) + 2 * FourInkRows::kGuardDots);
    int16_t* work = ColourLineWork(ht, 3 * slotEntries + 8 * size_t{call.span.pixels});
    if (work != nullptr) {
      for (uint32_t i = 0; i < 3; ++i) fourInkRows.slot[i] = work + i * slotEntries;
      fourInkRows.pixels = work + 3 * slotEntries;
      TakeFourInkRows(ht, call.span, &fourInkRows);
      call.rows = &fourInkRows;
      lanes.emplace(s->noise);
      call.noiseLanes = &*lanes;
    } else {
      makers = LineMakers{};
    }
  }
  // The black-only lines read the noise through the per-call view as well.
  if (call.blackOnly && !lanes) {
    lanes.emplace(s->noise);
    call.noiseLanes = &*lanes;
  }
  const LineFn forward = makers.forward;
  const LineFn backward = makers.backward;
  uint32_t noise = s->noiseIndex;  // the call's own noise position
  const uint8_t* row = band->data + static_cast<std::ptrdiff_t>(firstRow) * band->stride +
                       static_cast<std::ptrdiff_t>(firstPixel) * 3;
  uint8_t* line = ht->halftoneWork;
  const std::ptrdiff_t lineBytes = kPlanes * static_cast<std::ptrdiff_t>(ht->planeStride);
  for (int i = 0; i < rows; ++i) {
    const int16_t step = s->noise[static_cast<uint32_t>(firstRow + i) & 1023];
    if constexpr (kDoubled) {
      // Two lines over the same row: left to right, then back.
      noise += static_cast<uint32_t>(static_cast<int32_t>(step));
      s->noiseIndex = noise;
      forward(&call, row, line, true, ht->forwardKernel);
      line += lineBytes;
      backward(&call, row, line, false, ht->backwardKernel);
      line += lineBytes;
    } else if ((ht->lineCounter & 1) == 0) {
      // Serpentine: even lines run left to right and take a noise step.
      noise += static_cast<uint32_t>(static_cast<int32_t>(step));
      s->noiseIndex = noise;
      forward(&call, row, line, true, ht->forwardKernel);
      line += lineBytes;
      ++ht->lineCounter;
    } else {
      backward(&call, row, line, false, ht->backwardKernel);
      line += lineBytes;
      ++ht->lineCounter;
    }
    row += band->stride;
  }
  if (call.rows != nullptr) GiveBackFourInkRows(ht, call.span, fourInkRows);
  s->noiseIndex = noise;
  s->rowPhase = (s->rowPhase + linesPerRow * static_cast<uint32_t>(rows)) % 3;
  return call.indicator;
}

}  // namespace
}  // namespace converters

using converters::DiffuseChunk;

uint32_t DiffuseLines(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels) {
  return DiffuseChunk<false>(page, ht, color, firstRow, band, rows, firstPixel, pixels);
}

uint32_t DiffuseLinesDoubled(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                             int firstPixel, int pixels) {
  return DiffuseChunk<true>(page, ht, color, firstRow, band, rows, firstPixel, pixels);
}
