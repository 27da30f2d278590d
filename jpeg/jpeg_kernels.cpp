// The portable kernels: colour conversion and the integer DCT with
// quantisation, written the plain way. The vector kernels must reproduce
// them value for value.
#include "jpeg/jpeg_kernels.h"

#include "jpeg/jpeg_tables.h"

namespace {

// Fixed-point rounding: (v + 1/2) >> 16, rounding half up.
constexpr int32_t Rnd(int32_t v) { return (v + 32768) >> 16; }

constexpr uint8_t Clamp255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Converts the pixels at `in`; with kWriteBack the converted pixels are
// stored at `out` (which may be `in`).
template <bool kFull, bool kWriteBack>
void ConvertRows(const uint8_t* in, uint8_t* out, uint32_t width, uint8_t* luma, uint8_t* cb,
                 uint8_t* cr, uint32_t chromaStep) {
  for (uint32_t i = 0; i < width; ++i) {
    const uint8_t* p = in + 3 * i;
    int32_t r = p[0], g = p[1], b = p[2];
    uint8_t y = static_cast<uint8_t>(Rnd(19595 * r + 38470 * g + 7471 * b));
    uint8_t u = 128, v = 128;
    if (kFull) {
      u = Clamp255(128 + Rnd(-11058 * r - 21710 * g + 32768 * b));
      v = Clamp255(128 + Rnd(32768 * r - 27439 * g - 5329 * b));
    }
    if (kWriteBack) {
      out[3 * i] = y;
      out[3 * i + 1] = u;
      out[3 * i + 2] = v;
    }
    luma[i] = y;
    if (cb != nullptr && i % chromaStep == 0) {
      cb[i / chromaStep] = u;
      cr[i / chromaStep] = v;
    }
  }
}

template <bool kFull>
void ConvertRowPortable(uint8_t* pixels, uint32_t width, uint8_t* luma, uint8_t* cb, uint8_t* cr,
                        uint32_t chromaStep) {
  ConvertRows<kFull, true>(pixels, pixels, width, luma, cb, cr, chromaStep);
}

template <bool kFull>
void ConvertRowFromPortable(const uint8_t* pixels, uint32_t width, uint8_t* luma, uint8_t* cb,
                            uint8_t* cr, uint32_t chromaStep) {
  ConvertRows<kFull, false>(pixels, nullptr, width, luma, cb, cr, chromaStep);
}

uint64_t TransformPortable(const uint8_t* samples, ptrdiff_t stride, const JpegQuantRecip* quant,
                           int16_t* out) {
  int32_t rows[64];
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) rows[r * 8 + c] = samples[r * stride + c] - 128;
  }
  // Each pass transforms the eight rows and stores the results transposed,
  // so after two passes the coefficients are back in row order.
  int32_t transposed[64];
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < 8; ++r) {
      FdctPass(rows + r * 8);
      for (int c = 0; c < 8; ++c) transposed[c * 8 + r] = rows[r * 8 + c];
    }
    for (int i = 0; i < 64; ++i) rows[i] = transposed[i];
  }
  // Quantisation truncates toward zero.
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    out[i] = static_cast<int16_t>((rows[i] >> 2) / quant->divisor[i]);
    mask |= static_cast<uint64_t>(out[i] != 0) << i;
  }
  return mask;
}

void MirrorRowPortable(uint8_t* out, const uint8_t* in, uint32_t width) {
  const uint8_t* pixel = in + size_t{width} * 3;
  for (uint32_t i = 0; i < width; ++i) {
    pixel -= 3;
    out[0] = pixel[0];
    out[1] = pixel[1];
    out[2] = pixel[2];
    out += 3;
  }
}

constexpr JpegKernels kPortable = {ConvertRowPortable<true>,     ConvertRowPortable<false>,
                                   TransformPortable,            MirrorRowPortable,
                                   ConvertRowFromPortable<true>, ConvertRowFromPortable<false>};

}  // namespace

void FdctPass(int32_t* x) {
  int32_t s07 = x[0] + x[7], d07 = x[0] - x[7];
  int32_t s16 = x[1] + x[6], d16 = x[1] - x[6];
  int32_t s25 = x[2] + x[5], d25 = x[2] - x[5];
  int32_t s34 = x[3] + x[4], d34 = x[3] - x[4];
  int32_t p = Rnd((d16 - d25) * 46341);
  int32_t q = Rnd((d16 + d25) * 46341);
  x[0] = Rnd((s07 + s16 + s25 + s34) * 46341);
  x[4] = Rnd((s07 + s34 - s16 - s25) * 46341);
  x[2] = Rnd((s07 - s34) * 60547 + (s16 - s25) * 25080);
  x[6] = Rnd((s07 - s34) * 25080 - (s16 - s25) * 60547);
  x[1] = Rnd((d07 + q) * 64277 + (d34 + p) * 12785);
  x[7] = Rnd((d07 + q) * 12785 - (d34 + p) * 64277);
  x[5] = Rnd((d34 - p) * 54491 + (d07 - q) * 36410);
  x[3] = Rnd((d07 - q) * 54491 - (d34 - p) * 36410);
}

void BuildQuantRecip(const uint8_t* zigzagDivisors, JpegQuantRecip* out) {
  for (int k = 0; k < 64; ++k) {
    int32_t d = zigzagDivisors[k] == 0 ? 1 : zigzagDivisors[k];
    // With s = 15 + ceil(log2 d) and m = ceil(2^s / d), m < 2^16 and
    // (x m) >> s == x / d for every 0 <= x < 2^15; x m stays below 2^31.
    int32_t log2 = 0;
    while ((1 << log2) < d) ++log2;
    int32_t shift = 15 + log2;
    int32_t n = kZigzag[k];
    out->divisor[n] = d;
    out->shift[n] = shift;
    out->multiplier[n] = static_cast<int32_t>(((int64_t{1} << shift) + d - 1) / d);
  }
}

const JpegKernels& PortableJpegKernels() { return kPortable; }

const JpegKernels& ChooseJpegKernels(bool portableOnly) {
  const JpegKernels* vector = VectorJpegKernels();
  return (!portableOnly && vector != nullptr) ? *vector : kPortable;
}
