// The row inks of the line converters against the pixel cache they stand
// in for: the same values pixel by pixel and the same cache afterwards, over
// the lines of a converter call in both directions of travel, on rows that
// start with white, are all white, or repeat (two lines over one row), with
// white converting to ink so that the cache's empty start shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/job_state.h"
#include "base/threads.h"

#include "color/color_test_support.h"
#include "color/convert_row.h"
#include "halftone/halftone_context.h"
#include "halftone/pixel_cache.h"
#include "halftone/row_inks.h"

namespace {

using converters::PixelCache;

struct Line {
  int row;
  bool leftToRight;
};

struct RowInksCase {
  const char* name;
  uint8_t selector;    // 1 dither, 2 diffusion
  uint32_t blackOnly;
  std::vector<Line> lines;  // the lines of one converter call
};

constexpr int kWidth = 9;
// Row 0 white, then a colour, a repeat, white again and another colour;
// row 1 all white; row 2 white at both ends.
const uint32_t kRows[3][kWidth] = {
    {0xFFFFFF, 0xFFFFFF, 0x203040, 0x203040, 0xFFFFFF, 0x80FF10, 0xFFFFFF, 0x000000, 0xFFFFFF},
    {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0xFFFFFF, 0x102030, 0xFFFFFF, 0xFFFFFF, 0xF0E0D0, 0xF0E0D0, 0x7F7F7F, 0xFFFFFF, 0xFFFFFF},
};

TEST(RowInks, GiveThePixelCacheValuesAndLeaveItsState) {
  const RowInksCase kCases[] = {
      {"serpentine", 2, 0, {{1, true}, {0, false}, {2, true}, {1, false}, {0, true}}},
      {"backward first", 2, 0, {{0, false}, {2, true}, {2, false}}},
      {"doubled", 2, 0, {{0, true}, {0, false}, {2, true}, {2, false}}},
      {"doubled white first", 2, 0, {{1, true}, {1, false}, {2, false}, {2, true}}},
      {"dither", 1, 0, {{2, true}, {1, true}, {0, true}}},
      {"black only", 2, 1, {{1, false}, {0, false}, {0, true}, {2, true}}},
  };
  std::vector<uint8_t> pixels(3 * kWidth * 3);
  for (int r = 0; r < 3; ++r)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) pixels[3 * (kWidth * r + x) + c] = static_cast<uint8_t>(kRows[r][x] >> (16 - 8 * c));

  int sameAsLastCalls = 0;
  for (const RowInksCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ColorJob job;
    job.UseBuiltIn(0);
    job->halftoneSelector = c.selector;
    HalftoneState state{};
    state.blackOnly = c.blackOnly;
    HalftoneContext ht{};
    ht.halftoneState = &state;
    // White takes ink, so a cache that starts empty differs from it.
    for (int k = 0; k < 4; ++k) job->inkCurves[1024 * k] = 300;
    job->greyInkCurve[0] = 300;
    const RowFinish finish = c.blackOnly != 0 ? RowFinish::kBlackOnly
                             : c.selector == 1 ? RowFinish::kLimitShared
                                               : RowFinish::kLimitSeparate;
    const uint8_t white[3] = {255, 255, 255};
    const InkValues whiteInk = ConvertPixelAndFinish(job.get(), job.get(), white, finish);
    ASSERT_NE(whiteInk.ink[INK_BLACK] | whiteInk.ink[INK_CYAN], 0) << "white must take ink here";

    converters::PrepareRowInks(job.get(), &ht, job.get(), kWidth);
    ASSERT_NE(ht.rowInks, nullptr);
    converters::ForgetRowInks(&ht);
    PixelCache rowCache, pixelCache;
    const InkValues* lastInks = nullptr;
    std::vector<InkValues> lastValues;
    for (const Line& line : c.lines) {
      const uint8_t* row = pixels.data() + 3 * kWidth * line.row;
      bool sameAsLast = false;
      const InkValues* inks =
          converters::SpanInks(&ht, row, kWidth, line.leftToRight, &rowCache, &sameAsLast);
      ASSERT_NE(inks, nullptr);
      // "The same as last" promises the very values of the last call.
      if (sameAsLast) {
        ++sameAsLastCalls;
        EXPECT_EQ(inks, lastInks) << "row " << line.row;
        for (int x = 0; x < kWidth; ++x) {
          EXPECT_EQ(std::memcmp(inks[x].ink, lastValues[x].ink, sizeof inks[x].ink), 0)
              << "row " << line.row << " pixel " << x;
        }
      }
      lastInks = inks;
      lastValues.assign(inks, inks + kWidth);
      for (int n = 0; n < kWidth; ++n) {
        const int x = line.leftToRight ? n : kWidth - 1 - n;
        if (c.selector == 1) {
          converters::LookUpPixel<LimitInkShared>(job.get(), job.get(), row + 3 * x, c.blackOnly != 0, &pixelCache);
        } else {
          converters::LookUpPixel<LimitInkSeparate>(job.get(), job.get(), row + 3 * x, c.blackOnly != 0, &pixelCache);
        }
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(inks[x].ink[k], pixelCache.ink[k]) << "row " << line.row << " pixel " << x << " ink " << k;
        }
      }
      EXPECT_EQ(rowCache.rgb, pixelCache.rgb);
      EXPECT_EQ(std::memcmp(rowCache.ink, pixelCache.ink, sizeof rowCache.ink), 0);
    }
    FreeHalftoneWork(&ht);
  }
  EXPECT_GT(sameAsLastCalls, 0) << "a second line over the same row gets the same values";
}

// Two contexts work their bands at once, each with its own helper
// converting rows ahead (one band top down, the other bottom up, their rows
// asked for in turn): every row gets the values a context without a helper
// gives it, and releasing a context's helper clears it.
TEST(RowInks, ContextsConvertAheadWithHelpersOfTheirOwn) {
  if (FilterThreads() < 2) GTEST_SKIP() << "rows are converted ahead with two threads only";
  constexpr int kBandWidth = 57, kBandRows = 45;
  std::vector<uint8_t> pixels(3 * kBandWidth * kBandRows);
  std::mt19937 rng(11);
  // Runs of equal pixels, so that rows also start with the cached pixel.
  for (size_t i = 0; i < pixels.size(); i += 3) {
    if (i == 0 || rng() % 4 != 0) {
      for (int c = 0; c < 3; ++c) pixels[i + c] = static_cast<uint8_t>(rng());
    } else {
      std::memcpy(&pixels[i], &pixels[i - 3], 3);
    }
  }
  BandBuffer band{kBandWidth, kBandRows, kBandWidth * kBandRows, pixels.data(), pixels.data(),
                  3 * kBandWidth, BAND_FORMAT_RGB};
  ColorJob job;
  job.UseBuiltIn(0);
  job->halftoneSelector = 2;
  HalftoneState state{};
  struct Worker {
    bool upward;
    bool ahead;
    HalftoneContext ht{};
    PixelCache cache{};
  };
  Worker workers[4] = {{false, true}, {true, true}, {false, false}, {true, false}};
  for (Worker& w : workers) {
    w.ht.halftoneState = &state;
    converters::PrepareRowInks(job.get(), &w.ht, job.get(), kBandWidth);
    ASSERT_NE(w.ht.rowInks, nullptr);
    converters::ForgetRowInks(&w.ht);
    if (w.ahead) converters::StartRowInksAhead(&w.ht, &band, kBandRows, w.upward, 0, kBandWidth);
  }
  ASSERT_NE(workers[0].ht.rowInksAhead, nullptr);
  ASSERT_NE(workers[1].ht.rowInksAhead, nullptr);
  EXPECT_NE(workers[0].ht.rowInksAhead, workers[1].ht.rowInksAhead);
  for (int n = 0; n < kBandRows; ++n) {
    for (int ahead = 0; ahead < 2; ++ahead) {
      Worker& w = workers[ahead];
      Worker& plain = workers[ahead + 2];
      const int r = w.upward ? kBandRows - 1 - n : n;
      const uint8_t* row = pixels.data() + size_t{3} * kBandWidth * r;
      const InkValues* got = converters::SpanInks(&w.ht, row, kBandWidth, true, &w.cache);
      const InkValues* want = converters::SpanInks(&plain.ht, row, kBandWidth, true, &plain.cache);
      ASSERT_NE(got, nullptr);
      ASSERT_NE(want, nullptr);
      for (int x = 0; x < kBandWidth; ++x) {
        ASSERT_EQ(std::memcmp(got[x].ink, want[x].ink, sizeof got[x].ink), 0)
            << (w.upward ? "bottom up" : "top down") << " row " << r << " pixel " << x;
      }
    }
  }
  for (Worker& w : workers) {
    converters::StopRowInksAhead(&w.ht);
    converters::ReleaseRowInksAhead(&w.ht);
    EXPECT_EQ(w.ht.rowInksAhead, nullptr);
    FreeHalftoneWork(&w.ht);
  }
}

}  // namespace
