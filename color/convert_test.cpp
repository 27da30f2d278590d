// Pixel conversion: interpolation weights, ConvertPixel and the two ink
// limiters, on small hand-made grids and curves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/color_test_support.h"
#include "color/interpolation.h"

namespace {

// Sixteen cells need 17 nodes, and node 16 sits at 255 instead of 256, so the last cell spans 15
// values (240 to 255) where the others span 16.
int Node(int n) { return n < 16 ? 16 * n : 255; }
// Index of the first of a point's four channel values; add k for channel k. At(16, 16, 16) = 4 x
// 4912 = 19648, the white corner.
int At(int r, int g, int b) { return 4 * (289 * r + 17 * g + b); }

// A job with identity tone curves and the given grid.
struct GridJob {
  // colorGrid points into this object's own copy of the values. A test that changes the grid
  // afterwards must therefore write to g.grid, not to the vector it passed in, and a copied
  // GridJob would still point at the first one's storage.
  explicit GridJob(std::vector<uint16_t> values) : grid(std::move(values)) {
    job->colorGrid = grid.data();
    BuildToneCurves(job.get(), job.get());
  }
  ColorJob job;
  std::vector<uint16_t> grid;
};

// Channel values that are linear in each node axis: 3 r, 3 g, 3 b, r + g + b.
std::vector<uint16_t> LinearGrid() {
  std::vector<uint16_t> g(kGridValues);
  for (int r = 0; r < 17; ++r)
    for (int gr = 0; gr < 17; ++gr)
      for (int b = 0; b < 17; ++b) {
        uint16_t* p = &g[At(r, gr, b)];
        p[0] = static_cast<uint16_t>(3 * Node(r));
        p[1] = static_cast<uint16_t>(3 * Node(gr));
        p[2] = static_cast<uint16_t>(3 * Node(b));
        p[3] = static_cast<uint16_t>(Node(r) + Node(gr) + Node(b));
      }
  return g;
}

// A grid of arbitrary values 0..1023, different at every point.
std::vector<uint16_t> ScrambledGrid() {
  std::vector<uint16_t> g(kGridValues);
  // The value is bits 7 to 16 of a product that wraps at 32 bits, so the grid looks random but is
  // the same in every run.
  for (uint32_t i = 0; i < kGridValues; ++i) g[i] = static_cast<uint16_t>((i * 2654435761u >> 7) % 1024);
  return g;
}

// The value of a node axis at a curved channel value, linear within a cell.
double AxisLevel(int v) {
  // Plain division would put 255 at fraction 15 of cell 15, short of node 16; fraction 16 makes it
  // land on the node. In that narrower cell a level is not the value itself: 254 has fraction 14
  // and gives 240 + 15 x 14 / 16 = 253.125.
  int cell = v == 255 ? 15 : v / 16, fraction = v == 255 ? 16 : v % 16;
  return Node(cell) + (Node(cell + 1) - Node(cell)) * fraction / 16.0;
}

TEST(InterpolationWeights, SampleRecordsAndDivisors) {
  struct Case {
    int fr, fg, fb;
    WeightRecord expected;
  };
  // First case: fractions 3, 1, 0 give shares 13, 2, 1, 0. The path goes along red (corner 4),
  // then green (corner 5), with weights 35498, 5461 and 2730, which add up to 43689.
  const Case kCases[] = {
      {3, 1, 0, {43689, {35498, 0, 0, 0, 5461, 2730, 0, 0}}},
      {3, 5, 0, {43690, {30037, 5461, 0, 0, 0, 8192, 0, 0}}},
      {0, 0, 0, {43690, {43690, 0, 0, 0, 0, 0, 0, 0}}},
      {16, 16, 16, {43690, {0, 0, 0, 0, 0, 0, 0, 43690}}},
      {0, 0, 8, {43690, {21845, 0, 21845, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : kCases) {
    const WeightRecord& w = kInterpolationWeights[c.fb][17 * c.fg + c.fr];
    EXPECT_EQ(w.divisor, c.expected.divisor) << c.fr << c.fg << c.fb;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(w.weight[i], c.expected.weight[i]) << c.fr << c.fg << c.fb << i;
  }
  for (const auto& table : kInterpolationWeights)
    for (const WeightRecord& w : table) {
      // Sixteen sixteenths come to 43690.67 before rounding, and rounding four shares down loses
      // less than 4, so the sum cannot fall below 43687. The exact reciprocals are asserted for
      // just these four divisors.
      EXPECT_GE(w.divisor, 43687);
      EXPECT_LE(w.divisor, 43690);
      int used = 0;
      for (uint16_t v : w.weight) used += v != 0;
      // CornerWeights has four slots; a fifth corner with a weight would not fit.
      EXPECT_LE(used, 4);
    }
}

// ConvertPixel written straight from the rule: all eight corners of the
// weight record, summed and divided by its divisor.
InkValues ReferenceInterpolation(const uint16_t* grid, int r, int g, int b) {
  // The arguments are taken as already curved, so comparing with Convert on the same numbers holds
  // only while the tone curves are the identity.
  int cell[3], fraction[3];
  const int v[3] = {r, g, b};
  for (int i = 0; i < 3; ++i) {
    cell[i] = v[i] == 255 ? 15 : v[i] / 16;
    fraction[i] = v[i] == 255 ? 16 : v[i] % 16;
  }
  const WeightRecord& w = kInterpolationWeights[fraction[2]][17 * fraction[1] + fraction[0]];
  // The order must match the weight records, where green is bit 0, blue bit 1 and red bit 2 of the
  // index; it is not plain r, g, b counting.
  const int corner[8][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1},
                            {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}};
  InkValues out{};
  for (int k = 0; k < 4; ++k) {
    uint32_t sum = 0;
    for (int c = 0; c < 8; ++c)
      sum += w.weight[c] * grid[At(cell[0] + corner[c][0], cell[1] + corner[c][1], cell[2] + corner[c][2]) + k];
    // The division truncates, and the callers compare bit for bit, so rounding to nearest in
    // either place would make them differ.
    out.ink[k] = static_cast<uint16_t>(sum / w.divisor);
  }
  return out;
}

TEST(ConvertPixel, MatchesTheRuleOnEveryCell) {
  std::vector<uint16_t> grid = ScrambledGrid();
  grid[7] = grid[19651] = 1023;  // the largest values a grid may hold
  GridJob g(grid);
  // The starts 0, 1 and 2 with a step of 3 keep the channels different modulo 3. No pixel is
  // neutral, so black, white and the neutral correction, which the reference does not model, stay
  // out of the comparison.
  for (int r = 0; r < 256; r += 3)
    for (int gr = 1; gr < 256; gr += 3)
      for (int b = 2; b < 256; b += 3) {
        InkValues got = g.job.Convert(r, gr, b), want = ReferenceInterpolation(grid.data(), r, gr, b);
        ASSERT_EQ(0, std::memcmp(&got, &want, sizeof got)) << r << " " << gr << " " << b;
      }
  // Values on both sides of cell borders, with green at 255, which the loop above does not reach.
  for (int v : {1, 15, 16, 17, 239, 240, 254, 255}) {
    InkValues got = g.job.Convert(v, 255, 0), want = ReferenceInterpolation(grid.data(), v, 255, 0);
    ASSERT_EQ(0, std::memcmp(&got, &want, sizeof got)) << v;
  }
}

TEST(ConvertPixel, FullScaleGridStaysExact) {
  // Every corner at 1023: the largest sums the conversion meets.
  std::vector<uint16_t> grid(kGridValues, 1023);
  grid[0] = 0;
  GridJob g(grid);
  for (int v = 1; v < 256; ++v)
    for (int w : {0, 1, 8, 15, 255}) {
      InkValues got = g.job.Convert(v, w, 255 - v), want = ReferenceInterpolation(grid.data(), v, w, 255 - v);
      ASSERT_EQ(0, std::memcmp(&got, &want, sizeof got)) << v << " " << w;
    }
}

TEST(ConvertPixel, ConstantGridIsReproducedExactly) {
  std::vector<uint16_t> grid(kGridValues);
  // Channel k holds 103 + 200 k at each point. Dividing by the record's own weight sum returns
  // that value; a fixed divisor of 43690 would turn 103 into 102 wherever the weights add up to
  // 43689.
  for (uint32_t i = 0; i < kGridValues; ++i) grid[i] = static_cast<uint16_t>(100 + 200 * (i % 4) + 3);
  GridJob g(grid);
  // 4099 is 16 x 256 + 3, so a step moves green by 16 and blue by 3, with carries reaching red.
  for (int v = 0; v < 256 * 256 * 256; v += 4099) {
    InkValues out = g.job.Convert(v >> 16, (v >> 8) & 255, v & 255);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(out.ink[k], 103 + 200 * k) << v;
  }
}

TEST(ConvertPixel, LinearGridIsReproducedWithinOneUnit) {
  GridJob g(LinearGrid());
  for (int r = 0; r < 256; r += 3)
    for (int gr = 0; gr < 256; gr += 5)
      for (int b = 0; b < 256; b += 7) {
        InkValues out = g.job.Convert(r, gr, b);
        // Expected values come from the node axis, not from the raw channel: red 254 should give
        // about 3 x 253.125 = 759, not 762. The tolerance of one covers the truncating division.
        double expected[4] = {3 * AxisLevel(r), 3 * AxisLevel(gr), 3 * AxisLevel(b),
                              AxisLevel(r) + AxisLevel(gr) + AxisLevel(b)};
        for (int k = 0; k < 4; ++k)
          ASSERT_LE(std::abs(out.ink[k] - expected[k]), 1.0) << r << " " << gr << " " << b << " ch " << k;
      }
}

TEST(ConvertPixel, WhiteAndBlackAreTheCornersAsStored) {
  std::vector<uint16_t> grid = ScrambledGrid();
  const uint16_t black[4] = {5, 6, 7, 8}, white[4] = {1, 2, 3, 4};
  std::copy(black, black + 4, grid.begin());
  std::copy(white, white + 4, grid.begin() + 19648);
  GridJob g(grid);
  g.job->brightness = -50;
  g.job->halftoneSelector = 1;  // no neutral correction at the corners
  // The constructor built the curves before brightness was set, so they have to be built again.
  BuildToneCurves(g.job.get(), g.job.get());

  InkValues w = g.job.Convert(255, 255, 255);  // the tone curves are bypassed
  EXPECT_EQ(g.job->darknessIndex, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(w.ink[k], white[k]);

  // Brightness -50 curves 99 and below to 0.
  InkValues b = g.job.Convert(30, 0, 39);
  EXPECT_EQ(g.job->darknessIndex, 1023);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(b.ink[k], black[k]);
}

// The index is 4 x (255 - largest channel): (128, 200, 7) gives 4 x 55 = 220. Black is the
// exception, with 1023 instead of 1020.
TEST(ConvertPixel, DarknessIndex) {
  GridJob g(ScrambledGrid());
  const struct {
    uint8_t r, g, b;
    int16_t index;
  } kCases[] = {{1, 0, 0, 1016}, {0, 0, 1, 1016}, {254, 3, 3, 4}, {128, 200, 7, 220}, {0, 0, 0, 1023}};
  for (const auto& c : kCases) {
    g.job.Convert(c.r, c.g, c.b);
    EXPECT_EQ(g.job->darknessIndex, c.index) << int{c.r} << " " << int{c.g} << " " << int{c.b};
  }
}

TEST(ConvertPixel, NodeValuesAreExact) {
  std::vector<uint16_t> grid = ScrambledGrid();
  GridJob g(grid);
  // Curved (255, 128, 0): cells (15, 8, 0), fractions (16, 0, 0) -> point (16, 8, 0).
  InkValues out = g.job.Convert(255, 128, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out.ink[k], grid[At(16, 8, 0) + k]);
  // Steps 3, 5 and 4 share no node but 0, so no neutral colour other than black comes up. Black
  // has its own test.
  for (int r = 0; r < 17; r += 3)
    for (int gr = 0; gr < 17; gr += 5)
      for (int b = 0; b < 17; b += 4) {
        InkValues v = g.job.Convert(Node(r), Node(gr), Node(b));
        if (Node(r) + Node(gr) + Node(b) == 0) continue;
        for (int k = 0; k < 4; ++k) ASSERT_EQ(v.ink[k], grid[At(r, gr, b) + k]) << r << gr << b;
      }
}

TEST(ConvertPixel, ToneCurvesApplyPerChannel) {
  GridJob g(LinearGrid());
  g.job->redKey = -64;
  BuildToneCurves(g.job.get(), g.job.get());
  InkValues out = g.job.Convert(254, 100, 100);
  // Red 254 curves to 254 - 127 = 127; green and blue stay.
  EXPECT_LE(std::abs(out.ink[0] - 3 * AxisLevel(127)), 1);
  EXPECT_LE(std::abs(out.ink[1] - 3 * AxisLevel(100)), 1);
}

TEST(ConvertPixel, DitherKeepsNeutralsEqual) {
  std::vector<uint16_t> grid = ScrambledGrid();
  const uint16_t mid[4] = {300, 290, 310, 250};
  // Pixel 128 falls exactly on node 8, so these four values reach the neutral step without
  // interpolation. There magenta and yellow take the cyan value 300, and black is raised from 250
  // to 300.
  std::copy(mid, mid + 4, grid.begin() + At(8, 8, 8));
  GridJob g(grid);
  g.job->halftoneSelector = 1;
  InkValues d = g.job.Convert(128, 128, 128);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.ink[k], 300);
  // Black above cyan is kept.
  std::copy(mid, mid + 4, g.grid.begin() + At(8, 8, 8));
  g.grid[At(8, 8, 8) + 3] = 400;
  d = g.job.Convert(128, 128, 128);
  EXPECT_EQ(d.ink[3], 400);
  EXPECT_EQ(d.ink[1], 300);
  // Error diffusion leaves the grid result alone.
  g.grid[At(8, 8, 8) + 3] = 250;
  // The selector is read at conversion time, so the curves need no rebuilding.
  g.job->halftoneSelector = 2;
  d = g.job.Convert(128, 128, 128);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.ink[k], mid[k]);
}

TEST(ConvertPixel, Monochrome) {
  GridJob g(LinearGrid());
  g.job->colorMode = 1;
  // A brightness other than 0 tells the two grey paths apart: the first must ignore it, the
  // black-only one must apply it.
  g.job->brightness = -20;
  BuildToneCurves(g.job.get(), g.job.get());
  // Not black-only (monochrome on all four planes): grey (3000 + 11800 +
  // 550) / 100 = 153 on all axes, no tone curves.
  g.job->printMode = 0x5300;
  InkValues m = g.job.Convert(100, 200, 50);
  EXPECT_LE(std::abs(m.ink[0] - 3 * AxisLevel(153)), 1);
  EXPECT_LE(std::abs(m.ink[1] - 3 * AxisLevel(153)), 1);
  EXPECT_LE(std::abs(m.ink[2] - 3 * AxisLevel(153)), 1);
  EXPECT_EQ(g.job->darknessIndex, 4 * (255 - 153));

  // Black-only: 255 - grey through the grey tone curve, darknessIndex untouched.
  g.job->printMode = 0x1300;
  g.job->darknessIndex = 77;
  InkValues w = g.job.Convert(255, 255, 255);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(w.ink[k], 0);
  InkValues b = g.job.Convert(0, 0, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(b.ink[k], g.job.ToneCurve(TONE_GREY)[255]);
  EXPECT_EQ(b.ink[0], 255 - 39);  // brightness -20 moves by -39
  EXPECT_EQ(g.job->darknessIndex, 77);
}

// ---- Ink limiters ---------------------------------------------------------------

// Identity ink curves (entry i is i) and zero darkness curves.
struct LimitJob {
  explicit LimitJob(uint16_t limit) {
    job->inkCurves = job->derivedCurveArea + kInkCurveOffset;
    job->darknessCurves = reinterpret_cast<int16_t*>(job->derivedCurveArea + kDarknessCurveOffset);
    // Each channel has 1024 entries in a row, so black's ink curve starts at 3072. The tests below
    // patch single entries by that layout.
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 1024; ++i) {
        job->inkCurves[1024 * k + i] = static_cast<uint16_t>(i);
        job->darknessCurves[1024 * k + i] = 0;
      }
    job->inkLimit = limit;
  }
  InkValues Separate(InkValues in) {
    InkValues out{};
    InkValues r = LimitInkSeparate(&in, &out, job.get());
    EXPECT_EQ(0, std::memcmp(&r, &out, sizeof r));
    return out;
  }
  InkValues Shared(InkValues in) {
    InkValues out{};
    InkValues r = LimitInkShared(&in, &out, job.get());
    EXPECT_EQ(0, std::memcmp(&r, &out, sizeof r));
    return out;
  }
  ColorJob job;
};

void ExpectInk(InkValues got, InkValues want) {
  for (int k = 0; k < 4; ++k) EXPECT_EQ(got.ink[k], want.ink[k]) << "channel " << k;
}

TEST(LimitInkSeparate, Examples) {
  LimitJob l(1440);
  // Black keeps its 200 and the colours share the remaining 1240. The factor 176 is in 1/256
  // units: 600 x 176 / 256 = 412, for a total of 1436.
  ExpectInk(l.Separate({{600, 600, 600, 200}}), {{412, 412, 412, 200}});  // u = 1240 x 256 / 1800 = 176
  ExpectInk(l.Separate({{300, 300, 300, 300}}), {{300, 300, 300, 300}});  // under the limit
  ExpectInk(l.Separate({{500, 500, 440, 0}}), {{500, 500, 440, 0}});      // exactly the limit
  // Black alone reaches the limit.
  l.job->inkCurves[3072 + 1000] = 1500;
  ExpectInk(l.Separate({{100, 200, 300, 1000}}), {{0, 0, 0, 1440}});
}

TEST(LimitInkSeparate, DarknessAdjustmentIsClampedToTheCurve) {
  // A limit of 4000 is far above the inks used here, so no scaling hides the adjustment. 1020 + 10
  // stops at 1023 and 5 - 10 at 0, the ends of a 1024-entry curve.
  LimitJob l(4000);
  l.job->darknessIndex = 700;
  l.job->darknessCurves[0 * 1024 + 700] = 10;
  l.job->darknessCurves[1 * 1024 + 700] = -10;
  l.job->darknessCurves[2 * 1024 + 700] = 3;
  l.job->darknessCurves[3 * 1024 + 700] = -3;
  ExpectInk(l.Separate({{1020, 5, 500, 500}}), {{1023, 0, 503, 497}});
  l.job->darknessIndex = 0;  // another darkness: no adjustment
  ExpectInk(l.Separate({{1020, 5, 500, 500}}), {{1020, 5, 500, 500}});
}

TEST(LimitInkShared, Examples) {
  LimitJob l(1440);
  // Magenta is raised to black; colour counts only above black.
  ExpectInk(l.Shared({{900, 300, 700, 500}}), {{900, 500, 700, 500}});
  // t = 2200, g = 1040 x 256 / 1800 = 147.
  ExpectInk(l.Shared({{1000, 1000, 1000, 400}}), {{744, 744, 744, 400}});
  l.job->inkCurves[3072 + 1000] = 1500;
  // When black alone passes the limit, it is cut to 1440 and the colours go to 0; they are not
  // raised to black here.
  ExpectInk(l.Shared({{1000, 0, 0, 1000}}), {{0, 0, 0, 1440}});
}

}  // namespace
