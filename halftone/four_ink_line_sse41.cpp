// The colour lines of error diffusion: four inks of a dot decided together,
// one ink per 16-bit lane of an SSE register (lanes 0 to 3 in channel order:
// black, cyan, magenta, yellow). Every step of a dot is the kernels' 16-bit
// arithmetic, so the lanes wrap exactly where the kernels' values do; only
// the threshold sums are compared at full width by the kernels, and the
// lines run only when the level parameters keep those sums within 16 bits
// (FourInkLevelsFit in diffusion.cpp).
//
// The vector code is compiled for SSE4.1 function by function (KX_SSE41,
// the target attribute GCC and Clang both take), so nothing else in the
// program is built for it; FourInkLinesAvailable checks the processor once
// at run time, and without SSE4.1 the colour lines call the kernels per dot.
// The line is built twice from one body, for SSE4.1 and for AVX2 (the same
// 128-bit operations in the VEX encoding), and runs the AVX2 build where the
// processor has it. The copies between the error buffers and a call's rows
// live here too.
#include "halftone/diffusion_lines.h"

#include "halftone/row_inks.h"
#include "halftone/tables.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define KX_SSE41 __attribute__((target("sse4.1")))
#define KX_AVX2 __attribute__((target("avx2")))
// The helpers and the body of the colour line are inlined into the SSE4.1
// line and the AVX2 line alike; in the AVX2 line the same operations take
// the three-operand (VEX) encoding, which spares the register copies the
// two-operand SSE forms need (about a fifth of the line's instructions).
#define KX_SSE41_INLINE __attribute__((target("sse4.1"), always_inline)) inline

namespace converters {

bool FourInkLinesAvailable() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available;
}

namespace {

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

KX_SSE41_INLINE __m128i Load4(const int16_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
KX_SSE41_INLINE void Store4(int16_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
KX_SSE41_INLINE __m128i Lanes4(int a, int b, int c, int d) {
  return _mm_setr_epi16(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<int16_t>(c),
                        static_cast<int16_t>(d), 0, 0, 0, 0);
}
KX_SSE41_INLINE __m128i Field(const ChannelState* ch, int16_t ChannelState::*field, int less) {
  return Lanes4(ch[0].*field - less, ch[1].*field - less, ch[2].*field - less,
                ch[3].*field - less);
}
// The four output bytes of the lanes, low byte of each lane, ink 0 lowest.
KX_SSE41_INLINE uint32_t LowBytes(__m128i v) {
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
template <int kBitsPerDot, bool kForward, int kCap, bool kOrdered>
KX_SSE41_INLINE void FourInkLineBody(DiffusionCall* call, const uint8_t* row, uint8_t* line) {
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;  // in the error buffers
  constexpr std::ptrdiff_t kStep = kForward ? 4 : -4;                 // in the call's rows
  HalftoneState* s = call->state;
  const NoiseLanes& noise = *call->noiseLanes;
  const int16_t* const drawn = kCap == diffusion::kOffsetCap ? noise.drawn : noise.drawnWide;
  ChannelState* const ch = s->channels;

  // The slots of the three rows, from where the cursors stand.
  const int16_t* const buffer = call->ht->errorLine[kInkOfChannel[0]];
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
  const __m128i lessSmall = _mm_sub_epi16(_mm_setzero_si128(), small);
  const __m128i smallLessMedium = _mm_sub_epi16(small, medium);
  const __m128i mediumLessLarge = _mm_sub_epi16(medium, large);

  // The pixels' ink values and error floors, from the row conversion or
  // in the direction of travel through the pixel cache.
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
    bool sameAsLast = false;
    const InkValues* const converted =
        SpanInks(call->ht, row, call->span.pixels, kForward, &call->cache, &sameAsLast);
    if (converted != nullptr && sameAsLast && rows.pixelsFromRowInks) {
      // The second line over the same row (two lines per row): its values
      // are in place already.
    } else if (converted != nullptr) {
      // The row converted at once; the values go in pixel order, which
      // puts them in the direction of travel as well.
      int16_t* out = rows.pixels;
      for (uint32_t p = 0; p < call->span.pixels; ++p, out += 8) {
        for (int c = 0; c < 4; ++c) {
          const int v = converted[p].ink[kInkOfChannel[c]];
          out[c] = static_cast<int16_t>(v);
          out[4 + c] = ErrorFloorTable[v];
        }
      }
      rows.pixelsFromRowInks = true;
    } else {
      rows.pixelsFromRowInks = false;
      take();
      for (uint32_t p = 0; p < call->span.pixels; ++p) {
        if (LookUpPixel<LimitInkSeparate>(call->page, call->color, px, false, &call->cache)) take();
        __builtin_memcpy(to, inks, sizeof inks);
        px += first.pixelStep;
        to += kForward ? 8 : -8;
      }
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
  for (int c = 0; c < 4; ++c) planes[c] = line + kInkOfChannel[c] * call->ht->planeStride;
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
    __m128i made;
    __m128i level;
    if constexpr (kBitsPerDot == 2 && kOrdered) {
      // Ordered thresholds: reaching the upper one means reaching the middle
      // one, which means reaching the lower one. The dot's value is then the
      // sum of the steps from level to level (16-bit, wrapping as the
      // difference does), and the level the count of thresholds reached:
      // fewer steps after the working value than the choices below.
      const __m128i reachesMiddle = _mm_cmpgt_epi16(work, _mm_add_epi16(middle, offset));
      const __m128i reachesUpper = _mm_cmpgt_epi16(work, _mm_add_epi16(upper, offset));
      made = _mm_add_epi16(
          _mm_add_epi16(work, _mm_and_si128(reachesLower, lessSmall)),
          _mm_add_epi16(_mm_and_si128(reachesMiddle, smallLessMedium),
                        _mm_and_si128(reachesUpper, mediumLessLarge)));
      level = _mm_sub_epi16(_mm_sub_epi16(_mm_setzero_si128(), reachesLower),
                            _mm_add_epi16(reachesMiddle, reachesUpper));
    } else {
      __m128i taken = _mm_and_si128(reachesLower, small);
      level = _mm_and_si128(reachesLower, one);
      if constexpr (kBitsPerDot == 2) {
        // A higher level overrides the lower ones whatever the order of the
        // thresholds: upper before middle before lower.
        const __m128i reachesMiddle = _mm_cmpgt_epi16(work, _mm_add_epi16(middle, offset));
        const __m128i reachesUpper = _mm_cmpgt_epi16(work, _mm_add_epi16(upper, offset));
        const __m128i high = _mm_or_si128(reachesMiddle, reachesUpper);
        taken = _mm_blendv_epi8(taken, _mm_blendv_epi8(medium, large, reachesUpper), high);
        level = _mm_blendv_epi8(level, _mm_blendv_epi8(two, three, reachesUpper), high);
      }
      made = _mm_sub_epi16(work, taken);
    }
    __m128i idle = _mm_add_epi16(work, one);
    idle = _mm_sub_epi16(
        idle,
        _mm_and_si128(_mm_cmpgt_epi16(idle, _mm_add_epi16(zeroThreshold, offset)), zeroDrain));
    err = _mm_blendv_epi8(made, idle, empty);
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

// Shuffles between three vectors of eight interleaved entries (entry 3 d + s
// of dot d, slot s: 24 entries, dots 0 to 7) and three vectors of one slot
// each (dots 0 to 7). kFromInterleaved[s][v] picks the entries of slot s
// that lie in interleaved vector v; kToInterleaved[v][s] places the entries
// of slot s that belong in interleaved vector v. Bytes 0x80 give zero.
struct SlotShuffles {
  uint8_t fromInterleaved[3][3][16];
  uint8_t toInterleaved[3][3][16];
};
constexpr SlotShuffles MakeSlotShuffles() {
  SlotShuffles t{};
  for (int s = 0; s < 3; ++s) {
    for (int v = 0; v < 3; ++v) {
      for (int j = 0; j < 8; ++j) {
        // Dot j of slot s is interleaved entry 3 j + s.
        const int e = 3 * j + s;
        const bool here = e / 8 == v;
        t.fromInterleaved[s][v][2 * j] = here ? static_cast<uint8_t>(2 * (e % 8)) : 0x80;
        t.fromInterleaved[s][v][2 * j + 1] = here ? static_cast<uint8_t>(2 * (e % 8) + 1) : 0x80;
        // Entry j of interleaved vector v is 8 v + j: dot (8 v + j) / 3 of its slot.
        const int f = 8 * v + j;
        const bool mine = f % 3 == s;
        t.toInterleaved[v][s][2 * j] = mine ? static_cast<uint8_t>(2 * (f / 3)) : 0x80;
        t.toInterleaved[v][s][2 * j + 1] = mine ? static_cast<uint8_t>(2 * (f / 3) + 1) : 0x80;
      }
    }
  }
  return t;
}
alignas(16) constexpr SlotShuffles kSlotShuffles = MakeSlotShuffles();

KX_SSE41 inline __m128i Shuffle(__m128i v, const uint8_t* mask) {
  return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}
KX_SSE41 inline __m128i Load8(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
KX_SSE41 inline void Store8(int16_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

// Eight dots at a time: per ink the 24 interleaved entries split into the
// three slots, then per slot the four inks' eight dots transposed into
// eight groups of four. The dots after the last group of eight go plain.
KX_SSE41 void TakeInkRowsSse41(const int16_t* const from[4], uint32_t dots,
                               int16_t* const slot[3]) {
  const SlotShuffles& t = kSlotShuffles;
  uint32_t d = 0;
  for (; d + 8 <= dots; d += 8) {
    __m128i bySlot[3][4];
    for (int c = 0; c < 4; ++c) {
      const int16_t* p = from[c] + kEntriesPerDot * d;
      const __m128i v[3] = {Load8(p), Load8(p + 8), Load8(p + 16)};
      for (int s = 0; s < 3; ++s) {
        bySlot[s][c] = _mm_or_si128(_mm_or_si128(Shuffle(v[0], t.fromInterleaved[s][0]),
                                                 Shuffle(v[1], t.fromInterleaved[s][1])),
                                    Shuffle(v[2], t.fromInterleaved[s][2]));
      }
    }
    for (int s = 0; s < 3; ++s) {
      const __m128i* q = bySlot[s];
      const __m128i low01 = _mm_unpacklo_epi16(q[0], q[1]), low23 = _mm_unpacklo_epi16(q[2], q[3]);
      const __m128i high01 = _mm_unpackhi_epi16(q[0], q[1]), high23 = _mm_unpackhi_epi16(q[2], q[3]);
      int16_t* out = slot[s] + 4 * d;
      Store8(out, _mm_unpacklo_epi32(low01, low23));
      Store8(out + 8, _mm_unpackhi_epi32(low01, low23));
      Store8(out + 16, _mm_unpacklo_epi32(high01, high23));
      Store8(out + 24, _mm_unpackhi_epi32(high01, high23));
    }
  }
  if (d < dots) {
    const int16_t* restFrom[4];
    for (int c = 0; c < 4; ++c) restFrom[c] = from[c] + kEntriesPerDot * d;
    int16_t* const restSlot[3] = {slot[0] + 4 * d, slot[1] + 4 * d, slot[2] + 4 * d};
    TakeInkRowsPlain(restFrom, dots - d, restSlot);
  }
}

// The reverse when the lines wrote all three slots: per slot eight groups
// of four transposed into the four inks' eight dots, then per ink the
// three slots interleaved into 24 entries. Otherwise the plain copy.
KX_SSE41 void GiveInkRowsSse41(int16_t* const to[4], uint32_t dots, const int16_t* const slot[3],
                               uint32_t slots) {
  if (slots != 7) {
    GiveInkRowsPlain(to, dots, slot, slots);
    return;
  }
  const SlotShuffles& t = kSlotShuffles;
  uint32_t d = 0;
  for (; d + 8 <= dots; d += 8) {
    __m128i byInk[4][3];
    for (int s = 0; s < 3; ++s) {
      const int16_t* in = slot[s] + 4 * d;
      const __m128i q0 = Load8(in), q1 = Load8(in + 8), q2 = Load8(in + 16), q3 = Load8(in + 24);
      // Dots 0 and 2, 1 and 3 (then 4 and 6, 5 and 7) side by side per ink,
      // then the four dots of each ink together.
      const __m128i u0 = _mm_unpacklo_epi16(q0, q1), u1 = _mm_unpackhi_epi16(q0, q1);
      const __m128i u2 = _mm_unpacklo_epi16(q2, q3), u3 = _mm_unpackhi_epi16(q2, q3);
      const __m128i inks01Low = _mm_unpacklo_epi16(u0, u1), inks23Low = _mm_unpackhi_epi16(u0, u1);
      const __m128i inks01High = _mm_unpacklo_epi16(u2, u3), inks23High = _mm_unpackhi_epi16(u2, u3);
      byInk[0][s] = _mm_unpacklo_epi64(inks01Low, inks01High);
      byInk[1][s] = _mm_unpackhi_epi64(inks01Low, inks01High);
      byInk[2][s] = _mm_unpacklo_epi64(inks23Low, inks23High);
      byInk[3][s] = _mm_unpackhi_epi64(inks23Low, inks23High);
    }
    for (int c = 0; c < 4; ++c) {
      int16_t* out = to[c] + kEntriesPerDot * d;
      for (int v = 0; v < 3; ++v) {
        Store8(out + 8 * v,
               _mm_or_si128(_mm_or_si128(Shuffle(byInk[c][0], t.toInterleaved[v][0]),
                                         Shuffle(byInk[c][1], t.toInterleaved[v][1])),
                            Shuffle(byInk[c][2], t.toInterleaved[v][2])));
      }
    }
  }
  if (d < dots) {
    int16_t* restTo[4];
    for (int c = 0; c < 4; ++c) restTo[c] = to[c] + kEntriesPerDot * d;
    const int16_t* const restSlot[3] = {slot[0] + 4 * d, slot[1] + 4 * d, slot[2] + 4 * d};
    GiveInkRowsPlain(restTo, dots - d, restSlot, slots);
  }
}

namespace {

template <int kBitsPerDot, bool kForward, int kCap, bool kOrdered>
KX_SSE41 void FourInkLineSse41(DiffusionCall* call, const uint8_t* row, uint8_t* line) {
  FourInkLineBody<kBitsPerDot, kForward, kCap, kOrdered>(call, row, line);
}

template <int kBitsPerDot, bool kForward, int kCap, bool kOrdered>
KX_AVX2 void FourInkLineAvx2(DiffusionCall* call, const uint8_t* row, uint8_t* line) {
  FourInkLineBody<kBitsPerDot, kForward, kCap, kOrdered>(call, row, line);
}

bool Avx2Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

// Whether every channel's thresholds rise from lower to middle to upper.
bool ThresholdsOrdered(const ChannelState* ch) {
  for (int c = 0; c < 4; ++c) {
    if (ch[c].lower > ch[c].middle || ch[c].middle > ch[c].upper) return false;
  }
  return true;
}

template <int kBitsPerDot, bool kForward, int kCap, bool kOrdered>
void RunFourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line) {
  if (call->ht->colourLineCode == ColourLineCode::kBest && Avx2Available()) {
    FourInkLineAvx2<kBitsPerDot, kForward, kCap, kOrdered>(call, row, line);
  } else {
    FourInkLineSse41<kBitsPerDot, kForward, kCap, kOrdered>(call, row, line);
  }
}

}  // namespace

// The AVX2 build of the line where the processor has it (checked once) and
// the context asks for the best build, the SSE4.1 build elsewhere: the same
// operations, the same dots. Lines of
// 2-bit dots whose thresholds are ordered (those of every level set of the
// mode tables) choose the level with fewer dependent steps.
template <int kBitsPerDot, bool kForward, int kCap>
void FourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool, KernelFn) {
  if (kBitsPerDot == 2 && ThresholdsOrdered(call->state->channels)) {
    RunFourInkLine<kBitsPerDot, kForward, kCap, true>(call, row, line);
  } else {
    RunFourInkLine<kBitsPerDot, kForward, kCap, false>(call, row, line);
  }
}

}  // namespace converters

#else

namespace converters {

bool FourInkLinesAvailable() { return false; }

void TakeInkRowsSse41(const int16_t* const from[4], uint32_t dots, int16_t* const slot[3]) {
  TakeInkRowsPlain(from, dots, slot);
}
void GiveInkRowsSse41(int16_t* const to[4], uint32_t dots, const int16_t* const slot[3],
                      uint32_t slots) {
  GiveInkRowsPlain(to, dots, slot, slots);
}

template <int kBitsPerDot, bool kForward, int kCap>
void FourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                 KernelFn kernel) {
  KernelLine(call, row, line, leftToRight, kernel);
}

}  // namespace converters

#endif

namespace converters {

using diffusion::kOffsetCap;
using diffusion::kWideOffsetCap;
template void FourInkLine<1, true, kOffsetCap>(DiffusionCall*, const uint8_t*, uint8_t*, bool,
                                               KernelFn);
template void FourInkLine<1, false, kOffsetCap>(DiffusionCall*, const uint8_t*, uint8_t*, bool,
                                                KernelFn);
template void FourInkLine<2, true, kOffsetCap>(DiffusionCall*, const uint8_t*, uint8_t*, bool,
                                               KernelFn);
template void FourInkLine<2, false, kOffsetCap>(DiffusionCall*, const uint8_t*, uint8_t*, bool,
                                                KernelFn);
template void FourInkLine<2, true, kWideOffsetCap>(DiffusionCall*, const uint8_t*, uint8_t*, bool,
                                                   KernelFn);
template void FourInkLine<2, false, kWideOffsetCap>(DiffusionCall*, const uint8_t*, uint8_t*,
                                                    bool, KernelFn);

}  // namespace converters
