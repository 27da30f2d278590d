// The row inks of the line converters against the pixel cache they stand
// in for: the same values pixel by pixel and the same cache afterwards, over
// the lines of a converter call in both directions of travel, on rows that
// start with white, are all white, or repeat (two lines over one row), with
// white converting to ink so that the cache's empty start shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace
