// The built-in colour tables: every fixed value, and the properties that make
// prints look right (darkness rising along ramps, neutral greys, progressive
// black, clean primaries and secondaries).
#include <gtest/gtest.h>

#include <cstdlib>

#include "color/builtin_tables.h"
#include "color/color_test_support.h"

namespace {

int At(int r, int g, int b) { return 4 * (289 * r + 17 * g + b); }

bool IsDitherGrid(int number) { return number == 2 || number == 5 || number == 6; }

// A job that converts through built-in grid `number` with identity tone curves.
struct BuiltInGridJob {
  explicit BuiltInGridJob(int number) {
    job->colorGrid = kBuiltInGrids[number - 1];
    job->halftoneSelector = IsDitherGrid(number) ? 1 : 2;
    BuildToneCurves(job.get(), job.get());
  }
  ColorJob job;
};

// How dark a grid result prints, in hundredths of a grid unit. Each colour
// ink darkens by the luminance share of the light it absorbs (30/59/11, the
// weights of the filter's grey conversion); black counts in full. In dither
// the colour inks are cleared under black and each colour value includes the
// black dots, so there the colour channels alone measure the darkness.
int Darkness(const InkValues& v, bool dither) {
  int colour = 30 * v.ink[0] + 59 * v.ink[1] + 11 * v.ink[2];
  return dither ? colour : colour + 100 * v.ink[3];
}

TEST(BuiltInGrids, CornersAndMidGrey) {
  const struct {
    int grid;
    uint16_t black[4], mid[4];
  } kCases[] = {
      {1, {0, 0, 0, 1023}, {206, 130, 163, 230}},         {2, {1023, 1023, 1023, 1023}, {278, 278, 278, 278}},
      {3, {0, 0, 0, 1023}, {210, 132, 166, 235}},         {4, {0, 0, 0, 1023}, {210, 132, 166, 235}},
      {5, {1023, 1023, 1023, 1023}, {317, 317, 317, 317}}, {6, {1023, 1023, 1023, 1023}, {317, 317, 317, 317}},
  };
  for (const auto& c : kCases) {
    const uint16_t* g = kBuiltInGrids[c.grid - 1];
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(g[At(0, 0, 0) + k], c.black[k]) << "grid " << c.grid;
      EXPECT_EQ(g[At(8, 8, 8) + k], c.mid[k]) << "grid " << c.grid;
      EXPECT_EQ(g[At(16, 16, 16) + k], 0) << "grid " << c.grid;
    }
    for (int i = 0; i < kGridValueCount; ++i) ASSERT_LE(g[i], 1023) << "grid " << c.grid;
  }
}

TEST(BuiltInCurveSets, FixedValues) {
  const struct {
    int set;
    uint16_t limit, start[4], end;
  } kCases[] = {
      {CURVES_S864, 864, {0, 83, 166, 249}, 38911},
      {CURVES_S1440, 1440, {0, 176, 352, 528}, 65535},
      {CURVES_S2384, 2384, {0, 330, 659, 989}, 65535},
      {CURVES_S3072, 3072, {0, 298, 595, 893}, 65535},
  };
  for (const auto& c : kCases) {
    const uint16_t* s = kBuiltInCurveSets[c.set];
    EXPECT_EQ(kBuiltInInkLimits[c.set], c.limit);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s[x], c.start[x]) << c.limit;
    EXPECT_EQ(s[255], c.end) << c.limit;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(s[256 * k], 0) << c.limit << " curve " << k;
    // Curves 0, 1 and 2 are equal; black differs slightly.
    bool blackDiffers = false;
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(s[256 + x], s[x]);
      ASSERT_EQ(s[512 + x], s[x]);
      blackDiffers |= s[768 + x] != s[x];
      EXPECT_LE(std::abs(s[768 + x] - s[x]), 65535 / 20) << c.limit << " entry " << x;
    }
    EXPECT_TRUE(blackDiffers) << c.limit;
    // Ink curves and the black-only curve rise.
    for (int k : {0, 3, 8})
      for (int x = 1; x < 256; ++x) ASSERT_GE(s[256 * k + x], s[256 * k + x - 1]) << c.limit << " " << k;
    // Darkness curves are small signed adjustments: all zero in S864, a few
    // 10-bit units (at most 512 / 65535 of full scale x 1023 = 8) elsewhere.
    bool anyDarkness = false;
    for (int x = 0; x < 4 * 256; ++x) {
      int16_t v = static_cast<int16_t>(s[1024 + x]);
      anyDarkness |= v != 0;
      EXPECT_LE(std::abs(v), 512) << c.limit << " entry " << x;
    }
    EXPECT_EQ(anyDarkness, c.set != CURVES_S864);
  }
  const int16_t kCyanDarkness2384[4] = {0, 74, -17, 57}, kMagentaDarkness3072[4] = {0, -1, -3, -5};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(static_cast<int16_t>(kBuiltInCurveSets[CURVES_S2384][4 * 256 + x]), kCyanDarkness2384[x]);
    EXPECT_EQ(static_cast<int16_t>(kBuiltInCurveSets[CURVES_S3072][5 * 256 + x]), kMagentaDarkness3072[x]);
  }
}

// Darkness must not fall along a ramp from white to a colour or from the
// colour to black. A fall smaller than one unit in every channel is the
// truncation of the interpolation, not a fault of the table.
TEST(BuiltInGrids, DarknessRisesAlongEveryRamp) {
  constexpr int kSteps = 32;
  for (int n = 1; n <= kBuiltInGridCount; ++n) {
    BuiltInGridJob g(n);
    bool dither = IsDitherGrid(n);
    int tolerance = dither ? 100 : 200;
    int worst = 0;
    for (int r = 0; r <= 255; r += 15)
      for (int gr = 0; gr <= 255; gr += 15)
        for (int b = 0; b <= 255; b += 15) {
          int fromWhite = -1, toBlack = -1;
          for (int t = 0; t <= kSteps; ++t) {
            auto Lerp = [&](int from, int to) { return from + ((to - from) * t + kSteps / 2) / kSteps; };
            int d = Darkness(g.job.Convert(Lerp(255, r), Lerp(255, gr), Lerp(255, b)), dither);
            worst = std::max(worst, fromWhite - d);
            fromWhite = std::max(fromWhite, d);
            d = Darkness(g.job.Convert(Lerp(r, 0), Lerp(gr, 0), Lerp(b, 0)), dither);
            worst = std::max(worst, toBlack - d);
            toBlack = std::max(toBlack, d);
          }
        }
    EXPECT_LT(worst, tolerance) << "grid " << n;
  }
}

TEST(BuiltInGrids, DitherGridsHoldEqualChannelsOnTheGreyAxis) {
  for (int n : {2, 5, 6}) {
    const uint16_t* grid = kBuiltInGrids[n - 1];
    for (int i = 0; i <= 16; ++i)
      for (int k = 1; k < 4; ++k) EXPECT_EQ(grid[At(i, i, i) + k], grid[At(i, i, i)]) << n << " node " << i;
    BuiltInGridJob g(n);
    int last = -1;
    for (int v = 255; v >= 0; --v) {
      InkValues out = g.job.Convert(v, v, v);
      for (int k = 1; k < 4; ++k) ASSERT_EQ(out.ink[k], out.ink[0]) << n << " level " << v;
      ASSERT_GE(out.ink[0], last);
      last = out.ink[0];
    }
  }
}

TEST(BuiltInGrids, DiffusionGreysKeepTheirBalance) {
  // Cyan leads, then yellow, then magenta, in every grey; where the grey is
  // carried by the colour inks (cyan 64 and up) their ratios stay within a
  // fifth of those of mid grey.
  for (int n : {1, 3, 4}) {
    const uint16_t* grid = kBuiltInGrids[n - 1];
    const uint16_t* mid = grid + At(8, 8, 8);
    double midM = static_cast<double>(mid[1]) / mid[0], midY = static_cast<double>(mid[2]) / mid[0];
    for (int i = 1; i < 16; ++i) {
      const uint16_t* p = grid + At(i, i, i);
      EXPECT_GE(p[0], p[2]) << n << " node " << i;
      EXPECT_GE(p[2], p[1]) << n << " node " << i;
      if (p[0] < 64) continue;
      EXPECT_NEAR(static_cast<double>(p[1]) / p[0], midM, 0.2 * midM) << n << " node " << i;
      EXPECT_NEAR(static_cast<double>(p[2]) / p[0], midY, 0.2 * midY) << n << " node " << i;
    }
  }
}

TEST(BuiltInGrids, DiffusionBlackComesInProgressively) {
  for (int n : {1, 3, 4}) {
    const uint16_t* grid = kBuiltInGrids[n - 1];
    // Light colours (brightest channel at node 12 or above) carry no black;
    // every dark colour (brightest channel at node 10 or below) some.
    for (int r = 0; r <= 16; ++r)
      for (int g = 0; g <= 16; ++g)
        for (int b = 0; b <= 16; ++b) {
          int brightest = std::max(r, std::max(g, b));
          uint16_t k = grid[At(r, g, b) + 3];
          if (brightest >= 12) {
            ASSERT_EQ(k, 0) << n << ": " << r << " " << g << " " << b;
          } else if (brightest <= 10) {
            ASSERT_GT(k, 0) << n << ": " << r << " " << g << " " << b;
          }
        }
    // Along the grey axis black starts small and rises steadily while the
    // colour inks hand over without a sudden drop.
    int firstBlack = 0;
    for (int i = 15; i >= 0; --i) {
      const uint16_t* p = grid + At(i, i, i);
      const uint16_t* lighter = grid + At(i + 1, i + 1, i + 1);
      EXPECT_GE(p[3], lighter[3]) << n << " node " << i;
      EXPECT_LE(p[3] - lighter[3], 128) << n << " node " << i;
      if (firstBlack == 0 && p[3] > 0) firstBlack = p[3];
      for (int k = 0; k < 3; ++k) EXPECT_LE(std::abs(p[k] - lighter[k]), 72) << n << " node " << i;
    }
    EXPECT_GT(firstBlack, 0);
    EXPECT_LT(firstBlack, 32) << n;
    // From any colour to black, black never falls.
    BuiltInGridJob job(n);
    for (int r = 0; r <= 255; r += 51)
      for (int g = 0; g <= 255; g += 51)
        for (int b = 0; b <= 255; b += 17) {
          int last = -1;
          for (int t = 0; t <= 32; ++t) {
            int k = job.job.Convert(r * (32 - t) / 32, g * (32 - t) / 32, b * (32 - t) / 32).ink[3];
            ASSERT_GE(k + 1, last) << n << ": " << r << " " << g << " " << b << " step " << t;
            last = std::max(last, k);
          }
        }
  }
}

// The primaries and secondaries, with the inks they are made of.
struct Primary {
  const char* name;
  uint8_t r, g, b;
  bool inks[4];  // cyan, magenta, yellow, black
};
constexpr Primary kPrimaries[] = {
    {"red", 255, 0, 0, {false, true, true, false}},   {"green", 0, 255, 0, {true, false, true, false}},
    {"blue", 0, 0, 255, {true, true, false, false}},  {"cyan", 0, 255, 255, {true, false, false, false}},
    {"magenta", 255, 0, 255, {false, true, false, false}}, {"yellow", 255, 255, 0, {false, false, true, false}},
};

TEST(BuiltInGrids, PrimariesAndSecondariesAreClean) {
  for (int n = 1; n <= kBuiltInGridCount; ++n) {
    BuiltInGridJob g(n);
    for (const Primary& p : kPrimaries) {
      // The full colour, and the ramp from white to it.
      InkValues full = g.job.Convert(p.r, p.g, p.b);
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(full.ink[k], p.inks[k] ? 1023 : 0) << "grid " << n << " " << p.name << " ink " << k;
      for (int t = 0; t <= 255; t += 5) {
        auto Toward = [&](uint8_t c) { return c == 255 ? 255 : 255 - t; };
        InkValues v = g.job.Convert(Toward(p.r), Toward(p.g), Toward(p.b));
        for (int k = 0; k < 4; ++k) {
          if (p.inks[k]) continue;
          ASSERT_EQ(v.ink[k], 0) << "grid " << n << " " << p.name << " step " << t;
        }
      }
    }
  }
  // Through the output curves and ink limits of every curve set.
  const uint16_t kModes[] = {0x107, 0x2205, 0x2300, 0x2600};
  for (uint16_t mode : kModes)
    for (uint8_t selector : {uint8_t{1}, uint8_t{2}}) {
      ColorJob job;
      job->printMode = mode;
      job->halftoneSelector = selector;
      job.UseBuiltIn(kNatural);
      for (const Primary& p : kPrimaries) {
        InkValues grid = job.Convert(p.r, p.g, p.b), out{};
        if (selector == 1)
          LimitInkShared(&grid, &out, job.get());
        else
          LimitInkSeparate(&grid, &out, job.get());
        for (int k = 0; k < 4; ++k)
          EXPECT_EQ(out.ink[k] != 0, p.inks[k]) << std::hex << mode << " " << p.name << " ink " << k;
      }
    }
}

}  // namespace
