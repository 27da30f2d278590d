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
#include <memory>
#include <new>
#include <optional>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "color/color.h"
#include "halftone/diffusion_dot.h"
#include "halftone/halftone_state.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "base/job_state.h"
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
  int16_t quarter[kEntries];
  int16_t drawn[kEntries];      // narrow kernels
  int16_t drawnWide[kEntries];  // wide kernels
  uint8_t gates[1024];          // bit c: entry (i + c) mod 1024 is 80 or more

  explicit NoiseLanes(const int16_t* noise) {
    using namespace diffusion;
    for (uint32_t i = 0; i < kEntries; ++i) {
      const int n = noise[i & kNoiseMask];
      quarter[i] = static_cast<int16_t>(n / 4);
      drawn[i] = static_cast<int16_t>(DrawnOffset<kOffsetCap>(n));
      drawnWide[i] = static_cast<int16_t>(DrawnOffset<kWideOffsetCap>(n));
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      uint32_t g = 0;
      for (uint32_t c = 0; c < 4; ++c) g |= (GateOpens(noise[(i + c) & kNoiseMask]) ? 1u : 0u) << c;
      gates[i] = static_cast<uint8_t>(g);
    }
  }
};

// The error rows of the four inks as the colour lines of one call hold them:
// for each of the three row slots, the entries of the four inks at a dot side
// by side (channel order), from two dots before the call's span to two dots
// after it. A dot then reads two groups of four entries and writes one,
// where the error buffers would give twelve entries in four places. The copy
// is taken from the error buffers when the call starts, and the slots its
// lines wrote go back to the buffers when it ends.
struct FourInkRows {
  static constexpr uint32_t kGuardDots = 2;
  int16_t* slot[3];       // dot d of the span (d from -2) at slot[s] + 4 * (d + 2)
  uint32_t written = 0;   // bit s: a line of this call wrote slot s
  // The ink values of the pixels of the line being made (pixel p of the
  // span at pixels + 8 * p) and their error floors (at + 4), in channel
  // order. A line converts its pixels before it makes its dots, so that the
  // dots run without waiting on the pixel cache.
  int16_t* pixels;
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
  FourInkRows* rows = nullptr;             // for the four-ink lines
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

// ---- four inks at once -----------------------------------------------------------
// The colour lines decide the four inks of a dot together, one ink per 16-bit
// lane of an SSE register (lanes 0 to 3 in channel order: black, cyan,
// magenta, yellow). Every step of a dot is the kernels' 16-bit arithmetic, so
// the lanes wrap exactly where the kernels' values do; only the threshold
// sums are compared at full width by the kernels, and the lines run only
// when the level parameters keep those sums within 16 bits (FourInkLevelsFit).
// The code needs SSE4.1, checked once at run time; without it the colour
// lines call the kernels per dot.
#if defined(__x86_64__) || defined(__i386__)

bool FourInkLinesAvailable() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}

#pragma GCC push_options
#pragma GCC target("sse4.1")

// For each set of open gates among the four inks (bit c: ink c): the byte
// shuffle that moves the next threshold offsets to the inks with an open
// gate, in ink order (the others get zero), and the small fixed offset for
// the inks whose gate is closed; and apart, how many gates are open.
struct alignas(32) GatePattern {
  uint8_t pick[16];
  int16_t quiet[8];
};
constexpr GatePattern MakeGatePattern(uint32_t g) {
  GatePattern p{};
  for (uint8_t& b : p.pick) b = 0x80;
  uint32_t open = 0;
  for (uint32_t c = 0; c < 4; ++c) {
    if (((g >> c) & 1) != 0) {
      p.pick[2 * c] = static_cast<uint8_t>(2 * open);
      p.pick[2 * c + 1] = static_cast<uint8_t>(2 * open + 1);
      ++open;
    } else {
      p.quiet[c] = diffusion::kQuietOffset;
    }
  }
  return p;
}
constexpr uint8_t kOpenGates[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
constexpr GatePattern kGatePatterns[16] = {
    MakeGatePattern(0),  MakeGatePattern(1),  MakeGatePattern(2),  MakeGatePattern(3),
    MakeGatePattern(4),  MakeGatePattern(5),  MakeGatePattern(6),  MakeGatePattern(7),
    MakeGatePattern(8),  MakeGatePattern(9),  MakeGatePattern(10), MakeGatePattern(11),
    MakeGatePattern(12), MakeGatePattern(13), MakeGatePattern(14), MakeGatePattern(15),
};

inline __m128i Load4(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void Store4(int16_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Lanes4(int a, int b, int c, int d) {
  return _mm_setr_epi16(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c),
                        static_cast<int16_t>(d), 0, 0, 0, 0);
}
inline __m128i Field(const ChannelState* ch, int16_t ChannelState::*field, int less) {
  return Lanes4(ch[0].*field - less, ch[1].*field - less, ch[2].*field - less,
                ch[3].*field - less);
}
// The four output bytes of the lanes, low byte of each lane, ink 0 lowest.
inline uint32_t LowBytes(__m128i v) {
  return static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_shuffle_epi8(v, _mm_setr_epi8(0, 2, 4, 6, -1, -1, -1, -1, -1, -1, -1,
                                                          -1, -1, -1, -1, -1))));
}

inline uint32_t OrOfBytes(uint32_t packed) {
  return (packed | packed >> 8 | packed >> 16 | packed >> 24) & 0xFF;
}

// The colour line (four inks) for one of the six kernels of this stage, on
// the rows of the call's FourInkRows. The noise is drawn in the kernels'
// order (black, cyan, magenta, yellow within a dot). Dots, errors, noise
// positions and the channel records at the end of the line are exactly those
// of KernelLine.
template <int kBitsPerDot, bool kForward, int kCap>
void FourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool, KernelFn) {
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;  // in the error buffers
  constexpr std::ptrdiff_t kStep = kForward ? 4 : -4;                 // in the call's rows
  HalftoneState* s = call->state;
  const NoiseLanes& noise = *call->noiseLanes;
  const int16_t* const drawn = kCap == diffusion::kOffsetCap ? noise.drawn : noise.drawnWide;
  ChannelState* const ch = s->channels;

  // The slots of the three rows, from where the cursors stand.
  const int16_t* const buffer = call->ctx->errorLine[kInkOfChannel[0]];
  const uint32_t slotCurrent = static_cast<uint32_t>(ch[0].cursorCurrent - buffer) % 3;
  const uint32_t slotPrevious = static_cast<uint32_t>(ch[0].cursorPrevious - buffer) % 3;
  const uint32_t slotBefore = static_cast<uint32_t>(ch[0].cursorBeforePrevious - buffer) % 3;
  FourInkRows& rows = *call->rows;
  const uint32_t n = call->span.dots;
  const std::ptrdiff_t start = 4 * (FourInkRows::kGuardDots + (kForward ? 0 : n - 1));
  int16_t* current = rows.slot[slotCurrent] + start;
  const int16_t* previous = rows.slot[slotPrevious] + start;
  const int16_t* beforePrevious = rows.slot[slotBefore] + start;
  rows.written |= 1u << slotCurrent;

  __m128i behind1 = Load4(current - kStep);
  __m128i behind2 = Load4(current - 2 * kStep);
  __m128i previousBehind = Load4(previous - kStep);
  __m128i previousHere = Load4(previous);
  // Thresholds less one, so that "reaches" is a greater-than.
  const __m128i upper = Field(ch, &ChannelState::upper, 1);
  const __m128i middle = Field(ch, &ChannelState::middle, 1);
  const __m128i lower = Field(ch, &ChannelState::lower, 1);
  const __m128i zeroThreshold = Field(ch, &ChannelState::zeroThreshold, 1);
  const __m128i large = Field(ch, &ChannelState::large, 0);
  const __m128i medium = Field(ch, &ChannelState::medium, 0);
  const __m128i small = Field(ch, &ChannelState::small, 0);
  const __m128i zeroDrain = Field(ch, &ChannelState::zeroDrain, 0);
  const __m128i one = _mm_set1_epi16(1);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i three = _mm_set1_epi16(3);

  // The pixels in the direction of travel, through the pixel cache.
  {
    const LineStart first = StartLine(call, row, kForward);
    const uint8_t* px = first.px;
    int16_t* to = rows.pixels + (kForward ? 0 : 8 * (call->span.pixels - 1));
    int16_t inks[8];
    auto take = [&inks, call]() {
      for (int c = 0; c < 4; ++c) {
        const int v = call->cache.ink[kInkOfChannel[c]];
        inks[c] = static_cast<int16_t>(v);
        inks[4 + c] = ErrorFloorTable[v];
      }
    };
    take();
    for (uint32_t p = 0; p < call->span.pixels; ++p) {
      if (LookUpPixel<LimitInkSeparate>(call->ctx, px, false, &call->cache)) take();
      __builtin_memcpy(to, inks, sizeof inks);
      px += first.pixelStep;
      to += kForward ? 8 : -8;
    }
  }
  const int16_t* pixel = rows.pixels + (kForward ? 0 : 8 * (call->span.pixels - 1));
  __m128i outBytes = _mm_setzero_si128();
  __m128i err = behind1;
  uint32_t ni = s->noiseIndex & diffusion::kNoiseMask;
  uint32_t ti = s->thresholdIndex & diffusion::kNoiseMask;

  const uint32_t dpb = call->dotsPerByte;
  LineStart at = StartLine(call, row, kForward);
  uint8_t* planes[4];
  for (int c = 0; c < 4; ++c) planes[c] = line + kInkOfChannel[c] * call->ctx->planeStride;
  uint32_t indicator = call->indicator;
  uint32_t r = 0;
  for (uint32_t d = 0; d < n; ++d) {
    const __m128i value = Load4(pixel);
    const __m128i floor = Load4(pixel + 4);
    const __m128i empty = _mm_cmpeq_epi16(value, _mm_setzero_si128());
    // Noise of the four inks: gate entries ni .. ni + 3; an ink whose gate
    // is open draws its offset at the next threshold position.
    const uint32_t gateSet = noise.gates[ni];
    const GatePattern& gates = kGatePatterns[gateSet];
    const __m128i offset =
        _mm_or_si128(_mm_shuffle_epi8(Load4(drawn + ti),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(gates.pick))),
                     _mm_load_si128(reinterpret_cast<const __m128i*>(gates.quiet)));
    const __m128i lifted = _mm_add_epi16(floor, Load4(noise.quarter + ni));
    ni = (ni + 4) & diffusion::kNoiseMask;
    ti = (ti + kOpenGates[gateSet]) & diffusion::kNoiseMask;

    // Gather: all but the last error of this line are known ahead of it.
    const __m128i ahead = Load4(previous + kStep);
    const __m128i known = _mm_add_epi16(
        _mm_add_epi16(previousBehind, _mm_add_epi16(previousHere, previousHere)),
        _mm_add_epi16(_mm_add_epi16(ahead, Load4(beforePrevious)), behind2));
    const __m128i gathered = _mm_add_epi16(known, _mm_add_epi16(behind1, behind1));
    __m128i work = _mm_add_epi16(_mm_srai_epi16(gathered, 3), value);
    work = _mm_blendv_epi8(work, lifted, _mm_cmpgt_epi16(floor, work));

    const __m128i reachesLower = _mm_cmpgt_epi16(work, _mm_add_epi16(lower, offset));
    __m128i taken = _mm_and_si128(reachesLower, small);
    __m128i level = _mm_and_si128(reachesLower, one);
    if constexpr (kBitsPerDot == 2) {
      // A higher level overrides the lower ones whatever the order of the
      // thresholds: upper before middle before lower.
      const __m128i reachesMiddle = _mm_cmpgt_epi16(work, _mm_add_epi16(middle, offset));
      const __m128i reachesUpper = _mm_cmpgt_epi16(work, _mm_add_epi16(upper, offset));
      const __m128i high = _mm_or_si128(reachesMiddle, reachesUpper);
      taken = _mm_blendv_epi8(taken, _mm_blendv_epi8(medium, large, reachesUpper), high);
      level = _mm_blendv_epi8(level, _mm_blendv_epi8(two, three, reachesUpper), high);
    }
    __m128i idle = _mm_add_epi16(work, one);
    idle = _mm_sub_epi16(
        idle,
        _mm_and_si128(_mm_cmpgt_epi16(idle, _mm_add_epi16(zeroThreshold, offset)), zeroDrain));
    err = _mm_blendv_epi8(_mm_sub_epi16(work, taken), idle, empty);
    Store4(current, err);
    level = _mm_andnot_si128(empty, level);
    if constexpr (kForward) {
      outBytes = _mm_or_si128(_mm_slli_epi16(outBytes, kBitsPerDot), level);
    } else {
      outBytes = _mm_or_si128(_mm_srli_epi16(outBytes, kBitsPerDot),
                              _mm_slli_epi16(level, 8 - kBitsPerDot));
    }
    behind2 = behind1;
    behind1 = err;
    previousBehind = previousHere;
    previousHere = ahead;
    current += kStep;
    previous += kStep;
    beforePrevious += kStep;
    if (++r == call->repeat) {
      r = 0;
      pixel += kStep * 2;
    }
    if (++at.k == dpb) {
      // The full bytes go to the four planes; the first of them to hold a
      // dot gives the ink indicator.
      const uint32_t packed = LowBytes(outBytes);
      for (int c = 0; c < 4; ++c) planes[c][at.pos] = static_cast<uint8_t>(packed >> (8 * c));
      if (indicator == 0) indicator = OrOfBytes(packed);
      at.pos = kForward ? at.pos + 1 : at.pos - 1;
      at.k = 0;
    }
  }
  call->indicator = indicator;
  const uint32_t packed = LowBytes(outBytes);
  uint32_t bytes[4] = {packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, packed >> 24};
  if (at.k != 0) {
    const uint32_t shift = (dpb - at.k) * call->bitsPerDot;
    for (int c = 0; c < 4; ++c) bytes[c] = AlignPartialByte(bytes[c], shift, kForward);
    StoreBytes(call, line, at.pos, bytes);
  }

  // Leave the channel records and noise indexes as the kernels would have
  // left them: the kernels store each index reduced to 0..1023 before
  // stepping it, so the last ink of the last dot decides their final form.
  const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(n) * kAhead;
  alignas(16) int16_t errors[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(errors), err);
  for (int c = 0; c < 4; ++c) {
    ch[c].value = static_cast<int16_t>(call->cache.ink[kInkOfChannel[c]]);
    ch[c].outByte = static_cast<uint8_t>(bytes[c]);
    ch[c].work = errors[c];
    ch[c].cursorCurrent += moved;
    ch[c].cursorPrevious += moved;
    ch[c].cursorBeforePrevious += moved;
  }
  if (n > 0) {
    const uint32_t lastNoise = (ni - 4) & diffusion::kNoiseMask;
    const uint32_t lastGates = noise.gates[lastNoise];
    const uint32_t lastThreshold = (ti - kOpenGates[lastGates]) & diffusion::kNoiseMask;
    s->noiseIndex = ((lastNoise + 3) & diffusion::kNoiseMask) + 1;
    s->thresholdIndex = ((lastThreshold + kOpenGates[lastGates & 7]) &
                         diffusion::kNoiseMask) +
                        ((lastGates >> 3) & 1);
  }
  RotateRowCursors(s, kForward);
}

#pragma GCC pop_options

#else

bool FourInkLinesAvailable() { return false; }

template <int kBitsPerDot, bool kForward, int kCap>
void FourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                 KernelFn kernel) {
  KernelLine(call, row, line, leftToRight, kernel);
}

#endif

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
void TakeFourInkRows(const PrintContext* ctx, const Span& span, FourInkRows* rows) {
  const uint32_t dots = span.dots + 2 * FourInkRows::kGuardDots;
  for (uint32_t s = 0; s < 3; ++s) {
    for (int c = 0; c < 4; ++c) {
      const int16_t* from = ctx->errorLine[kInkOfChannel[c]] + kEntriesPerDot * span.firstDot + s;
      int16_t* to = rows->slot[s] + c;
      for (uint32_t d = 0; d < dots; ++d) to[4 * d] = from[kEntriesPerDot * d];
    }
  }
}

void GiveBackFourInkRows(PrintContext* ctx, const Span& span, const FourInkRows& rows) {
  for (uint32_t s = 0; s < 3; ++s) {
    if ((rows.written >> s & 1) == 0) continue;
    for (int c = 0; c < 4; ++c) {
      int16_t* to = ctx->errorLine[kInkOfChannel[c]] +
                    kEntriesPerDot * (span.firstDot + FourInkRows::kGuardDots) + s;
      const int16_t* from = rows.slot[s] + 4 * FourInkRows::kGuardDots + c;
      for (uint32_t d = 0; d < span.dots; ++d) to[kEntriesPerDot * d] = from[4 * d];
    }
  }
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

const FusedKernel* FindFused(KernelFn kernel, bool leftToRight) {
  for (const FusedKernel& f : kFusedKernels) {
    if (f.kernel == kernel && f.forward == leftToRight) return &f;
  }
  return nullptr;
}

LineMakers ChooseLineMakers(const PrintContext* ctx, const HalftoneState* s, bool blackOnly) {
  const FusedKernel* forward = FindFused(ctx->forwardKernel, true);
  const FusedKernel* backward = FindFused(ctx->backwardKernel, false);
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

  LineMakers makers = ChooseLineMakers(ctx, s, call.blackOnly);
  // The four-ink lines read the noise through a per-call view of the table
  // and the error rows through the call's copy of them. Without memory for
  // the copy the lines call the kernels.
  std::optional<NoiseLanes> lanes;
  std::unique_ptr<int16_t[]> rowMemory;
  FourInkRows fourInkRows;
  if (makers.fourInks) {
    const size_t slotEntries =
        4 * (static_cast<size_t>(call.span.dots) + 2 * FourInkRows::kGuardDots);
    rowMemory.reset(new (std::nothrow) int16_t[3 * slotEntries + 8 * size_t{call.span.pixels}]);
    if (rowMemory) {
      for (uint32_t i = 0; i < 3; ++i) fourInkRows.slot[i] = rowMemory.get() + i * slotEntries;
      fourInkRows.pixels = rowMemory.get() + 3 * slotEntries;
      TakeFourInkRows(ctx, call.span, &fourInkRows);
      call.rows = &fourInkRows;
      lanes.emplace(s->noise);
      call.noiseLanes = &*lanes;
    } else {
      makers = LineMakers{};
    }
  }
  const LineFn forward = makers.forward;
  const LineFn backward = makers.backward;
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
  if (call.rows != nullptr) GiveBackFourInkRows(ctx, call.span, fourInkRows);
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
