#include "jpeg/jpeg_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include <jpeglib.h>

namespace {

// Zigzag order walked from its definition: anti-diagonals in turn, upward
// on even ones, downward on odd ones.
std::vector<int> WalkZigzag() {
  std::vector<int> order;
  for (int s = 0; s < 15; ++s) {
    for (int i = 0; i <= s; ++i) {
      const int row = (s % 2 == 0) ? s - i : i;
      const int col = s - row;
      if (row < 8 && col < 8) order.push_back(row * 8 + col);
    }
  }
  return order;
}

TEST(JpegTablesTest, ZigzagOrderWalksTheAntiDiagonals) {
  const std::vector<int> walked = WalkZigzag();
  ASSERT_EQ(walked.size(), 64u);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(kZigzag[k], walked[k]) << k;
}

// libjpeg's typical tables, scaled for quality 75 (50 %), are the encoder's
// tables at quality 0.5; its typical Huffman tables are the encoder's.
class LibjpegDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    cinfo_.err = jpeg_std_error(&err_);
    jpeg_create_compress(&cinfo_);
    cinfo_.in_color_space = JCS_RGB;
    cinfo_.input_components = 3;
    jpeg_set_defaults(&cinfo_);
    jpeg_set_quality(&cinfo_, 75, TRUE);
  }
  void TearDown() override { jpeg_destroy_compress(&cinfo_); }
  jpeg_compress_struct cinfo_{};
  jpeg_error_mgr err_{};
};

TEST_F(LibjpegDefaults, QuantisationTablesAtHalfScale) {
  const auto lum = ScaleQuantTable(kLuminanceQuant, 0.5f);
  const auto chrom = ScaleQuantTable(kChrominanceQuant, 0.5f);
  const std::vector<int> zigzag = WalkZigzag();
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(lum[k], cinfo_.quant_tbl_ptrs[0]->quantval[zigzag[k]]) << k;
    EXPECT_EQ(chrom[k], cinfo_.quant_tbl_ptrs[1]->quantval[zigzag[k]]) << k;
  }
}

template <int kSymbols>
void ExpectSameTable(const HuffmanTableDef<kSymbols>& def, const JHUFF_TBL* table) {
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(def.counts[i], table->bits[i + 1]) << i;
  for (int i = 0; i < kSymbols; ++i) EXPECT_EQ(def.symbols[i], table->huffval[i]) << i;
}

TEST_F(LibjpegDefaults, HuffmanTables) {
  ExpectSameTable(kLuminanceDc, cinfo_.dc_huff_tbl_ptrs[0]);
  ExpectSameTable(kLuminanceAc, cinfo_.ac_huff_tbl_ptrs[0]);
  ExpectSameTable(kChrominanceDc, cinfo_.dc_huff_tbl_ptrs[1]);
  ExpectSameTable(kChrominanceAc, cinfo_.ac_huff_tbl_ptrs[1]);
}

// The codes are canonical: no code is a prefix of another, codes of one
// length are consecutive, and every symbol of the table has one.
template <int kSymbols, int kTableSize>
void ExpectCanonical(const HuffmanTableDef<kSymbols>& def) {
  const auto codes = GenerateHuffmanCodes<kTableSize>(def);
  std::vector<HuffmanCode> listed;
  for (uint8_t symbol : def.symbols) {
    ASSERT_GT(codes[symbol].length, 0);
    listed.push_back(codes[symbol]);
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    for (size_t j = 0; j < listed.size(); ++j) {
      if (i == j || listed[i].length > listed[j].length) continue;
      const int shift = listed[j].length - listed[i].length;
      ASSERT_NE(listed[j].code >> shift, listed[i].code) << i << " is a prefix of " << j;
    }
    if (i > 0 && listed[i].length == listed[i - 1].length) {
      EXPECT_EQ(listed[i].code, listed[i - 1].code + 1);
    }
    // The all-ones code of any length is never used.
    EXPECT_NE(listed[i].code, (1u << listed[i].length) - 1);
  }
}

TEST(JpegTablesTest, HuffmanCodesAreCanonicalAndPrefixFree) {
  ExpectCanonical<12, 12>(kLuminanceDc);
  ExpectCanonical<12, 12>(kChrominanceDc);
  ExpectCanonical<162, 256>(kLuminanceAc);
  ExpectCanonical<162, 256>(kChrominanceAc);
}

struct QualityCase {
  float quality;
  uint8_t first, last;  // divisors for the luminance bases 16 and 99
};

// s = round(q x 65536); divisor = (base x s + 32768) >> 16 within 1..255;
// 255 and above give 255, 0.005 and below give 1, and a scale that is not
// a number keeps the typical values.
TEST(JpegTablesTest, QualityScalesTheDivisors) {
  const QualityCase cases[] = {
      {0.5f, 8, 50},     {1.0f, 16, 99},    {2.0f, 32, 198},  {3.0f, 48, 255},
      {0.25f, 4, 25},    {0.01f, 1, 1},     {0.005f, 1, 1},   {0.0f, 1, 1},
      {-3.0f, 1, 1},     {255.0f, 255, 255}, {1000.0f, 255, 255},
      {std::numeric_limits<float>::quiet_NaN(), 16, 99},
  };
  for (const QualityCase& c : cases) {
    const auto divisors = ScaleQuantTable(kLuminanceQuant, c.quality);
    EXPECT_EQ(divisors[0], c.first) << c.quality;
    EXPECT_EQ(divisors[63], c.last) << c.quality;
  }
}

}  // namespace
