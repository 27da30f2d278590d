// Row colour conversion against the per-pixel functions: every built-in
// grid with every built-in curve set, random grids and curves that drive
// the limiters hard, tone curves that move colours, both limiters and
// black-only printing, grey jobs; every grid node, every grey level and a
// large random sample of pixels; the portable code and (where the
// processor has it) the AVX2 code, on rows of every length to 17 and at
// unaligned starts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "color/builtin_tables.h"
#include "color/color_test_support.h"
#include "color/convert_row.h"

namespace {

// Inputs: every grid node (the inputs that land on node values with
// identity tone curves) and its neighbours, every grey level, the corners,
// then random pixels.
std::vector<uint8_t> TestPixels(uint32_t randomCount, uint32_t seed) {
  std::vector<uint8_t> px;
  auto add = [&](int r, int g, int b) {
    px.push_back(static_cast<uint8_t>(r));
    px.push_back(static_cast<uint8_t>(g));
    px.push_back(static_cast<uint8_t>(b));
  };
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b) {
        auto node = [](int n) { return n < 16 ? 16 * n : 255; };
        add(node(r), node(g), node(b));
        add(std::max(node(r) - 1, 0), node(g), std::min(node(b) + 1, 255));
      }
  for (int v = 0; v < 256; ++v) add(v, v, v);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < randomCount; ++i) {
    const uint32_t x = rng();
    // One pixel in eight near white or near black, where the special
    // cases of the per-pixel code sit.
    if ((x & 7) == 0) {
      const int base = (x & 8) ? 250 : 0;
      add(base + static_cast<int>(x >> 4) % 6, base + static_cast<int>(x >> 8) % 6, base + static_cast<int>(x >> 12) % 6);
    } else {
      add(x & 0xFF, (x >> 8) & 0xFF, (x >> 16) & 0xFF);
    }
  }
  return px;
}

std::vector<RowCode> CodesToTest() {
  std::vector<RowCode> codes = {RowCode::kPortable};
  if (RowCodeAvx2Available()) codes.push_back(RowCode::kAvx2);
  return codes;
}

const char* CodeName(RowCode code) { return code == RowCode::kAvx2 ? "avx2" : "portable"; }

// Converts `px` as one row (and, for the first pixels, as short rows at
// every length and unaligned starts) and compares every pixel with the
// per-pixel functions. Returns the number of mismatches, reporting the first.
int CompareRows(ColorJob& job, RowFinish finish, const std::vector<uint8_t>& px, const std::string& what) {
  const uint32_t n = static_cast<uint32_t>(px.size() / 3);
  std::vector<InkValues> expected(n);
  for (uint32_t i = 0; i < n; ++i) expected[i] = ConvertPixelAndFinish(job.get(), job.get(), &px[3 * i], finish);
  int mismatches = 0;
  for (RowCode code : CodesToTest()) {
    auto conv = std::make_unique<RowConversion>();
    if (!PrepareRowConversion(job.get(), job.get(), finish, code, conv.get())) {
      ADD_FAILURE() << what << " " << CodeName(code) << ": not prepared";
      return 1;
    }
    std::vector<InkValues> got(n + 1);
    got[n] = InkValues{{0xABCD, 0xABCD, 0xABCD, 0xABCD}};
    ConvertRow(*conv, px.data(), n, got.data());
    EXPECT_EQ(got[n].ink[0], 0xABCD) << what << ": written past the row";
    // Short rows from odd starts exercise the tail of the eight-pixel loop.
    for (uint32_t start = 1, len = 0; len <= 17 && start + len <= n; start += 7, ++len)
      ConvertRow(*conv, &px[3 * start], len, &got[start]);
    for (uint32_t i = 0; i < n; ++i)
      if (std::memcmp(&got[i], &expected[i], sizeof(InkValues)) != 0 && mismatches++ == 0)
        ADD_FAILURE() << what << " " << CodeName(code) << ": pixel " << +px[3 * i] << "," << +px[3 * i + 1]
                      << "," << +px[3 * i + 2] << " gives " << got[i].ink[0] << " " << got[i].ink[1] << " "
                      << got[i].ink[2] << " " << got[i].ink[3] << ", expected " << expected[i].ink[0] << " "
                      << expected[i].ink[1] << " " << expected[i].ink[2] << " " << expected[i].ink[3];
  }
  return mismatches;
}

// Tone settings: identity, and settings that push channels to 0 and 255
// (so that non-white pixels reach node 16 and paper white stays white).
struct Tone {
  int16_t brightness, contrast, redKey, greenKey, blueKey;
};
constexpr Tone kTones[] = {{0, 0, 0, 0, 0}, {20, 40, -30, 25, 60}};

void SetTone(ColorJob& job, const Tone& t) {
  job->brightness = t.brightness;
  job->contrast = t.contrast;
  job->redKey = t.redKey;
  job->greenKey = t.greenKey;
  job->blueKey = t.blueKey;
}

void UseTables(ColorJob& job, const uint16_t* grid, const uint16_t* curves, uint16_t limit) {
  job->colorGrid = grid;
  job->curveSource = curves;
  job->inkLimit = limit;
  job->inkCurves = job->derivedCurveArea + kInkCurveOffset;
  job->darknessCurves = reinterpret_cast<int16_t*>(job->derivedCurveArea + kDarknessCurveOffset);
  job->greyInkCurve = job->derivedCurveArea + kGreyInkCurveOffset;
  BuildOutputCurves(job.get(), job.get());
  BuildToneCurves(job.get(), job.get());
}

TEST(RowConversion, BuiltInTablesMatchThePixelFunctions) {
  const std::vector<uint8_t> px = TestPixels(40000, 1);
  for (int grid = 0; grid < kBuiltInGridCount; ++grid)
    for (int curves = 0; curves < kBuiltInCurveSetCount; ++curves)
      for (uint8_t selector : {uint8_t{1}, uint8_t{2}})
        for (RowFinish finish : {RowFinish::kLimitSeparate, RowFinish::kLimitShared}) {
          ColorJob job;
          job->halftoneSelector = selector;
          SetTone(job, kTones[(grid + curves + selector) % 2]);
          UseTables(job, kBuiltInGrids[grid], kBuiltInCurveSets[curves], kBuiltInInkLimits[curves]);
          const std::string what = "grid " + std::to_string(grid + 1) + " curves " + std::to_string(curves) +
                                   " selector " + std::to_string(selector) +
                                   (finish == RowFinish::kLimitShared ? " shared" : " separate");
          EXPECT_EQ(CompareRows(job, finish, px, what), 0) << what;
        }
}

// Random grids (any value 0..1023) and curve sets (large ink amounts, signed
// darkness curves, low limits), so that both limiters scale and clear often.
TEST(RowConversion, RandomTablesAndLimitsMatchThePixelFunctions) {
  const std::vector<uint8_t> px = TestPixels(100000, 2);
  std::mt19937 rng(7);
  const uint16_t limits[] = {0, 300, 1023, 1500, 4092};
  for (int trial = 0; trial < 10; ++trial) {
    std::vector<uint16_t> grid(kGridValues), curves(kCurveValues);
    for (uint16_t& v : grid) v = static_cast<uint16_t>(rng() % 1024);
    for (uint16_t& v : curves) v = static_cast<uint16_t>(rng());
    for (RowFinish finish : {RowFinish::kLimitSeparate, RowFinish::kLimitShared, RowFinish::kBlackOnly}) {
      ColorJob job;
      job->halftoneSelector = static_cast<uint8_t>(1 + trial % 2);
      SetTone(job, kTones[trial % 2]);
      UseTables(job, grid.data(), curves.data(), limits[trial % 5]);
      const std::string what = "trial " + std::to_string(trial) + " finish " + std::to_string(static_cast<int>(finish));
      EXPECT_EQ(CompareRows(job, finish, px, what), 0) << what;
    }
  }
}

// Grey jobs: printed with the colour inks (0x5000 bits) through both
// limiters, and in black alone.
TEST(RowConversion, GreyJobsMatchThePixelFunctions) {
  const std::vector<uint8_t> px = TestPixels(20000, 3);
  struct Case {
    uint16_t printMode;
    uint32_t blackOnly;
    uint8_t selector;
    RowFinish finish;
  };
  const Case kCases[] = {
      {0x5300, 0, 2, RowFinish::kLimitSeparate},
      {0x5300, 0, 1, RowFinish::kLimitShared},
      {0x5300, 0, 2, RowFinish::kBlackOnly},
      {0x1300, 1, 2, RowFinish::kBlackOnly},
      {0x1300, 1, 1, RowFinish::kBlackOnly},
  };
  for (const Case& c : kCases)
    for (const Tone& tone : kTones) {
      ColorJob job;
      job->colorMode = 1;
      job->printMode = c.printMode;
      job->halftoneSelector = c.selector;
      // Black-only follows from the page: monochrome without the all-planes bit.
      ASSERT_EQ(IsBlackOnlyJob(job.get()), c.blackOnly != 0);
      job->darknessIndex = 77;
      SetTone(job, tone);
      UseTables(job, kBuiltInGrids[c.selector == 1 ? 1 : 0], kBuiltInCurveSets[1], kBuiltInInkLimits[1]);
      const std::string what = "grey mode " + std::to_string(c.printMode) + " black-only " + std::to_string(c.blackOnly);
      auto conv = std::make_unique<RowConversion>();
      EXPECT_TRUE(PrepareRowConversion(job.get(), job.get(), c.finish, RowCode::kPortable, conv.get()));
      EXPECT_EQ(job->darknessIndex, 77) << "preparing must leave the context as it was";
      EXPECT_EQ(CompareRows(job, c.finish, px, what), 0) << what;
    }
}

TEST(RowConversion, RefusesTablesThatAreNotReady) {
  auto conv = std::make_unique<RowConversion>();
  ColorJob job;  // no grid chosen yet
  job->inkCurves = job->derivedCurveArea + kInkCurveOffset;
  job->darknessCurves = reinterpret_cast<int16_t*>(job->derivedCurveArea + kDarknessCurveOffset);
  job->greyInkCurve = job->derivedCurveArea + kGreyInkCurveOffset;
  EXPECT_FALSE(PrepareRowConversion(job.get(), job.get(), RowFinish::kLimitSeparate, RowCode::kPortable, conv.get()));
  // A black-only grey job has no limiter curves: only the black-only finish.
  job->colorMode = 1;
  job->printMode = 0x1300;  // black-only
  EXPECT_FALSE(PrepareRowConversion(job.get(), job.get(), RowFinish::kLimitSeparate, RowCode::kPortable, conv.get()));
  EXPECT_TRUE(PrepareRowConversion(job.get(), job.get(), RowFinish::kBlackOnly, RowCode::kPortable, conv.get()));
  if (!RowCodeAvx2Available()) {
    EXPECT_FALSE(PrepareRowConversion(job.get(), job.get(), RowFinish::kBlackOnly, RowCode::kAvx2, conv.get()));
  }
}

}  // namespace
