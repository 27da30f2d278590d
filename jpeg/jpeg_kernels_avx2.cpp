// The vector kernels for x86-64 processors with AVX2. They perform the same
// integer operations as the portable kernels on eight values at a time, so
// every converted sample and every quantised coefficient is identical.
#include "jpeg/jpeg_kernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <array>
#include <cstring>

#define KX_AVX2 __attribute__((target("avx2")))
// The block loops are short and fixed; unrolled, their vectors stay in
// registers.
#define KX_UNROLL _Pragma("GCC unroll 8")

namespace {

// ---- colour conversion ------------------------------------------------------

// Converts 8 pixels (24 bytes) at `p`, in place with kWriteBack; reads 4
// bytes beyond them. Returns the 16 bytes Y0..Y7, then Cb and Cr of the
// even pixels (Cb0 Cb2 Cb4 Cb6 Cr0 Cr2 Cr4 Cr6).
template <bool kFull, bool kWriteBack>
KX_AVX2 inline __m128i ConvertEight(const uint8_t* p, uint8_t* out) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
  const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  // Per 128-bit lane, four pixels: (R, G) and (B, G) as 16-bit pairs.
  const __m256i rgMask = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,
                                          0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m256i bgMask = _mm256_setr_epi8(2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1,
                                          2, -1, 1, -1, 5, -1, 4, -1, 8, -1, 7, -1, 11, -1, 10, -1);
  const __m256i rg = _mm256_shuffle_epi8(v, rgMask);
  const __m256i bg = _mm256_shuffle_epi8(v, bgMask);
  const __m256i half = _mm256_set1_epi32(32768);
  // 38470 G is split as 22086 G + 16384 G so that every factor fits 16 bits.
  __m256i y = _mm256_add_epi32(_mm256_madd_epi16(rg, _mm256_set1_epi32(19595 | (22086 << 16))),
                               _mm256_madd_epi16(bg, _mm256_set1_epi32(7471 | (16384 << 16))));
  y = _mm256_srai_epi32(_mm256_add_epi32(y, half), 16);
  __m256i cb, cr;
  if (kFull) {
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i r15 = _mm256_slli_epi32(_mm256_and_si256(rg, low16), 15);
    const __m256i b15 = _mm256_slli_epi32(_mm256_and_si256(bg, low16), 15);
    cb = _mm256_add_epi32(
        _mm256_madd_epi16(rg, _mm256_set1_epi32(static_cast<int32_t>((-11058 & 0xFFFF) |
                                                                     (-21710 * 65536)))),
        b15);
    cr = _mm256_add_epi32(
        _mm256_madd_epi16(bg, _mm256_set1_epi32(static_cast<int32_t>((-5329 & 0xFFFF) |
                                                                     (-27439 * 65536)))),
        r15);
    const __m256i bias = _mm256_set1_epi32(128);
    cb = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(cb, half), 16), bias);
    cr = _mm256_add_epi32(_mm256_srai_epi32(_mm256_add_epi32(cr, half), 16), bias);
  } else {
    cb = _mm256_set1_epi32(128);
    cr = cb;
  }
  // Per lane: Y0..3 Cb0..3 Cr0..3 Cr0..3, limited to 0..255.
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(y, cb), _mm256_packs_epi32(cr, cr));
  if (kWriteBack) {
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1,
                                                0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, interleave),
                                                       _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
  }
  const __m256i planar = _mm256_shuffle_epi8(
      bytes, _mm256_setr_epi8(0, 1, 2, 3, -1, -1, -1, -1, 4, 6, -1, -1, 8, 10, -1, -1,  //
                              -1, -1, -1, -1, 0, 1, 2, 3, -1, -1, 4, 6, -1, -1, 8, 10));
  return _mm_or_si128(_mm256_castsi256_si128(planar), _mm256_extracti128_si256(planar, 1));
}

// Converts the row at `pixels`, in place with kWriteBack.
template <bool kFull, bool kWriteBack>
KX_AVX2 void ConvertRows(const uint8_t* pixels, uint32_t width, uint8_t* luma, uint8_t* cb,
                         uint8_t* cr, uint32_t chromaStep) {
  uint32_t i = 0;
  const bool evenChroma = cb != nullptr && chromaStep == 2;
  if (cb == nullptr || evenChroma) {
    // Ten pixels must remain: a group of eight reads 4 bytes past its end.
    for (; i + 10 <= width; i += 8) {
      const __m128i planar =
          ConvertEight<kFull, kWriteBack>(pixels + 3 * i, const_cast<uint8_t*>(pixels) + 3 * i);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(luma + i), planar);
      if (evenChroma) {
        const uint32_t words[2] = {static_cast<uint32_t>(_mm_extract_epi32(planar, 2)),
                                   static_cast<uint32_t>(_mm_extract_epi32(planar, 3))};
        std::memcpy(cb + i / 2, &words[0], 4);
        std::memcpy(cr + i / 2, &words[1], 4);
      }
    }
  }
  // The rest (and rows whose chrominance is kept at every pixel) the
  // portable way; i is even here, so the chroma positions line up.
  const JpegKernels& portable = PortableJpegKernels();
  uint8_t* tailCb = cb == nullptr ? nullptr : cb + i / chromaStep;
  uint8_t* tailCr = cr == nullptr ? nullptr : cr + i / chromaStep;
  if (kWriteBack) {
    JpegConvertFn tail = kFull ? portable.convertFull : portable.convertLuminance;
    tail(const_cast<uint8_t*>(pixels) + 3 * i, width - i, luma + i, tailCb, tailCr, chromaStep);
  } else {
    JpegConvertFromFn tail = kFull ? portable.convertFullFrom : portable.convertLuminanceFrom;
    tail(pixels + 3 * i, width - i, luma + i, tailCb, tailCr, chromaStep);
  }
}

template <bool kFull>
KX_AVX2 void ConvertRowAvx2(uint8_t* pixels, uint32_t width, uint8_t* luma, uint8_t* cb,
                            uint8_t* cr, uint32_t chromaStep) {
  ConvertRows<kFull, true>(pixels, width, luma, cb, cr, chromaStep);
}

template <bool kFull>
KX_AVX2 void ConvertRowFromAvx2(const uint8_t* pixels, uint32_t width, uint8_t* luma, uint8_t* cb,
                                uint8_t* cr, uint32_t chromaStep) {
  ConvertRows<kFull, false>(pixels, width, luma, cb, cr, chromaStep);
}

// ---- transform and quantisation ---------------------------------------------

KX_AVX2 inline void Transpose8x16(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

KX_AVX2 inline __m256i Rnd(__m256i v) {
  return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(32768)), 16);
}

KX_AVX2 inline __m256i Mul(__m256i v, int32_t c) {
  return _mm256_mullo_epi32(v, _mm256_set1_epi32(c));
}

// FdctPass on eight independent sets of inputs, one per 32-bit lane.
KX_AVX2 inline void FdctPassAvx2(__m256i* x) {
  const __m256i s07 = _mm256_add_epi32(x[0], x[7]), d07 = _mm256_sub_epi32(x[0], x[7]);
  const __m256i s16 = _mm256_add_epi32(x[1], x[6]), d16 = _mm256_sub_epi32(x[1], x[6]);
  const __m256i s25 = _mm256_add_epi32(x[2], x[5]), d25 = _mm256_sub_epi32(x[2], x[5]);
  const __m256i s34 = _mm256_add_epi32(x[3], x[4]), d34 = _mm256_sub_epi32(x[3], x[4]);
  const __m256i p = Rnd(Mul(_mm256_sub_epi32(d16, d25), 46341));
  const __m256i q = Rnd(Mul(_mm256_add_epi32(d16, d25), 46341));
  const __m256i e0 = _mm256_add_epi32(s07, s34), e1 = _mm256_add_epi32(s16, s25);
  const __m256i f0 = _mm256_sub_epi32(s07, s34), f1 = _mm256_sub_epi32(s16, s25);
  x[0] = Rnd(Mul(_mm256_add_epi32(e0, e1), 46341));
  x[4] = Rnd(Mul(_mm256_sub_epi32(e0, e1), 46341));
  x[2] = Rnd(_mm256_add_epi32(Mul(f0, 60547), Mul(f1, 25080)));
  x[6] = Rnd(_mm256_sub_epi32(Mul(f0, 25080), Mul(f1, 60547)));
  const __m256i g0 = _mm256_add_epi32(d07, q), g1 = _mm256_add_epi32(d34, p);
  const __m256i h0 = _mm256_sub_epi32(d34, p), h1 = _mm256_sub_epi32(d07, q);
  x[1] = Rnd(_mm256_add_epi32(Mul(g0, 64277), Mul(g1, 12785)));
  x[7] = Rnd(_mm256_sub_epi32(Mul(g0, 12785), Mul(g1, 64277)));
  x[5] = Rnd(_mm256_add_epi32(Mul(h0, 54491), Mul(h1, 36410)));
  x[3] = Rnd(_mm256_sub_epi32(Mul(h1, 54491), Mul(h0, 36410)));
}

KX_AVX2 uint64_t TransformAvx2(const uint8_t* samples, ptrdiff_t stride,
                               const JpegQuantRecip* quant, int16_t* out) {
  // Rows of samples less 128, transposed: r[c] holds column c.
  __m128i r[8];
  const __m128i center = _mm_set1_epi16(128);
  KX_UNROLL
  for (int i = 0; i < 8; ++i) {
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + i * stride));
    r[i] = _mm_sub_epi16(_mm_cvtepu8_epi16(row), center);
  }
  Transpose8x16(r);
  // First pass: lane i of x[k] is output k of row i, that is row k of the
  // transposed result. Those values stay far inside 16 bits.
  __m256i x[8];
  KX_UNROLL
  for (int i = 0; i < 8; ++i) x[i] = _mm256_cvtepi16_epi32(r[i]);
  FdctPassAvx2(x);
  KX_UNROLL
  for (int i = 0; i < 8; ++i) {
    r[i] = _mm_packs_epi32(_mm256_castsi256_si128(x[i]), _mm256_extracti128_si256(x[i], 1));
  }
  Transpose8x16(r);
  KX_UNROLL
  for (int i = 0; i < 8; ++i) x[i] = _mm256_cvtepi16_epi32(r[i]);
  FdctPassAvx2(x);
  // x[m] is row m of the coefficients: shift right by 2, then divide
  // truncating toward zero, as the portable code does.
  __m256i rows[4];  // two rows of 16-bit coefficients each
  KX_UNROLL
  for (int m = 0; m < 8; m += 2) {
    __m256i q[2];
    KX_UNROLL
    for (int j = 0; j < 2; ++j) {
      const __m256i c = _mm256_srai_epi32(x[m + j], 2);
      const __m256i mul =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(quant->multiplier + 8 * (m + j)));
      const __m256i sh =
          _mm256_load_si256(reinterpret_cast<const __m256i*>(quant->shift + 8 * (m + j)));
      const __m256i a = _mm256_srlv_epi32(_mm256_mullo_epi32(_mm256_abs_epi32(c), mul), sh);
      q[j] = _mm256_sign_epi32(a, c);
    }
    rows[m / 2] = _mm256_permute4x64_epi64(_mm256_packs_epi32(q[0], q[1]), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * m), rows[m / 2]);
  }
  // One byte per coefficient, 0xFF where it is zero, in natural order.
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_permute4x64_epi64(
      _mm256_packs_epi16(_mm256_cmpeq_epi16(rows[0], zero), _mm256_cmpeq_epi16(rows[1], zero)),
      0xD8);
  const __m256i high = _mm256_permute4x64_epi64(
      _mm256_packs_epi16(_mm256_cmpeq_epi16(rows[2], zero), _mm256_cmpeq_epi16(rows[3], zero)),
      0xD8);
  const uint64_t zeros = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                         (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(high))) << 32);
  return ~zeros;
}

// ---- mirrored rows ----------------------------------------------------------

// Sixteen pixels (48 bytes, three 16-byte chunks) reversed: byte j of output
// chunk c comes from byte 45 - 3 ((16 c + j) / 3) + (16 c + j) % 3 of the
// input. kMirrorMasks[c][s] picks the bytes of output chunk c that lie in
// input chunk s (0x80 elsewhere).
constexpr auto kMirrorMasks = [] {
  std::array<std::array<std::array<uint8_t, 16>, 3>, 3> masks{};
  for (int c = 0; c < 3; ++c) {
    for (int s = 0; s < 3; ++s) {
      for (int j = 0; j < 16; ++j) {
        const int out = 16 * c + j;
        const int in = 45 - 3 * (out / 3) + out % 3;
        masks[c][s][j] = static_cast<uint8_t>(in / 16 == s ? in % 16 : 0x80);
      }
    }
  }
  return masks;
}();

KX_AVX2 inline __m128i Pick(__m128i chunk, int c, int s) {
  return _mm_shuffle_epi8(
      chunk, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMirrorMasks[c][s].data())));
}

KX_AVX2 void MirrorRowAvx2(uint8_t* out, const uint8_t* in, uint32_t width) {
  uint32_t i = 0;
  for (; i + 16 <= width; i += 16) {
    const uint8_t* src = in + size_t{width - i - 16} * 3;
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    uint8_t* dst = out + size_t{i} * 3;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(Pick(c1, 0, 1), Pick(c2, 0, 2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16),
                     _mm_or_si128(_mm_or_si128(Pick(c0, 1, 0), Pick(c1, 1, 1)), Pick(c2, 1, 2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_or_si128(Pick(c0, 2, 0), Pick(c1, 2, 1)));
  }
  // The first width - i pixels of the input make the last ones of the row.
  PortableJpegKernels().mirrorRow(out + size_t{i} * 3, in, width - i);
}

constexpr JpegKernels kAvx2 = {ConvertRowAvx2<true>,     ConvertRowAvx2<false>,
                               TransformAvx2,            MirrorRowAvx2,
                               ConvertRowFromAvx2<true>, ConvertRowFromAvx2<false>};

}  // namespace

const JpegKernels* VectorJpegKernels() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported ? &kAvx2 : nullptr;
}

#else

const JpegKernels* VectorJpegKernels() { return nullptr; }

#endif
