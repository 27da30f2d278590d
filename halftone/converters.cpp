// Line converters: the rows of one chunk of a band become output lines of
// four dot planes (cyan, magenta, yellow, black) in halftoneWork.
//
// Every converter repeats each pixel dotRepeat times across the line and
// packs the dots of each ink dotsPerByte to a byte, the first dot of a byte
// in its most significant bits. Pixels go through the colour conversion
// once per run of equal pixels (the pixel cache, reset to white with no ink
// at every call, so leading white costs nothing).
#include "halftone/converters.h"

#include <cstddef>
#include <optional>

#include "color/color.h"
#include "halftone/diffusion_dot.h"
#include "halftone/halftone_state.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "job/driver.h"
#include "page/print_context.h"

namespace {

using diffusion::kEntriesPerDot;
constexpr uint32_t kGuardEntries = 12;  // two guard dots before a line, two after
constexpr uint16_t kMaxInk = 1023;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kPlanes = 4;  // cyan, magenta, yellow, black

// The ink of each channel record (the records run black, cyan, magenta,
// yellow): it names the channel's error buffer and its plane in a line,
// both in the order cyan, magenta, yellow, black.
constexpr int kInkOfChannel[4] = {INK_BLACK, INK_CYAN, INK_MAGENTA, INK_YELLOW};

// The last pixel converted in this call and its four ink values (cyan,
// magenta, yellow, black).
struct PixelCache {
  uint32_t rgb = kWhite;
  uint16_t ink[4] = {0, 0, 0, 0};
};

inline uint32_t PixelKey(const uint8_t* px) {
  return static_cast<uint32_t>(px[0]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[2];
}

// Converts the pixel unless the cache already holds it. In black-only
// printing black comes from the grey ink curve and the colours stay empty.
// Values are held to 0..1023, the range the kernels index their floor by.
// Returns whether the cache changed.
template <InkValues (*kLimit)(const InkValues*, InkValues*, const PrintContext*)>
inline bool LookUpPixel(PrintContext* ctx, const uint8_t* px, bool blackOnly, PixelCache* cache) {
  const uint32_t rgb = PixelKey(px);
  if (rgb == cache->rgb) return false;
  InkValues raw;
  ConvertPixel(px, &raw, ctx);
  InkValues ink{};
  if (blackOnly) {
    ink.ink[INK_BLACK] = ctx->greyInkCurve[raw.ink[INK_BLACK] & 0xFF];
  } else {
    kLimit(&raw, &ink, ctx);
  }
  for (int k = 0; k < 4; ++k) cache->ink[k] = ink.ink[k] < kMaxInk ? ink.ink[k] : kMaxInk;
  cache->rgb = rgb;
  return true;
}

// The dot range of a call and the checks that keep every write in bounds:
// the dots must fit the plane lines, the lines halftoneWork, the rows and
// columns the band, and (for diffusion) the dots with their guard positions
// the error buffers. The callers size everything to fit; a chunk that does
// not is left unconverted rather than written past a buffer.
struct Span {
  uint32_t pixels;
  uint32_t firstDot;  // D0
  uint32_t dots;      // N
};

bool FitSpan(const PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
             int firstPixel, int pixels, uint32_t linesPerRow, uint32_t dotsPerByte, bool diffusion,
             Span* span) {
  if (rows <= 0 || pixels <= 0 || firstRow < 0 || firstPixel < 0) return false;
  if (static_cast<int64_t>(firstRow) + rows > band->rows) return false;
  if (static_cast<int64_t>(firstPixel) + pixels > band->width) return false;
  const uint64_t repeat = ctx->dotRepeat;
  if (repeat == 0 || dotsPerByte == 0 || ctx->planeStride == 0) return false;
  const uint64_t firstDot = static_cast<uint64_t>(firstPixel) * repeat;
  const uint64_t dots = static_cast<uint64_t>(pixels) * repeat;
  if ((firstDot + dots - 1) / dotsPerByte >= ctx->planeStride) return false;
  if (static_cast<uint64_t>(rows) * linesPerRow * kPlanes * ctx->planeStride > kHalftoneWorkBytes)
    return false;
  if (diffusion && kEntriesPerDot * (firstDot + dots) + kGuardEntries > ctx->errorLineEntries)
    return false;
  span->pixels = static_cast<uint32_t>(pixels);
  span->firstDot = static_cast<uint32_t>(firstDot);
  span->dots = static_cast<uint32_t>(dots);
  return true;
}

// ---- diffusion ---------------------------------------------------------------

// Points the three row cursors of every channel at the first dot of the
// call, from the row phase: entry 3 (d + 2) + s is row slot s at dot d.
void AimRowCursors(PrintContext* ctx, HalftoneState* s, uint32_t firstDot) {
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
    int16_t* line = ctx->errorLine[kInkOfChannel[c]];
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

// After a line every cursor stands one dot past its end. The rows turn (the
// before-previous row becomes the current one, to be overwritten) and the
// cursors step back one dot, onto the dot where the next line begins.
void RotateRowCursors(HalftoneState* s, bool leftToRight) {
  const std::ptrdiff_t back = leftToRight ? -kEntriesPerDot : kEntriesPerDot;
  for (ChannelState& ch : s->channels) {
    int16_t* current = ch.cursorCurrent;
    ch.cursorCurrent = ch.cursorBeforePrevious + back;
    ch.cursorBeforePrevious = ch.cursorPrevious + back;
    ch.cursorPrevious = current + back;
  }
}

// The noise table as the four-ink lines read it, made once per call: the
// entries from any start index onward without a wrap (three entries are
// repeated at the end), a quarter of each entry (the floor's shake), the
// clamped threshold offset each entry gives, and for every start index which
// of the four entries from it open the noise gate.
struct NoiseLanes {
  static constexpr uint32_t kEntries = 1024 + 3;
  int32_t quarter[kEntries];
  int32_t drawn[kEntries];      // narrow kernels
  int32_t drawnWide[kEntries];  // wide kernels
  uint8_t gates[1024];          // bit c: entry (i + c) mod 1024 is 80 or more

  explicit NoiseLanes(const int16_t* noise) {
    using namespace diffusion;
    for (uint32_t i = 0; i < kEntries; ++i) {
      const int n = noise[i & kNoiseMask];
      quarter[i] = n / 4;
      drawn[i] = DrawnOffset<kOffsetCap>(n);
      drawnWide[i] = DrawnOffset<kWideOffsetCap>(n);
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      uint32_t g = 0;
      for (uint32_t c = 0; c < 4; ++c) g |= (GateOpens(noise[(i + c) & kNoiseMask]) ? 1u : 0u) << c;
      gates[i] = static_cast<uint8_t>(g);
    }
  }
};

// What the lines of one converter call share.
struct DiffusionCall {
  PrintContext* ctx;
  HalftoneState* state;
  Span span;
  uint32_t dotsPerByte;
  uint32_t bitsPerDot;
  uint32_t repeat;
  bool blackOnly;
  PixelCache cache;
  uint32_t indicator = 0;
  const NoiseLanes* noiseLanes = nullptr;  // for the four-ink lines
};

// Writes the four output bytes (in channel order) to the planes of the line
// at byte `pos`; the first bytes holding a dot set the ink indicator.
inline void StoreBytes(DiffusionCall* call, uint8_t* line, uint32_t pos, const uint32_t* bytes) {
  const uint32_t stride = call->ctx->planeStride;
  uint32_t any = 0;
  for (int c = 0; c < 4; ++c) {
    line[kInkOfChannel[c] * stride + pos] = static_cast<uint8_t>(bytes[c]);
    any |= bytes[c];
  }
  if (call->indicator == 0) call->indicator = any;
}

// Where a line starts: the first pixel, output byte and fill count, in the
// direction of travel.
struct LineStart {
  const uint8_t* px;
  std::ptrdiff_t pixelStep;
  uint32_t pos;
  uint32_t k;
};

LineStart StartLine(const DiffusionCall* call, const uint8_t* row, bool leftToRight) {
  const uint32_t dpb = call->dotsPerByte;
  if (leftToRight) return {row, 3, call->span.firstDot / dpb, call->span.firstDot % dpb};
  const uint32_t lastDot = call->span.firstDot + call->span.dots - 1;
  return {row + 3 * (call->span.pixels - 1), -3, lastDot / dpb, (dpb - 1) - lastDot % dpb};
}

// A partial last byte: its dots move into place, toward the high end on a
// left-to-right line and toward the low end on a right-to-left line.
inline uint32_t AlignPartialByte(uint32_t outByte, uint32_t shift, bool leftToRight) {
  return static_cast<uint8_t>(leftToRight ? outByte << shift : outByte >> shift);
}

// Makes one output line from the pixels of `row` (the first converted
// pixel), left to right or right to left, calling the kernel once per dot,
// and turns the error rows. This serves any kernel.
void KernelLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                KernelFn kernel) {
  HalftoneState* s = call->state;
  const uint32_t dpb = call->dotsPerByte;
  LineStart at = StartLine(call, row, leftToRight);
  for (ChannelState& ch : s->channels) ch.outByte = 0;

  uint32_t r = 0;
  for (uint32_t d = 0; d < call->span.dots; ++d) {
    if (r == 0) {
      LookUpPixel<LimitInkSeparate>(call->ctx, at.px, call->blackOnly, &call->cache);
      for (int c = 0; c < 4; ++c) {
        s->channels[c].value = static_cast<int16_t>(call->cache.ink[kInkOfChannel[c]]);
      }
    }
    kernel(s);
    if (++r == call->repeat) {
      r = 0;
      at.px += at.pixelStep;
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

// The same line for one of the six kernels of this stage, with the kernel's
// arithmetic inlined and the line's state held in locals: each ink keeps its
// last two errors and the previous row's neighbours in registers, so a dot
// reads two error entries instead of six. Dots, errors, noise positions and
// the channel records at the end of the line are exactly those of
// KernelLine. This one serves black-only printing (one ink).
template <int kBitsPerDot, bool kForward, int kCap>
void OneInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool, KernelFn) {
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;
  HalftoneState* s = call->state;
  const int16_t* const noise = s->noise;
  ChannelState& ch = s->channels[CH_BLACK];
  int16_t* current = ch.cursorCurrent;
  const int16_t* previous = ch.cursorPrevious;
  const int16_t* beforePrevious = ch.cursorBeforePrevious;
  int behind1 = current[-kAhead];
  int behind2 = current[-2 * kAhead];
  int previousBehind = previous[-kAhead];
  int previousHere = previous[0];
  const diffusion::Levels levels = diffusion::LevelsOf(ch);
  int value = 0;
  uint32_t outByte = 0;
  uint32_t noiseIndex = s->noiseIndex;
  uint32_t thresholdIndex = s->thresholdIndex;

  const uint32_t dpb = call->dotsPerByte;
  LineStart at = StartLine(call, row, kForward);
  uint32_t r = 0;
  for (uint32_t d = 0; d < call->span.dots; ++d) {
    if (r == 0) {
      LookUpPixel<LimitInkSeparate>(call->ctx, at.px, true, &call->cache);
      value = call->cache.ink[INK_BLACK];
    }
    const int previousAhead = previous[kAhead];
    const int gathered = previousBehind + 2 * previousHere + previousAhead + beforePrevious[0] +
                         behind2 + 2 * behind1;
    const diffusion::Dot dot = diffusion::DecideDot<kBitsPerDot, kCap>(
        gathered, value, levels, noise, &noiseIndex, &thresholdIndex);
    *current = static_cast<int16_t>(dot.error);
    outByte = diffusion::PushDot<kBitsPerDot, kForward>(outByte, dot.level);
    behind2 = behind1;
    behind1 = dot.error;
    previousBehind = previousHere;
    previousHere = previousAhead;
    current += kAhead;
    previous += kAhead;
    beforePrevious += kAhead;
    if (++r == call->repeat) {
      r = 0;
      at.px += at.pixelStep;
    }
    if (++at.k == dpb) {
      const uint32_t bytes[4] = {outByte, 0, 0, 0};
      StoreBytes(call, line, at.pos, bytes);
      at.pos = kForward ? at.pos + 1 : at.pos - 1;
      at.k = 0;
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

// For each set of open gates among the four inks: how many open gates come
// before each ink (its draw position), and the lane mask.
struct GateSet {
  uint8_t before[4];
  uint8_t open;
};
constexpr GateSet MakeGateSet(int g) {
  GateSet set{};
  for (int c = 0; c < 4; ++c) {
    set.before[c] = static_cast<uint8_t>(set.open);
    set.open = static_cast<uint8_t>(set.open + ((g >> c) & 1));
  }
  return set;
}
constexpr GateSet kGateSets[16] = {
    MakeGateSet(0),  MakeGateSet(1),  MakeGateSet(2),  MakeGateSet(3),
    MakeGateSet(4),  MakeGateSet(5),  MakeGateSet(6),  MakeGateSet(7),
    MakeGateSet(8),  MakeGateSet(9),  MakeGateSet(10), MakeGateSet(11),
    MakeGateSet(12), MakeGateSet(13), MakeGateSet(14), MakeGateSet(15),
};
alignas(16) constexpr int32_t kGateMasks[16][4] = {
    {0, 0, 0, 0},   {-1, 0, 0, 0},   {0, -1, 0, 0},   {-1, -1, 0, 0},
    {0, 0, -1, 0},  {-1, 0, -1, 0},  {0, -1, -1, 0},  {-1, -1, -1, 0},
    {0, 0, 0, -1},  {-1, 0, 0, -1},  {0, -1, 0, -1},  {-1, -1, 0, -1},
    {0, 0, -1, -1}, {-1, 0, -1, -1}, {0, -1, -1, -1}, {-1, -1, -1, -1},
};

// The colour line (four inks) for one of the six kernels of this stage: the
// four inks of a dot are decided together, one per vector lane, with the
// noise drawn in the kernels' order (black, cyan, magenta, yellow).
template <int kBitsPerDot, bool kForward, int kCap>
void FourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool, KernelFn) {
  using diffusion::Lanes;
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;
  HalftoneState* s = call->state;
  const NoiseLanes& noise = *call->noiseLanes;
  const int32_t* const drawn = kCap == diffusion::kOffsetCap ? noise.drawn : noise.drawnWide;

  int16_t* current[4];
  const int16_t* previous[4];
  const int16_t* beforePrevious[4];
  Lanes behind1, behind2, previousBehind, previousHere;
  for (int c = 0; c < 4; ++c) {
    current[c] = s->channels[c].cursorCurrent;
    previous[c] = s->channels[c].cursorPrevious;
    beforePrevious[c] = s->channels[c].cursorBeforePrevious;
    behind1[c] = current[c][-kAhead];
    behind2[c] = current[c][-2 * kAhead];
    previousBehind[c] = previous[c][-kAhead];
    previousHere[c] = previous[c][0];
  }
  const diffusion::LaneLevels levels = diffusion::LaneLevelsOf(s->channels);
  diffusion::LanePixel px{};
  auto takePixel = [&px, call]() {
    for (int c = 0; c < 4; ++c) {
      const int v = call->cache.ink[kInkOfChannel[c]];
      px.value[c] = v;
      px.floor[c] = ErrorFloorTable[v];
    }
    px.empty = px.value == Lanes{0, 0, 0, 0};
  };
  takePixel();
  Lanes outBytes = {0, 0, 0, 0};
  Lanes err = behind1;
  uint32_t noiseIndex = s->noiseIndex;
  uint32_t thresholdIndex = s->thresholdIndex;
  uint32_t lastNoise = 0, lastThreshold = 0, lastGates = 0;  // of the last dot

  const uint32_t dpb = call->dotsPerByte;
  LineStart at = StartLine(call, row, kForward);
  std::ptrdiff_t e = 0;  // entry offset of the current dot from the cursors
  uint32_t r = 0;
  for (uint32_t d = 0; d < call->span.dots; ++d) {
    if (r == 0 && LookUpPixel<LimitInkSeparate>(call->ctx, at.px, false, &call->cache)) {
      takePixel();
    }
    // Noise of the four inks: gate entries noiseIndex .. + 3; an ink whose
    // gate is open draws its offset at the next threshold position.
    const uint32_t ni = noiseIndex & diffusion::kNoiseMask;
    const uint32_t ti = thresholdIndex & diffusion::kNoiseMask;
    const uint32_t gates = noise.gates[ni];
    const GateSet& set = kGateSets[gates];
    Lanes quarter;
    __builtin_memcpy(&quarter, &noise.quarter[ni], sizeof quarter);
    const Lanes drawnLanes = {drawn[ti + set.before[0]], drawn[ti + set.before[1]],
                              drawn[ti + set.before[2]], drawn[ti + set.before[3]]};
    Lanes open;
    __builtin_memcpy(&open, kGateMasks[gates], sizeof open);
    const Lanes offset = open ? drawnLanes : Lanes{2, 2, 2, 2};
    lastNoise = ni, lastThreshold = ti, lastGates = gates;
    noiseIndex = ni + 4;
    thresholdIndex = ti + set.open;

    Lanes ahead, below;
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
      ahead[c] = previous[c][e + kAhead];
      below[c] = beforePrevious[c][e];
    }
    const Lanes gathered =
        previousBehind + 2 * previousHere + ahead + below + behind2 + 2 * behind1;
    Lanes level;
    err = diffusion::DecideDots<kBitsPerDot>(gathered, px, quarter, offset, levels, &level);
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) current[c][e] = static_cast<int16_t>(err[c]);
    if constexpr (kForward) {
      outBytes = ((outBytes << kBitsPerDot) | level) & 0xFF;
    } else {
      outBytes = (outBytes >> kBitsPerDot) | (level << (8 - kBitsPerDot));
    }
    behind2 = behind1;
    behind1 = err;
    previousBehind = previousHere;
    previousHere = ahead;
    e += kAhead;
    if (++r == call->repeat) {
      r = 0;
      at.px += at.pixelStep;
    }
    if (++at.k == dpb) {
      const uint32_t bytes[4] = {
          static_cast<uint32_t>(outBytes[0]), static_cast<uint32_t>(outBytes[1]),
          static_cast<uint32_t>(outBytes[2]), static_cast<uint32_t>(outBytes[3])};
      StoreBytes(call, line, at.pos, bytes);
      at.pos = kForward ? at.pos + 1 : at.pos - 1;
      at.k = 0;
    }
  }
  uint32_t bytes[4];
  for (int c = 0; c < 4; ++c) bytes[c] = static_cast<uint32_t>(outBytes[c]);
  if (at.k != 0) {
    const uint32_t shift = (dpb - at.k) * call->bitsPerDot;
    for (int c = 0; c < 4; ++c) bytes[c] = AlignPartialByte(bytes[c], shift, kForward);
    StoreBytes(call, line, at.pos, bytes);
  }

  // Leave the channel records and noise indexes as the kernels would have
  // left them: the kernels store each index reduced to 0..1023 before
  // stepping it, so the last ink of the last dot decides their final form.
  for (int c = 0; c < 4; ++c) {
    ChannelState& ch = s->channels[c];
    ch.value = static_cast<int16_t>(call->cache.ink[kInkOfChannel[c]]);
    ch.outByte = static_cast<uint8_t>(bytes[c]);
    ch.work = static_cast<int16_t>(err[c]);
    ch.cursorCurrent = current[c] + e;
    ch.cursorPrevious = const_cast<int16_t*>(previous[c]) + e;
    ch.cursorBeforePrevious = const_cast<int16_t*>(beforePrevious[c]) + e;
  }
  if (call->span.dots > 0) {
    const GateSet& set = kGateSets[lastGates];
    s->noiseIndex = ((lastNoise + 3) & diffusion::kNoiseMask) + 1;
    s->thresholdIndex =
        ((lastThreshold + set.before[3]) & diffusion::kNoiseMask) + ((lastGates >> 3) & 1);
  }
  RotateRowCursors(s, kForward);
}

using LineFn = void (*)(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                        KernelFn kernel);

// The kernels whose lines run fused, with their fused line makers for
// black-only (one ink) and colour (four inks) printing.
struct FusedKernel {
  KernelFn kernel;
  bool forward;
  LineFn oneInk;
  LineFn fourInks;
};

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

// Chosen once per call: the fused maker of an installed kernel of this
// stage, or the maker that calls the kernel through its pointer.
LineFn ChooseLineMaker(KernelFn kernel, bool leftToRight, bool blackOnly) {
  for (const FusedKernel& f : kFusedKernels) {
    if (f.kernel == kernel && f.forward == leftToRight) return blackOnly ? f.oneInk : f.fourInks;
  }
  return KernelLine;
}

// What the two diffusion converters share: checks, cursors, noise, rows.
template <bool kDoubled>
uint32_t DiffuseChunk(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels) {
  DiffusionCall call{};
  call.ctx = ctx;
  call.state = ctx->halftoneState;
  call.dotsPerByte = ctx->dotsPerByte;
  call.bitsPerDot = ctx->bitsPerDot;
  call.repeat = ctx->dotRepeat;
  const uint32_t linesPerRow = kDoubled ? 2 : 1;
  if (!FitSpan(ctx, firstRow, band, rows, firstPixel, pixels, linesPerRow, call.dotsPerByte, true,
               &call.span)) {
    return 0;
  }
  HalftoneState* s = call.state;
  call.blackOnly = s->blackOnly == 1;

  AimRowCursors(ctx, s, call.span.firstDot);
  if (!kDoubled && (ctx->lineCounter & 1) != 0) {
    MoveRowCursors(s, kEntriesPerDot * static_cast<std::ptrdiff_t>(call.span.dots - 1));
  }

  const LineFn forward = ChooseLineMaker(ctx->forwardKernel, true, call.blackOnly);
  const LineFn backward = ChooseLineMaker(ctx->backwardKernel, false, call.blackOnly);
  // The four-ink lines read the noise through a per-call view of the table.
  std::optional<NoiseLanes> lanes;
  if (!call.blackOnly && (forward != KernelLine || backward != KernelLine)) {
    lanes.emplace(s->noise);
    call.noiseLanes = &*lanes;
  }
  uint32_t noise = s->noiseIndex;  // the call's own noise position
  const uint8_t* row = band->data + static_cast<std::ptrdiff_t>(firstRow) * band->stride +
                       static_cast<std::ptrdiff_t>(firstPixel) * 3;
  uint8_t* line = ctx->halftoneWork;
  const std::ptrdiff_t lineBytes = kPlanes * static_cast<std::ptrdiff_t>(ctx->planeStride);
  for (int i = 0; i < rows; ++i) {
    const int16_t step = s->noise[static_cast<uint32_t>(firstRow + i) & 1023];
    if constexpr (kDoubled) {
      // Two lines over the same row: left to right, then back.
      noise += static_cast<uint32_t>(static_cast<int32_t>(step));
      s->noiseIndex = noise;
      forward(&call, row, line, true, ctx->forwardKernel);
      line += lineBytes;
      backward(&call, row, line, false, ctx->backwardKernel);
      line += lineBytes;
    } else if ((ctx->lineCounter & 1) == 0) {
      // Serpentine: even lines run left to right and take a noise step.
      noise += static_cast<uint32_t>(static_cast<int32_t>(step));
      s->noiseIndex = noise;
      forward(&call, row, line, true, ctx->forwardKernel);
      line += lineBytes;
      ++ctx->lineCounter;
    } else {
      backward(&call, row, line, false, ctx->backwardKernel);
      line += lineBytes;
      ++ctx->lineCounter;
    }
    row += band->stride;
  }
  s->noiseIndex = noise;
  s->rowPhase = (s->rowPhase + linesPerRow * static_cast<uint32_t>(rows)) % 3;
  return call.indicator;
}

// ---- dither --------------------------------------------------------------------

constexpr uint32_t kDitherDotsPerByte = 8;
constexpr uint32_t kMatrixSize = 128;

}  // namespace

uint32_t DiffuseLines(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels) {
  return DiffuseChunk<false>(ctx, firstRow, band, rows, firstPixel, pixels);
}

uint32_t DiffuseLinesDoubled(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                             int firstPixel, int pixels) {
  return DiffuseChunk<true>(ctx, firstRow, band, rows, firstPixel, pixels);
}

uint32_t DitherLines(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                     int firstPixel, int pixels) {
  Span span;
  if (!FitSpan(ctx, firstRow, band, rows, firstPixel, pixels, 1, kDitherDotsPerByte, false,
               &span)) {
    return 0;
  }
  const bool blackOnly = ctx->halftoneState->blackOnly == 1;
  const uint32_t repeat = ctx->dotRepeat;
  const uint32_t stride = ctx->planeStride;
  // The matrix row follows the page row, so chunks and bands join up.
  uint32_t m =
      (static_cast<uint32_t>(ctx->bandIndex) * ctx->bandHeight + static_cast<uint32_t>(firstRow)) %
      kMatrixSize;
  PixelCache cache;
  uint32_t indicator = 0;
  const uint8_t* row = band->data + static_cast<std::ptrdiff_t>(firstRow) * band->stride +
                       static_cast<std::ptrdiff_t>(firstPixel) * 3;
  uint8_t* line = ctx->halftoneWork;
  const uint32_t firstByte = span.firstDot / kDitherDotsPerByte;
  for (int i = 0; i < rows; ++i) {
    uint8_t* planes[kPlanes];
    for (int p = 0; p < kPlanes; ++p) planes[p] = line + p * stride + firstByte;
    const uint8_t* thresholds = DitherMatrix[m];
    uint8_t acc[kPlanes] = {0, 0, 0, 0};  // cyan, magenta, yellow, black
    uint32_t k = span.firstDot % kDitherDotsPerByte;
    uint32_t pos = 0;
    const uint8_t* px = row;
    uint32_t r = 0;
    for (uint32_t d = span.firstDot; d < span.firstDot + span.dots; ++d) {
      if (r == 0) LookUpPixel<LimitInkShared>(ctx, px, blackOnly, &cache);
      const uint32_t t = 4u * thresholds[d % kMatrixSize];
      for (int p = 0; p < kPlanes; ++p) {
        acc[p] = static_cast<uint8_t>(acc[p] << 1 | (cache.ink[p] > t ? 1 : 0));
      }
      if (++r == repeat) {
        r = 0;
        px += 3;
      }
      if (++k == kDitherDotsPerByte) {
        for (int p = 0; p < kPlanes; ++p) planes[p][pos] = acc[p];
        ++pos;
        k = 0;
      }
    }
    if (k != 0) {
      for (int p = 0; p < kPlanes; ++p) {
        planes[p][pos] = static_cast<uint8_t>(acc[p] << (kDitherDotsPerByte - k));
      }
    }
    // Black removal: no colour dot under a black dot. The indicator counts
    // the bytes as they were made.
    const uint32_t bytes = (span.dots + 7 + span.firstDot % kDitherDotsPerByte) / 8;
    uint8_t* const cyan = planes[INK_CYAN];
    uint8_t* const magenta = planes[INK_MAGENTA];
    uint8_t* const yellow = planes[INK_YELLOW];
    const uint8_t* const black = planes[INK_BLACK];
    for (uint32_t b = 0; b < bytes; ++b) {
      indicator |= black[b] | cyan[b] | magenta[b] | yellow[b];
      const uint8_t keep = static_cast<uint8_t>(~black[b]);
      cyan[b] &= keep;
      magenta[b] &= keep;
      yellow[b] &= keep;
    }
    row += band->stride;
    line += kPlanes * static_cast<std::ptrdiff_t>(stride);
    m = (m + 1) % kMatrixSize;
  }
  return indicator;
}
