// The constant tables of halftoning: every stated property, and the quality
// of the dither matrix as flat tints.
#include "halftone/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace {

TEST(NoiseTableTest, StatedProperties) {
  const int16_t head[16] = {-115, 253, -252, 215, 151, -9, -58, -8,
                            169,  -18, -133, -64, 248, 57, -61, -240};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(NoiseTable[i], head[i]) << "entry " << i;
  std::set<int> distinct;
  int noisy = 0;
  for (int16_t v : NoiseTable) {
    EXPECT_GE(v, -255);
    EXPECT_LE(v, 255);
    distinct.insert(v);
    noisy += v >= 80;
  }
  EXPECT_EQ(distinct.size(), 441u);
  EXPECT_EQ(noisy, 380);
  // The threshold offsets 514 + entry span the whole range 259..769.
  EXPECT_EQ(*distinct.begin(), -255);
  EXPECT_EQ(*distinct.rbegin(), 255);
}

TEST(NoiseTableTest, WellSpreadWithoutPeriod) {
  // Values cover the range evenly: each eighth of -256..255 holds a fair share.
  int bins[8] = {};
  for (int16_t v : NoiseTable) ++bins[(v + 256) / 64];
  for (int b = 0; b < 8; ++b) EXPECT_GT(bins[b], 80) << "value bin " << b;

  // No lag at which the table resembles itself (cyclic autocorrelation of a
  // shuffled table stays within a few standard errors of 0).
  double mean = 0;
  for (int16_t v : NoiseTable) mean += v / 1024.0;
  double var = 0;
  for (int16_t v : NoiseTable) var += (v - mean) * (v - mean);
  for (int lag = 1; lag < 1024; ++lag) {
    double c = 0;
    for (int i = 0; i < 1024; ++i)
      c += (NoiseTable[i] - mean) * (NoiseTable[(i + lag) % 1024] - mean);
    EXPECT_LT(std::fabs(c / var), 0.15) << "lag " << lag;
  }

  // The noisy gate positions (entries of 80 or more) are spread along the
  // table: every cyclic window of 128 entries holds 47 or so of them.
  for (int start = 0; start < 1024; ++start) {
    int n = 0;
    for (int i = 0; i < 128; ++i) n += NoiseTable[(start + i) % 1024] >= 80;
    EXPECT_GE(n, 28) << "window at " << start;
    EXPECT_LE(n, 68) << "window at " << start;
  }
}

TEST(ErrorFloorTableTest, FollowsItsFormula) {
  EXPECT_EQ(ErrorFloorTable[0], -320);
  EXPECT_EQ(ErrorFloorTable[1], -352);
  EXPECT_EQ(ErrorFloorTable[2], -384);
  EXPECT_EQ(ErrorFloorTable[3], -416);
  EXPECT_EQ(ErrorFloorTable[4], -419);
  EXPECT_EQ(ErrorFloorTable[1022], -1023);
  EXPECT_EQ(ErrorFloorTable[1023], -1023);
  for (int v = 4; v < 1024; ++v) {
    // Exact rational ceiling: 416 + ceil(607 v / 1023).
    const int ceil = 416 + (607 * v + 1022) / 1023;
    ASSERT_EQ(ErrorFloorTable[v], -ceil) << "entry " << v;
    ASSERT_LE(ErrorFloorTable[v], ErrorFloorTable[v - 1]) << "entry " << v;
  }
}

TEST(DitherMatrixTest, QuotedRowBeginnings) {
  const uint8_t rows[3][16] = {
      {67, 160, 48, 101, 197, 53, 229, 5, 77, 148, 36, 100, 201, 57, 233, 9},
      {176, 96, 253, 128, 133, 213, 21, 181, 164, 84, 244, 116, 137, 217, 25, 185},
      {112, 208, 64, 240, 16, 69, 156, 44, 108, 196, 52, 228, 4, 73, 150, 38},
  };
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 16; ++c) EXPECT_EQ(DitherMatrix[r][c], rows[r][c]) << r << "," << c;
}

TEST(DitherMatrixTest, ValueCountsAndTile) {
  int count[256] = {};
  for (int r = 0; r < 128; ++r) {
    for (int c = 0; c < 128; ++c) {
      ++count[DitherMatrix[r][c]];
      ASSERT_EQ(DitherMatrix[r][c], DitherMatrix[r % 64][c % 32]) << r << "," << c;
    }
  }
  EXPECT_EQ(count[0], 0);
  for (int v = 1; v <= 252; ++v) EXPECT_EQ(count[v], 64) << "value " << v;
  EXPECT_EQ(count[253], 256);
  for (int v = 254; v < 256; ++v) EXPECT_EQ(count[v], 0) << "value " << v;
}

// Low-frequency energy of the tint "threshold value <= level" over one tile:
// the variance of the dot pattern blurred by a Gaussian of sigma 2 dots on
// the torus, relative to white noise of the same density (1.0). Visible
// structure in a flat tint shows up as low-frequency energy.
std::vector<double> TintRoughness() {
  constexpr int kRows = 64, kCols = 32;
  std::vector<double> g(kRows * kCols);
  double gs = 0;
  for (int dy = 0; dy < kRows; ++dy) {
    for (int dx = 0; dx < kCols; ++dx) {
      const int ty = std::min(dy, kRows - dy), tx = std::min(dx, kCols - dx);
      gs += g[dy * kCols + dx] = std::exp(-(tx * tx + ty * ty) / 8.0);
    }
  }
  double g2 = 0;
  for (double& x : g) x /= gs, g2 += x * x;
  std::vector<double> field(kRows * kCols, 0.0);
  std::vector<double> out(254, 0.0);
  int on = 0;
  for (int level = 1; level <= 252; ++level) {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kCols; ++x) {
        if (DitherMatrix[y][x] != level) continue;
        ++on;
        for (int i = 0; i < kRows * kCols; ++i) {
          const int dy = (i / kCols - y + kRows) % kRows, dx = (i % kCols - x + kCols) % kCols;
          field[i] += g[dy * kCols + dx];
        }
      }
    }
    double s1 = 0, s2 = 0;
    for (double b : field) s1 += b, s2 += b * b;
    const double n = kRows * kCols, rho = on / n;
    out[level] = (s2 / n - (s1 / n) * (s1 / n)) / (rho * (1 - rho) * g2);
  }
  return out;
}

TEST(DitherMatrixTest, FlatTintsAreBlueNoise) {
  const std::vector<double> rough = TintRoughness();
  double mean = 0;
  for (int level = 1; level <= 252; ++level) mean += rough[level] / 252;
  // A random threshold array gives about 1.0 at every level, a clustered or
  // patterned one more at the mid-tones.
  EXPECT_LT(mean, 0.08);
  for (int level = 8; level <= 244; ++level) EXPECT_LT(rough[level], 0.2) << "level " << level;
}

}  // namespace
