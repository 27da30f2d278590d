// Row colour conversion with AVX2: eight pixels at a time, each value in a
// 32-bit lane. Tables are read with gathers (tone, grid, curves); the
// interpolation weights are computed, not looked up. The arithmetic and the selections
// are those of the portable code in convert_row.cpp; the last pixels of a
// row (fewer than eight) go through the portable code.
//
// Only the functions marked with the AVX2 target use AVX2 instructions, so
// this file builds with the project's ordinary flags and its code runs only
// after the processor check.
#include "color/convert_row.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "color/interpolation.h"

#define KX_AVX2 __attribute__((target("avx2")))

namespace {

constexpr int kLanes = 8;
static_assert(DivisionMagic(43687) < (uint64_t{1} << 27));  // s x magic < 2^53

struct Channels {
  __m256i r, g, b;
};

// Eight pixels (24 bytes, nothing read past them) as three vectors of
// channel bytes in 32-bit lanes.
KX_AVX2 inline Channels LoadPixels(const uint8_t* px) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));  // pixels 0..3 (+4 bytes)
  const __m128i second = _mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 8)), 4);
  const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
  // Byte k of channel c of pixel p (0..3 in each half) is byte 3 p + c.
  const __m256i red = _mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1,
                                       0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
  const __m256i green = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1,
                                         1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
  const __m256i blue = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,
                                        2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  return {_mm256_shuffle_epi8(both, red), _mm256_shuffle_epi8(both, green), _mm256_shuffle_epi8(both, blue)};
}

// (s x magic) >> 42 in every lane; s < 2^26 and magic < 2^31.
KX_AVX2 inline __m256i DivideExact(__m256i s, __m256i magic) {
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(s, magic), kMagicShift);
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(magic, 32));
  // The odd quotient is bits 42.. of its product: shifted right by 10 it
  // lands in the lane's high half.
  return _mm256_blend_epi32(even, _mm256_srli_epi64(odd, kMagicShift - 32), 0xAA);
}

// Unsigned 32-bit quotients of lanes with 0 <= n < 2^24 and d >= 1, through
// doubles (exact: a quotient below 2^24 that is not whole is at least 2^-24
// of itself away from the next whole number).
KX_AVX2 inline __m256i DivideSmall(__m256i n, __m256i d) {
  const __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(n)),
                                                       _mm256_cvtepi32_pd(_mm256_castsi256_si128(d))));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)),
                                                       _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1))));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

KX_AVX2 inline __m256i Select(__m256i mask, __m256i ifSet, __m256i ifClear) {
  return _mm256_blendv_epi8(ifClear, ifSet, mask);
}

// ShareWeight(k) = floor(8192 k / 3) = 2730 k + floor(2 k / 3), the last
// as (86 k) >> 7 (exact for k <= 16).
KX_AVX2 inline __m256i ShareWeights(__m256i k) {
  return _mm256_add_epi32(_mm256_mullo_epi32(k, _mm256_set1_epi32(2730)),
                          _mm256_srli_epi32(_mm256_mullo_epi32(k, _mm256_set1_epi32(86)), 7));
}

constexpr bool ShareWeightFormulaIsExact() {
  for (int k = 0; k <= 16; ++k)
    if (2730 * k + ((86 * k) >> 7) != ShareWeight(k)) return false;
  return true;
}
static_assert(ShareWeightFormulaIsExact());

// Every weight record's divisor lies in kMinDivisor .. kMinDivisor + 3.
constexpr int kMinDivisor = 43687;
constexpr bool DivisorsInRange() {
  for (const auto& table : kInterpolationWeights)
    for (const WeightRecord& w : table)
      if (w.divisor < kMinDivisor || w.divisor > kMinDivisor + 3) return false;
  return true;
}
static_assert(DivisorsInRange());
constexpr int kCornerAll = kRedStride + kGreenStride + kBlueStride;

// The limiters' colour scale (see LimitScale in convert_row.cpp) and the
// lanes where black alone reaches the limit.
struct Scale {
  __m256i scale;
  __m256i cleared;
};

KX_AVX2 inline Scale LimitScale(__m256i total, __m256i black, __m256i limit) {
  const __m256i over = _mm256_cmpgt_epi32(total, limit);
  const __m256i room = _mm256_cmpgt_epi32(limit, black);  // black below the limit
  const __m256i numerator = _mm256_slli_epi32(_mm256_sub_epi32(limit, black), 8);
  const __m256i denominator = _mm256_max_epi32(_mm256_sub_epi32(total, black), _mm256_set1_epi32(1));
  const __m256i scaled = _mm256_and_si256(room, DivideSmall(_mm256_and_si256(room, numerator), denominator));
  return {Select(over, scaled, _mm256_set1_epi32(256)), _mm256_andnot_si256(room, over)};
}

// Four vectors of ink values (cyan, magenta, yellow, black) to eight
// InkValues records.
KX_AVX2 inline void StoreInks(const __m256i v[4], InkValues* out) {
  const __m256i cm = _mm256_or_si256(v[0], _mm256_slli_epi32(v[1], 16));
  const __m256i yk = _mm256_or_si256(v[2], _mm256_slli_epi32(v[3], 16));
  const __m256i lo = _mm256_unpacklo_epi32(cm, yk);  // pixels 0, 1 | 4, 5
  const __m256i hi = _mm256_unpackhi_epi32(cm, yk);  // pixels 2, 3 | 6, 7
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), _mm256_permute2x128_si256(lo, hi, 0x31));
}

template <RowFinish kFinish>
KX_AVX2 void ConvertColourRowAvx2(const RowConversion& c, const uint8_t* rgb, uint32_t pixels, InkValues* out) {
  const __m256i fifteen = _mm256_set1_epi32(15);
  const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
  const __m256i limit = _mm256_set1_epi32(static_cast<int>(c.inkLimit));
  const __m256i neutralOn = _mm256_set1_epi32(c.neutralAsBlack != 0 ? -1 : 0);
  const __m256i magics = _mm256_setr_epi32(static_cast<int>(DivisionMagic(kMinDivisor)),
                                           static_cast<int>(DivisionMagic(kMinDivisor + 1)),
                                           static_cast<int>(DivisionMagic(kMinDivisor + 2)),
                                           static_cast<int>(DivisionMagic(kMinDivisor + 3)), 0, 0, 0, 0);
  const int* gridCm = reinterpret_cast<const int*>(c.grid);
  const int* gridYk = reinterpret_cast<const int*>(c.grid + 2);
  uint32_t i = 0;
  for (; i + kLanes <= pixels; i += kLanes) {
    const Channels in = LoadPixels(rgb + 3 * i);
    const __m256i white = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_and_si256(in.r, in.g), in.b),
                                             _mm256_set1_epi32(255));
    const __m256i node256 = _mm256_set1_epi32(256);
    const __m256i r = Select(white, node256, _mm256_i32gather_epi32(c.node[0], in.r, 4));
    const __m256i g = Select(white, node256, _mm256_i32gather_epi32(c.node[1], in.g, 4));
    const __m256i b = Select(white, node256, _mm256_i32gather_epi32(c.node[2], in.b, 4));
    const __m256i cr = _mm256_min_epi32(_mm256_srli_epi32(r, 4), fifteen);
    const __m256i cg = _mm256_min_epi32(_mm256_srli_epi32(g, 4), fifteen);
    const __m256i cb = _mm256_min_epi32(_mm256_srli_epi32(b, 4), fifteen);
    const __m256i fr = _mm256_sub_epi32(r, _mm256_slli_epi32(cr, 4));
    const __m256i fg = _mm256_sub_epi32(g, _mm256_slli_epi32(cg, 4));
    const __m256i fb = _mm256_sub_epi32(b, _mm256_slli_epi32(cb, 4));
    const __m256i cell = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(cr, _mm256_set1_epi32(kRedStride)),
                         _mm256_mullo_epi32(cg, _mm256_set1_epi32(kGreenStride))),
        _mm256_slli_epi32(cb, 2));
    static_assert(kBlueStride == 4);
    // The tetrahedron of the cell: fractions by size f1 >= f2 >= f3, the
    // path from corner (0,0,0) along the axis of f1 (stride s1), then the
    // middle axis, to (1,1,1) (stride sum 1228), with weights of 16 - f1,
    // f1 - f2, f2 - f3 and f3 sixteenths (see interpolation.h). On equal
    // fractions any order gives the same sums: the corner between them
    // gets weight 0.
    const __m256i f1 = _mm256_max_epi32(fr, _mm256_max_epi32(fg, fb));
    const __m256i f3 = _mm256_min_epi32(fr, _mm256_min_epi32(fg, fb));
    const __m256i f2 = _mm256_sub_epi32(_mm256_add_epi32(fr, _mm256_add_epi32(fg, fb)), _mm256_add_epi32(f1, f3));
    const __m256i redStride = _mm256_set1_epi32(kRedStride), greenStride = _mm256_set1_epi32(kGreenStride);
    const __m256i blueStride = _mm256_set1_epi32(kBlueStride), allStrides = _mm256_set1_epi32(kCornerAll);
    // s1: red if it is largest, else green if it is, else blue; the last
    // axis: blue if it is smallest, else green if it is, else red. These
    // are never the same axis.
    const __m256i first = Select(_mm256_cmpeq_epi32(fr, f1), redStride,
                                 Select(_mm256_cmpeq_epi32(fg, f1), greenStride, blueStride));
    const __m256i last = Select(_mm256_cmpeq_epi32(fb, f3), blueStride,
                                Select(_mm256_cmpeq_epi32(fg, f3), greenStride, redStride));
    const __m256i offset[4] = {_mm256_setzero_si256(), first, _mm256_sub_epi32(allStrides, last), allStrides};
    const __m256i weight[4] = {ShareWeights(_mm256_sub_epi32(_mm256_set1_epi32(16), f1)),
                               ShareWeights(_mm256_sub_epi32(f1, f2)), ShareWeights(_mm256_sub_epi32(f2, f3)),
                               ShareWeights(f3)};
    const __m256i divisor = _mm256_add_epi32(_mm256_add_epi32(weight[0], weight[1]), _mm256_add_epi32(weight[2], weight[3]));
    const __m256i magic = _mm256_permutevar8x32_epi32(magics, _mm256_sub_epi32(divisor, _mm256_set1_epi32(kMinDivisor)));

    // Weighted sums of the four corners, per ink.
    __m256i s[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256()};
    for (int j = 0; j < 4; ++j) {
      const __m256i at = _mm256_add_epi32(cell, offset[j]);
      const __m256i cm = _mm256_i32gather_epi32(gridCm, at, 2);
      const __m256i yk = _mm256_i32gather_epi32(gridYk, at, 2);
      s[0] = _mm256_add_epi32(s[0], _mm256_mullo_epi32(weight[j], _mm256_and_si256(cm, lowHalf)));
      s[1] = _mm256_add_epi32(s[1], _mm256_mullo_epi32(weight[j], _mm256_srli_epi32(cm, 16)));
      s[2] = _mm256_add_epi32(s[2], _mm256_mullo_epi32(weight[j], _mm256_and_si256(yk, lowHalf)));
      s[3] = _mm256_add_epi32(s[3], _mm256_mullo_epi32(weight[j], _mm256_srli_epi32(yk, 16)));
    }
    __m256i v[4];
    for (int k = 0; k < 4; ++k) v[k] = DivideExact(s[k], magic);
    // Equal channels other than black and paper white.
    const __m256i extreme = _mm256_or_si256(_mm256_cmpeq_epi32(r, _mm256_setzero_si256()),
                                            _mm256_cmpeq_epi32(r, node256));
    const __m256i neutral = _mm256_andnot_si256(
        extreme, _mm256_and_si256(neutralOn, _mm256_and_si256(_mm256_cmpeq_epi32(r, g), _mm256_cmpeq_epi32(g, b))));
    v[INK_MAGENTA] = Select(neutral, v[INK_CYAN], v[INK_MAGENTA]);
    v[INK_YELLOW] = Select(neutral, v[INK_CYAN], v[INK_YELLOW]);
    v[INK_BLACK] = Select(neutral, _mm256_max_epi32(v[INK_BLACK], v[INK_CYAN]), v[INK_BLACK]);

    __m256i a[4];
    if constexpr (kFinish == RowFinish::kBlackOnly) {
      a[0] = a[1] = a[2] = _mm256_setzero_si256();
      a[3] = _mm256_i32gather_epi32(c.greyInk, _mm256_and_si256(v[INK_BLACK], _mm256_set1_epi32(0xFF)), 4);
    } else if constexpr (kFinish == RowFinish::kLimitSeparate) {
      const __m256i brightest = _mm256_min_epi32(_mm256_max_epi32(r, _mm256_max_epi32(g, b)), _mm256_set1_epi32(255));
      for (int pair = 0; pair < 2; ++pair) {
        const __m256i darkness = _mm256_i32gather_epi32(c.darknessPairs[pair], brightest, 4);
        const __m256i d[2] = {_mm256_srai_epi32(_mm256_slli_epi32(darkness, 16), 16), _mm256_srai_epi32(darkness, 16)};
        for (int half = 0; half < 2; ++half) {
          const int k = 2 * pair + half;
          __m256i sum = _mm256_add_epi32(v[k], d[half]);
          sum = _mm256_srai_epi32(_mm256_slli_epi32(sum, 16), 16);  // as a 16-bit number
          sum = _mm256_min_epi32(_mm256_max_epi32(sum, _mm256_setzero_si256()), _mm256_set1_epi32(1023));
          a[k] = _mm256_i32gather_epi32(c.ink[k], sum, 4);
        }
      }
      const __m256i total = _mm256_and_si256(
          _mm256_add_epi32(_mm256_add_epi32(a[0], a[1]), _mm256_add_epi32(a[2], a[3])), lowHalf);
      const Scale sc = LimitScale(total, a[3], limit);
      for (int k = 0; k < 3; ++k) a[k] = _mm256_srli_epi32(_mm256_mullo_epi32(a[k], sc.scale), 8);
      a[3] = Select(sc.cleared, limit, a[3]);
    } else {
      for (int k = 0; k < 4; ++k)
        a[k] = _mm256_i32gather_epi32(c.ink[k], _mm256_min_epu32(v[k], _mm256_set1_epi32(1023)), 4);
      const __m256i black = a[3];
      __m256i excess[3];
      for (int k = 0; k < 3; ++k) excess[k] = _mm256_sub_epi32(_mm256_max_epi32(a[k], black), black);
      const __m256i total = _mm256_and_si256(
          _mm256_add_epi32(_mm256_add_epi32(excess[0], excess[1]), _mm256_add_epi32(excess[2], black)), lowHalf);
      const Scale sc = LimitScale(total, black, limit);
      for (int k = 0; k < 3; ++k)
        a[k] = _mm256_andnot_si256(
            sc.cleared, _mm256_add_epi32(black, _mm256_srli_epi32(_mm256_mullo_epi32(excess[k], sc.scale), 8)));
      a[3] = Select(sc.cleared, limit, black);
    }
    StoreInks(a, out + i);
  }
  if (i < pixels) PortableRowFunction(kFinish, true)(c, rgb + 3 * i, pixels - i, out + i);
}

// Grey jobs: the grey level (x / 100 as (x x 5243) >> 19, exact for
// x <= 25500) and the prepared record of that level, four records a gather.
KX_AVX2 void ConvertGreyRowAvx2(const RowConversion& c, const uint8_t* rgb, uint32_t pixels, InkValues* out) {
  const long long* records = reinterpret_cast<const long long*>(c.grey);
  static_assert(sizeof(InkValues) == 8);
  uint32_t i = 0;
  for (; i + kLanes <= pixels; i += kLanes) {
    const Channels in = LoadPixels(rgb + 3 * i);
    const __m256i weighted = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(in.r, _mm256_set1_epi32(30)), _mm256_mullo_epi32(in.g, _mm256_set1_epi32(59))),
        _mm256_mullo_epi32(in.b, _mm256_set1_epi32(11)));
    const __m256i level = _mm256_srli_epi32(_mm256_mullo_epi32(weighted, _mm256_set1_epi32(5243)), 19);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_i32gather_epi64(records, _mm256_castsi256_si128(level), 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 4),
                        _mm256_i32gather_epi64(records, _mm256_extracti128_si256(level, 1), 8));
  }
  if (i < pixels) PortableRowFunction(RowFinish::kLimitSeparate, false)(c, rgb + 3 * i, pixels - i, out + i);
}

constexpr bool GreyDivisionIsExact() {
  for (int x = 0; x <= 25500; ++x)
    if ((x * 5243) >> 19 != x / 100) return false;
  return true;
}
static_assert(GreyDivisionIsExact());

}  // namespace

ConvertRowFn Avx2RowFunction(RowFinish finish, bool colour) {
  if (!colour) return ConvertGreyRowAvx2;
  switch (finish) {
    case RowFinish::kLimitSeparate: return ConvertColourRowAvx2<RowFinish::kLimitSeparate>;
    case RowFinish::kLimitShared: return ConvertColourRowAvx2<RowFinish::kLimitShared>;
    case RowFinish::kBlackOnly: return ConvertColourRowAvx2<RowFinish::kBlackOnly>;
  }
  return nullptr;
}

#else

ConvertRowFn Avx2RowFunction(RowFinish, bool) { return nullptr; }

#endif
