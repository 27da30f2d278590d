#pragma once
// The per-pixel and per-block work of the encoder: colour conversion of a
// row and the transform and quantisation of one 8 x 8 block. There is a
// portable implementation of each and, on x86-64 processors with AVX2, a
// vector implementation that gives exactly the same values. The set is
// chosen once per encoder, from its configuration.
#include <cstddef>
#include <cstdint>

// Converts `width` pixels of R, G, B in place to Y, Cb, Cr and copies the
// luminance into `luma`. When `cb` and `cr` are not null it also stores the
// chrominance of every `chromaStep`-th pixel (the first one included) there.
using JpegConvertFn = void (*)(uint8_t* pixels, uint32_t width, uint8_t* luma, uint8_t* cb,
                               uint8_t* cr, uint32_t chromaStep);

// The same conversion leaving the pixels as they are: only the planes are
// written.
using JpegConvertFromFn = void (*)(const uint8_t* pixels, uint32_t width, uint8_t* luma,
                                   uint8_t* cb, uint8_t* cr, uint32_t chromaStep);

// Divisors of one quantisation table in natural order, with the
// multiply-and-shift form that divides an integer below 2^15 exactly.
struct JpegQuantRecip {
  alignas(32) int32_t multiplier[64];
  alignas(32) int32_t shift[64];
  alignas(32) int32_t divisor[64];
};

// Transforms the 8 x 8 samples at `samples` (rows `stride` bytes apart) and
// quantises the coefficients; `out` receives them in natural order. Returns
// the mask of the non-zero coefficients (bit n for out[n]).
using JpegTransformFn = uint64_t (*)(const uint8_t* samples, ptrdiff_t stride,
                                     const JpegQuantRecip* quant, int16_t* out);

// Copies `width` pixels of three bytes from `in` to `out` in reverse pixel
// order (the bytes of each pixel keep their order).
using JpegMirrorFn = void (*)(uint8_t* out, const uint8_t* in, uint32_t width);

struct JpegKernels {
  JpegConvertFn convertFull;       // Y, Cb, Cr
  JpegConvertFn convertLuminance;  // Y, with Cb = Cr = 128
  JpegTransformFn transform;
  JpegMirrorFn mirrorRow;
  JpegConvertFromFn convertFullFrom;       // Y, Cb, Cr
  JpegConvertFromFn convertLuminanceFrom;  // Y, with Cb = Cr = 128
};

// Fills the multiply-and-shift form of 64 divisors given in zigzag order.
void BuildQuantRecip(const uint8_t* zigzagDivisors, JpegQuantRecip* out);
// floor(value / divisor) by the multiply-and-shift form, for 0 <= value < 2^15.
inline int32_t DivideByRecip(int32_t value, int32_t multiplier, int32_t shift) {
  return (value * multiplier) >> shift;
}

// The portable set, the vector set (null when the processor lacks AVX2), and
// the set an encoder uses: the vector set when present, unless
// `portableOnly` asks for the portable set (for comparing the two).
const JpegKernels& PortableJpegKernels();
const JpegKernels* VectorJpegKernels();
const JpegKernels& ChooseJpegKernels(bool portableOnly);

// The one-dimensional transform of the integer DCT, in place on x[0..7].
void FdctPass(int32_t* x);
