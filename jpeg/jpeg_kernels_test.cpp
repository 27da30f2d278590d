/*
 * Checks the portable kernels against independent references, then the vector kernels against the
 * portable ones. The references are a floating-point DCT, ordinary integer division, worked pixel
 * values and a plain index formula. The vector transform and conversion are compared only with
 * portable results, so a mistake common to both sets can show only in the portable tests.
 * Pseudo-random inputs start from fixed seeds, so a failure repeats on the next run.
 */
#include "jpeg/jpeg_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "jpeg/jpeg_tables.h"

namespace {

uint32_t Next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  // The low bits of a generator modulo 2^32 have short periods (the lowest merely alternates), so
  // eight are dropped; results lie below 2^24.
  return *state >> 8;
}

// The two-dimensional DCT from its definition, in floating point:
// F(u, v) = 1/4 C(u) C(v) sum f(x, y) cos((2x + 1) u pi / 16) cos((2y + 1) v pi / 16).
void SlowDct(const uint8_t* samples, double* out) {
  static const auto basis = [] {
    std::vector<double> b(64);
    const double pi = std::acos(-1.0);
    for (int u = 0; u < 8; ++u) {
      for (int x = 0; x < 8; ++x) b[u * 8 + x] = std::cos((2 * x + 1) * u * pi / 16);
    }
    return b;
  }();
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      double sum = 0.0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          sum += (samples[y * 8 + x] - 128.0) * basis[u * 8 + x] * basis[v * 8 + y];
        }
      }
      const double cu = u == 0 ? std::sqrt(0.5) : 1.0, cv = v == 0 ? std::sqrt(0.5) : 1.0;
      // Row v, column u is the natural order the kernels write, so results compare index by index.
      out[v * 8 + u] = 0.25 * cu * cv * sum;
    }
  }
}

// The flat blocks of 0 and 255 reach the extremes of the first coefficient, exactly -1024 and
// 1016. The seed is set anew on each call, so all callers get the same list.
std::vector<std::vector<uint8_t>> TestBlocks() {
  std::vector<std::vector<uint8_t>> blocks;
  blocks.emplace_back(64, 0);
  blocks.emplace_back(64, 255);
  blocks.emplace_back(64, 128);
  std::vector<uint8_t> checker(64), ramp(64), stripes(64);
  for (int i = 0; i < 64; ++i) {
    checker[i] = ((i / 8 + i % 8) % 2) != 0 ? 255 : 0;
    ramp[i] = static_cast<uint8_t>(i * 4);
    stripes[i] = (i % 8) < 4 ? 0 : 255;
  }
  blocks.push_back(checker);
  blocks.push_back(ramp);
  blocks.push_back(stripes);
  uint32_t state = 99;
  for (int n = 0; n < 20000; ++n) {
    std::vector<uint8_t> block(64);
    // One block in four may span the full range; the others keep to a narrow band. The spread is
    // at least 1, so the remainder taken below never divides by zero.
    const int spread = n % 4 == 0 ? 256 : 1 + static_cast<int>(Next(&state) % 64);
    const int base = static_cast<int>(Next(&state) % 256);
    for (uint8_t& s : block) {
      const int v = base + static_cast<int>(Next(&state) % spread) - spread / 2;
      // Limiting gives saturated areas: base 250 with spread 64 can reach 250 + 63 - 32 = 281,
      // stored as 255.
      s = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    blocks.push_back(block);
  }
  return blocks;
}

JpegQuantRecip Recip(float quality, bool chrominance) {
  const auto divisors = ScaleQuantTable(chrominance ? kChrominanceQuant : kLuminanceQuant, quality);
  JpegQuantRecip recip;
  BuildQuantRecip(divisors.data(), &recip);
  return recip;
}

// The integer transform (all divisors 1) stays within 2 of the exact DCT
// for every block: the intermediate roundings and the final shift by 2
// (which rounds down) are all it loses.
TEST(JpegKernelsTest, IntegerDctFollowsTheDefinition) {
  const JpegQuantRecip ones = Recip(0.001f, false);
  double worst = 0.0;
  for (const auto& block : TestBlocks()) {
    int16_t coefficients[64];
    PortableJpegKernels().transform(block.data(), 8, &ones, coefficients);
    double exact[64];
    SlowDct(block.data(), exact);
    // Each pass doubles the scale of the exact transform, and the shift by 2 removes the factor 4.
    // For the block of 255s, samples of 127 give 718 after the first pass and 4062 after the
    // second; 4062 >> 2 is 1015 against an exact 1016.
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::fabs(coefficients[i] - exact[i]));
  }
  EXPECT_LE(worst, 2.0);
}

TEST(JpegKernelsTest, QuantisationTruncatesTowardZero) {
  const JpegQuantRecip lum = Recip(0.5f, false);
  std::vector<uint8_t> block(64);
  // A vertical edge gives coefficients of both signs in the first row.
  for (int i = 0; i < 64; ++i) block[i] = (i % 8) < 3 ? 30 : 220;
  // With divisors of 1 the kernel returns the shifted coefficients themselves, the numerators that
  // the second call divides.
  const JpegQuantRecip ones = Recip(0.001f, false);
  int16_t raw[64], quantised[64];
  PortableJpegKernels().transform(block.data(), 8, &ones, raw);
  PortableJpegKernels().transform(block.data(), 8, &lum, quantised);
  bool sawNegative = false;
  for (int i = 0; i < 64; ++i) {
    const int expected = static_cast<int>(std::trunc(static_cast<double>(raw[i]) / lum.divisor[i]));
    EXPECT_EQ(quantised[i], expected) << i;
    // Only a negative value with a remainder tells truncation from rounding down: -7 / 2 must give
    // -3, not -4. The final check makes sure the block supplied one.
    sawNegative = sawNegative || (raw[i] < 0 && raw[i] % lum.divisor[i] != 0);
  }
  EXPECT_TRUE(sawNegative);
}

// The multiply-and-shift division is exact for every divisor and every value
// the transform can produce.
TEST(JpegKernelsTest, ReciprocalDivisionIsExact) {
  for (int d = 1; d <= 255; ++d) {
    uint8_t divisors[64];
    // A uniform table makes the zigzag order irrelevant, so entry 0 can speak for all 64.
    for (uint8_t& v : divisors) v = static_cast<uint8_t>(d);
    JpegQuantRecip recip;
    BuildQuantRecip(divisors, &recip);
    // For d = 3 the shift is 17 and the multiplier 43691, so x = 8 gives 349528 >> 17 = 2.
    // Negative values are not needed: the vector kernel divides magnitudes and restores the sign.
    for (int32_t x = 0; x < 32768; ++x) {
      ASSERT_EQ(DivideByRecip(x, recip.multiplier[0], recip.shift[0]), x / d) << x << " / " << d;
    }
  }
}

TEST(JpegKernelsTest, VectorTransformGivesTheSameCoefficients) {
  const JpegKernels* vector = VectorJpegKernels();
  if (vector == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  const JpegQuantRecip tables[] = {Recip(0.5f, false), Recip(0.5f, true), Recip(0.001f, false),
                                   Recip(300.0f, true)};
  for (const JpegQuantRecip& table : tables) {
    for (const auto& block : TestBlocks()) {
      // The samples sit in a wider plane, as they do in the encoder.
      std::vector<uint8_t> plane(8 * 24, 77);
      // The block starts at column 5 of rows 24 bytes apart, so a kernel that misused the stride
      // would read the surrounding 77s.
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) plane[r * 24 + 5 + c] = block[r * 8 + c];
      }
      int16_t expected[64], actual[64];
      const uint64_t expectedMask = PortableJpegKernels().transform(plane.data() + 5, 24, &table, expected);
      const uint64_t actualMask = vector->transform(plane.data() + 5, 24, &table, actual);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(actual[i], expected[i]) << i;
        ASSERT_EQ((expectedMask >> i) & 1, expected[i] != 0 ? 1u : 0u) << i;
      }
      ASSERT_EQ(actualMask, expectedMask);
    }
  }
}

// One pixel and its expected conversion. For 255, 0, 0: Y = 5029493 >> 16 = 76, Cb = 128 - 43 =
// 85, and Cr = 128 + 128 = 256, limited to 255.
struct ConvertCase {
  uint8_t r, g, b;
  uint8_t y, cb, cr;
};

TEST(JpegKernelsTest, ConversionFollowsTheFixedPointFormulas) {
  // Y = rnd(19595 R + 38470 G + 7471 B); Cb = 128 + rnd(-11058 R - 21710 G +
  // 32768 B); Cr = 128 + rnd(32768 R - 27439 G - 5329 B); limited to 0..255.
  const ConvertCase cases[] = {
      {255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128},     {255, 0, 0, 76, 85, 255},
      {0, 255, 0, 150, 44, 21},       {0, 0, 255, 29, 255, 107},  {128, 128, 128, 128, 128, 128},
      {10, 200, 90, 131, 105, 42},
  };
  for (const ConvertCase& c : cases) {
    uint8_t pixel[3] = {c.r, c.g, c.b};
    uint8_t y, cb, cr;
    PortableJpegKernels().convertFull(pixel, 1, &y, &cb, &cr, 2);
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{c.y, c.cb, c.cr}))
        << int(c.r) << " " << int(c.g) << " " << int(c.b);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(cb, c.cb);
    EXPECT_EQ(cr, c.cr);
    uint8_t grey[3] = {c.r, c.g, c.b};
    PortableJpegKernels().convertLuminance(grey, 1, &y, &cb, &cr, 2);
    EXPECT_EQ((std::vector<int>{grey[0], grey[1], grey[2]}), (std::vector<int>{c.y, 128, 128}));
  }
}

TEST(JpegKernelsTest, VectorConversionGivesTheSameSamples) {
  const JpegKernels* vector = VectorJpegKernels();
  if (vector == nullptr) GTEST_SKIP() << "no AVX2 on this processor";
  uint32_t state = 5;
  // The vector loop needs ten remaining pixels: 9 goes wholly to the portable tail, 10 makes one
  // group of eight, 17 still one, and 18 two.
  for (uint32_t width : {1u, 2u, 7u, 9u, 10u, 11u, 17u, 18u, 33u, 100u, 4760u}) {
    std::vector<uint8_t> rgb(width * 3);
    for (uint8_t& v : rgb) v = static_cast<uint8_t>(Next(&state));
    for (bool full : {true, false}) {
      for (uint32_t step : {1u, 2u}) {
        for (bool chroma : {true, false}) {
          SCOPED_TRACE(testing::Message() << width << " full " << full << " step " << step
                                          << " chroma " << chroma);
          std::vector<uint8_t> pixels[2] = {rgb, rgb};
          std::vector<uint8_t> luma[2], cb[2], cr[2];
          const JpegKernels* sets[2] = {&PortableJpegKernels(), vector};
          for (int k = 0; k < 2; ++k) {
            // Equal fill lets whole buffers be compared: a step of 2 writes only the first (width
            // + 1) / 2 chroma entries, and null chroma writes none.
            luma[k].assign(width, 1);
            cb[k].assign(width, 1);
            cr[k].assign(width, 1);
            const JpegConvertFn convert = full ? sets[k]->convertFull : sets[k]->convertLuminance;
            convert(pixels[k].data(), width, luma[k].data(), chroma ? cb[k].data() : nullptr,
                    chroma ? cr[k].data() : nullptr, step);
          }
          ASSERT_EQ(pixels[0], pixels[1]);
          ASSERT_EQ(luma[0], luma[1]);
          ASSERT_EQ(cb[0], cb[1]);
          ASSERT_EQ(cr[0], cr[1]);
          // Converting from the pixels gives the same planes and leaves the
          // pixels as they are.
          for (int k = 0; k < 2; ++k) {
            const std::vector<uint8_t> source = rgb;
            std::vector<uint8_t> fromLuma(width, 1), fromCb(width, 1), fromCr(width, 1);
            const JpegConvertFromFn convert =
                full ? sets[k]->convertFullFrom : sets[k]->convertLuminanceFrom;
            convert(source.data(), width, fromLuma.data(), chroma ? fromCb.data() : nullptr,
                    chroma ? fromCr.data() : nullptr, step);
            ASSERT_EQ(source, rgb);
            ASSERT_EQ(fromLuma, luma[0]);
            ASSERT_EQ(fromCb, cb[0]);
            ASSERT_EQ(fromCr, cr[0]);
          }
        }
      }
    }
  }
}

TEST(JpegKernelsTest, MirroredRowsReverseThePixelOrder) {
  uint32_t state = 17;
  // The vector kernel takes sixteen pixels at a time. At 16 the tail is empty; at 17 input pixels
  // 1 to 16 fill the first sixteen outputs and pixel 0 goes last.
  for (uint32_t width : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 4760u}) {
    SCOPED_TRACE(width);
    std::vector<uint8_t> in(width * 3);
    for (uint8_t& v : in) v = static_cast<uint8_t>(Next(&state));
    std::vector<uint8_t> expected(width * 3);
    for (uint32_t i = 0; i < width; ++i) {
      for (int c = 0; c < 3; ++c) expected[i * 3 + c] = in[(width - 1 - i) * 3 + c];
    }
    std::vector<uint8_t> out(width * 3, 0);
    PortableJpegKernels().mirrorRow(out.data(), in.data(), width);
    EXPECT_EQ(out, expected);
    if (const JpegKernels* vector = VectorJpegKernels()) {
      // Without clearing, the portable result would remain in the buffer and hide bytes the vector
      // kernel failed to write.
      std::fill(out.begin(), out.end(), 0);
      vector->mirrorRow(out.data(), in.data(), width);
      EXPECT_EQ(out, expected);
    }
  }
}

}  // namespace
