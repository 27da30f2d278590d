// The per-dot line makers of error diffusion: KernelLine, which calls any
// kernel once per dot, and OneInkLine, the black-only line with a kernel's
// arithmetic held in locals; and the table of the kernels whose lines run
// fused.
#include "halftone/diffusion_lines.h"

#include "halftone/kernels.h"
#include "halftone/row_inks.h"
#include "halftone/tables.h"

namespace converters {

void RotateRowCursors(HalftoneState* s, bool leftToRight) {
  const std::ptrdiff_t back = leftToRight ? -kEntriesPerDot : kEntriesPerDot;
  for (ChannelState& ch : s->channels) {
    int16_t* current = ch.cursorCurrent;
    ch.cursorCurrent = ch.cursorBeforePrevious + back;
    ch.cursorBeforePrevious = ch.cursorPrevious + back;
    ch.cursorPrevious = current + back;
  }
}


void KernelLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                KernelFn kernel) {
  HalftoneState* s = call->state;
  const uint32_t dpb = call->dotsPerByte;
  LineStart at = StartLine(call, row, leftToRight);
  for (ChannelState& ch : s->channels) ch.outByte = 0;

  const InkValues* const inks =
      SpanInks(call->ht, row, call->span.pixels, leftToRight, &call->cache);
  uint32_t pixel = leftToRight ? 0 : call->span.pixels - 1;  // in the span
  const uint32_t pixelStep = leftToRight ? 1 : ~0u;
  uint32_t r = 0;
  for (uint32_t d = 0; d < call->span.dots; ++d) {
    if (r == 0) {
      const uint16_t* ink = call->cache.ink;
      if (inks != nullptr) {
        ink = inks[pixel].ink;
      } else {
        LookUpPixel<LimitInkSeparate>(call->page, call->color, at.px, call->blackOnly, &call->cache);
      }
      for (int c = 0; c < 4; ++c) s->channels[c].value = static_cast<int16_t>(ink[kInkOfChannel[c]]);
    }
    kernel(s);
    if (++r == call->repeat) {
      r = 0;
      at.px += at.pixelStep;
      pixel += pixelStep;
    }
    if (++at.k == dpb) {
      // Full: after dotsPerByte dots the bits of the last byte are shifted out.
      const uint32_t bytes[4] = {s->channels[0].outByte, s->channels[1].outByte,
                                 s->channels[2].outByte, s->channels[3].outByte};
      StoreBytes(call, line, at.pos, bytes);
      at.pos = leftToRight ? at.pos + 1 : at.pos - 1;
      at.k = 0;
    }
  }
  if (at.k != 0) {
    const uint32_t shift = (dpb - at.k) * call->bitsPerDot;
    uint32_t bytes[4];
    for (int c = 0; c < 4; ++c) {
      bytes[c] = AlignPartialByte(s->channels[c].outByte, shift, leftToRight);
      s->channels[c].outByte = static_cast<uint8_t>(bytes[c]);
    }
    StoreBytes(call, line, at.pos, bytes);
  }
  RotateRowCursors(s, leftToRight);
}

namespace {

// The same line for one of the six kernels of this stage, with the kernel's
// arithmetic inlined and the line's state held in locals: each ink keeps its
// last two errors and the previous row's neighbours in registers, so a dot
// reads two error entries instead of six. Dots, errors, noise positions and
// the channel records at the end of the line are exactly those of
// KernelLine. This one serves black-only printing (one ink).
//
// The steps are those of DecideDot, written for one ink in a line: the
// quarter of each noise entry and the clamped threshold offsets come from
// the call's NoiseLanes; the levels of 2-bit dots are plain conditional
// values, which compilers make conditional moves, and the choices a compiler
// would make branches on the dots (the 1-bit level, offset, drain) are masks
// as in DecideDot (checked with cachegrind's branch simulation); what
// the call holds is read into locals once, since the byte stores of the
// line could otherwise alias it.
template <int kBitsPerDot, bool kForward, int kCap>
void OneInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool, KernelFn) {
  using diffusion::kNoiseMask;
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;
  HalftoneState* s = call->state;
  const int16_t* const noise = s->noise;
  const NoiseLanes& lanes = *call->noiseLanes;
  const int16_t* const drawn = kCap == diffusion::kOffsetCap ? lanes.drawn : lanes.drawnWide;
  ChannelState& ch = s->channels[CH_BLACK];
  int16_t* current = ch.cursorCurrent;
  const int16_t* previous = ch.cursorPrevious;
  const int16_t* beforePrevious = ch.cursorBeforePrevious;
  int behind1 = current[-kAhead];
  int behind2 = current[-2 * kAhead];
  int previousBehind = previous[-kAhead];
  int previousHere = previous[0];
  const diffusion::Levels lv = diffusion::LevelsOf(ch);
  uint32_t outByte = 0;
  uint32_t noiseIndex = s->noiseIndex;
  uint32_t thresholdIndex = s->thresholdIndex;

  const uint32_t dpb = call->dotsPerByte;
  const uint32_t repeat = call->repeat;
  const uint32_t dots = call->span.dots;
  LineStart at = StartLine(call, row, kForward);
  const InkValues* const inks = SpanInks(call->ht, row, call->span.pixels, kForward, &call->cache);

  // One dot: DecideDot, step by step, on the ink value and its error floor;
  // the dot's level goes into outByte.
  auto dot = [&](int value, int floor) {
    const int previousAhead = previous[kAhead];
    const int gathered = previousBehind + 2 * previousHere + previousAhead + beforePrevious[0] +
                         behind2 + 2 * behind1;
    int work = static_cast<int16_t>((static_cast<int16_t>(gathered) >> 3) + value);
    const uint32_t ni = noiseIndex & kNoiseMask;
    const uint32_t ti = thresholdIndex & kNoiseMask;
    const int lifted = static_cast<int16_t>(floor + lanes.quarter[ni]);
    work = work < floor ? lifted : work;
    const bool noisy = diffusion::GateOpens(noise[ni]);
    const int offset = diffusion::Select(noisy, drawn[ti], diffusion::kQuietOffset);
    noiseIndex = ni + 1;
    thresholdIndex = ti + static_cast<uint32_t>(noisy);
    // One-bit dots: the only level is a mask (a conditional value there
    // becomes a branch on the dots); two-bit dots: conditional moves.
    int level, taken;
    if constexpr (kBitsPerDot == 1) {
      const bool reachesLower = work >= lv.lower + offset;
      level = static_cast<int>(reachesLower);
      taken = diffusion::Select(reachesLower, lv.small, 0);
    } else {
      level = work >= lv.lower + offset ? 1 : 0;
      taken = level != 0 ? lv.small : 0;
    }
    if constexpr (kBitsPerDot == 2) {
      const bool reachesMiddle = work >= lv.middle + offset;
      level = reachesMiddle ? 2 : level;
      taken = reachesMiddle ? lv.medium : taken;
      const bool reachesUpper = work >= lv.upper + offset;
      level = reachesUpper ? 3 : level;
      taken = reachesUpper ? lv.large : taken;
    }
    int idle = static_cast<int16_t>(work + 1);
    const int drained = static_cast<int16_t>(idle - lv.zeroDrain);
    idle = diffusion::Select(idle >= lv.zeroThreshold + offset, drained, idle);
    const int made = static_cast<int16_t>(work - taken);
    const bool empty = value == 0;
    const int error = empty ? idle : made;
    level = empty ? 0 : level;

    *current = static_cast<int16_t>(error);
    outByte = diffusion::PushDot<kBitsPerDot, kForward>(outByte, level);
    behind2 = behind1;
    behind1 = error;
    previousBehind = previousHere;
    previousHere = previousAhead;
    current += kAhead;
    previous += kAhead;
    beforePrevious += kAhead;
  };

  if (inks != nullptr && repeat == 1) {
    // One dot a pixel from the row's values, the common case: no pixel
    // lookups, no repeat count, and the line's plane stride and ink
    // indicator held in locals (the byte stores could otherwise alias them).
    const InkValues* v = kForward ? inks : inks + (call->span.pixels - 1);
    const uint32_t stride = call->ht->planeStride;
    uint32_t indicator = call->indicator;
    for (uint32_t d = 0; d < dots; ++d) {
      const int value = v->ink[INK_BLACK];
      v += kForward ? 1 : -1;
      dot(value, ErrorFloorTable[value]);
      if (++at.k == dpb) {
        // As StoreBytes with the line's byte in the first channel.
        line[kInkOfChannel[0] * stride + at.pos] = static_cast<uint8_t>(outByte);
        for (int c = 1; c < 4; ++c) line[kInkOfChannel[c] * stride + at.pos] = 0;
        if (indicator == 0) indicator = outByte;
        at.pos = kForward ? at.pos + 1 : at.pos - 1;
        at.k = 0;
      }
    }
    call->indicator = indicator;
  } else {
    uint32_t pixel = kForward ? 0 : call->span.pixels - 1;  // in the span
    uint32_t r = 0;
    int value = 0;
    int floor = 0;
    for (uint32_t d = 0; d < dots; ++d) {
      if (r == 0) {
        if (inks != nullptr) {
          value = inks[pixel].ink[INK_BLACK];
        } else {
          LookUpPixel<LimitInkSeparate>(call->page, call->color, at.px, true, &call->cache);
          value = call->cache.ink[INK_BLACK];
        }
        floor = ErrorFloorTable[value];
      }
      dot(value, floor);
      if (++r == repeat) {
        r = 0;
        at.px += at.pixelStep;
        pixel += kForward ? 1 : ~0u;
      }
      if (++at.k == dpb) {
        const uint32_t bytes[4] = {outByte, 0, 0, 0};
        StoreBytes(call, line, at.pos, bytes);
        at.pos = kForward ? at.pos + 1 : at.pos - 1;
        at.k = 0;
      }
    }
  }
  if (at.k != 0) {
    outByte = AlignPartialByte(outByte, (dpb - at.k) * call->bitsPerDot, kForward);
    const uint32_t bytes[4] = {outByte, 0, 0, 0};
    StoreBytes(call, line, at.pos, bytes);
  }

  // Leave the channel records as the kernels would have left them.
  for (int c = 0; c < 4; ++c) {
    s->channels[c].value = static_cast<int16_t>(call->cache.ink[kInkOfChannel[c]]);
    s->channels[c].outByte = 0;
  }
  ch.outByte = static_cast<uint8_t>(outByte);
  ch.work = static_cast<int16_t>(behind1);
  ch.cursorCurrent = current;
  ch.cursorPrevious = const_cast<int16_t*>(previous);
  ch.cursorBeforePrevious = const_cast<int16_t*>(beforePrevious);
  s->noiseIndex = noiseIndex;
  s->thresholdIndex = thresholdIndex;
  RotateRowCursors(s, kForward);
}

}  // namespace

using diffusion::kOffsetCap;
using diffusion::kWideOffsetCap;
constexpr FusedKernel kFusedKernels[] = {
    {Diffuse1Forward, true, OneInkLine<1, true, kOffsetCap>, FourInkLine<1, true, kOffsetCap>},
    {Diffuse1Backward, false, OneInkLine<1, false, kOffsetCap>, FourInkLine<1, false, kOffsetCap>},
    {Diffuse2Forward, true, OneInkLine<2, true, kOffsetCap>, FourInkLine<2, true, kOffsetCap>},
    {Diffuse2Backward, false, OneInkLine<2, false, kOffsetCap>, FourInkLine<2, false, kOffsetCap>},
    {Diffuse2WideForward, true, OneInkLine<2, true, kWideOffsetCap>,
     FourInkLine<2, true, kWideOffsetCap>},
    {Diffuse2WideBackward, false, OneInkLine<2, false, kWideOffsetCap>,
     FourInkLine<2, false, kWideOffsetCap>},
};

const FusedKernel* FindFused(KernelFn kernel, bool leftToRight) {
  for (const FusedKernel& f : kFusedKernels) {
    if (f.kernel == kernel && f.forward == leftToRight) return &f;
  }
  return nullptr;
}

}  // namespace converters
