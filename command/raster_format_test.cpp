// The raster format table and its lookup.
#include "command/raster_format.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "command/context_test_support.h"

namespace {

// FindRasterFormat returns the first record whose four keys match, so a second record with the
// same keys could never be selected.
TEST(RasterFormatTableTest, ThirtyFourRecordsWithUniqueKeys) {
  std::set<std::tuple<int, int, int, int>> keys;
  const RasterFormat* r = RasterFormatRecords();
  for (int i = 0; i < kRasterFormatCount; ++i) {
    EXPECT_TRUE(keys.insert({r[i].modeBits, r[i].resolutionClass, r[i].blackOnlyKey, r[i].layout}).second)
        << "record " << i;
    // A pair differs only in the black-only key.
    if (i % 2 == 1) {
      EXPECT_EQ(r[i].blackOnlyKey, 0x1000);
      EXPECT_EQ(r[i].passCount, r[i - 1].passCount);
      // This compares pointers, not entries: both records of a pair must point at the same maps in
      // the pool.
      EXPECT_EQ(r[i].slotMaps, r[i - 1].slotMaps);
    }
  }
  EXPECT_EQ(keys.size(), 34u);
}

TEST(RasterFormatTableTest, LookupByPrintModeAndLayout) {
  struct Case {
    uint16_t mode;
    uint8_t layout;
    uint16_t passCount;
    uint16_t nozzles;
    uint16_t feedUnit;
    // Differs from the requested layout, less its top bit, only where the lookup falls back.
    uint8_t layoutUsed;
    uint8_t p1, p2;
  };
  const Case cases[] = {
      {0x0107, 0, 1, 94, 160, 0, 0x00, 0x5D},
      {0x1106, 0, 1, 94, 160, 0, 0x00, 0x5D},
      {0x2205, 0, 2, 93, 80, 0, 0x01, 0x5D},
      {0x2300, 0, 4, 93, 40, 0, 0x01, 0x5D},
      {0x5300, 0, 4, 93, 40, 0, 0x01, 0x5D},  // 0x5000 keeps the five-slot records
      {0x2500, 0x80, 8, 93, 20, 0, 0x01, 0x5D},  // borderless: layout 0x80 & 0x7F = 0
      {0x2508, 0, 8, 93, 20, 0, 0x01, 0x5D},
      {0x2600, 0, 16, 93, 10, 0, 0x01, 0x5D},
      {0x2700, 0, 40, 93, 4, 0, 0x01, 0x5D},
      {0x2300, 1, 4, 45, 40, 1, 0x01, 0x2D},
      {0x2700, 0x81, 40, 43, 4, 1, 0x03, 0x2D},
      {0x0107, 0x10, 1, 94, 160, 16, 0x00, 0x5D},
      {0x2205, 0x10, 2, 94, 80, 16, 0x00, 0x5D},
      {0x2300, 0x10, 4, 94, 40, 16, 0x00, 0x5D},
      {0x2500, 0x10, 8, 94, 20, 16, 0x00, 0x5D},
      {0x2310, 4, 8, 94, 40, 4, 0x00, 0x5D},
      {0x2510, 4, 16, 94, 20, 4, 0x00, 0x5D},
      // No record of their own: the layout-0 record of the class.
      {0x0107, 4, 1, 94, 160, 0, 0x00, 0x5D},
      {0x2205, 4, 2, 93, 80, 0, 0x01, 0x5D},
      {0x2600, 4, 16, 93, 10, 0, 0x01, 0x5D},
      {0x2700, 4, 40, 93, 4, 0, 0x01, 0x5D},
      {0x2600, 0x10, 16, 93, 10, 0, 0x01, 0x5D},
      {0x3700, 0x10, 40, 93, 4, 0, 0x01, 0x5D},
      // A class without records: the first record.
      {0x0400, 0, 1, 94, 160, 0, 0x00, 0x5D},
  };
  // Both lookup functions run on each case, so the pass count is checked apart from the record's
  // other values.
  for (const Case& c : cases) {
    CommandTestContext ctx{};
    ctx.printMode = c.mode;
    ctx.rasterLayout = c.layout;
    const RasterFormat& f = FindRasterFormat(&ctx);
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << " layout " << int{c.layout});
    EXPECT_EQ(LookupRasterFormat(&ctx), c.passCount);
    EXPECT_EQ(f.nozzles, c.nozzles);
    EXPECT_EQ(f.feedUnit, c.feedUnit);
    EXPECT_EQ(f.layout, c.layoutUsed);
    // The fallback to layout 0 still matches the black-only key: 0x3700 with layout 0x10 ends at
    // the 0x1000 record. The last resort, record 0, has key 0, so the case for it needs a mode
    // such as 0x0400 that is not black-only.
    EXPECT_EQ(f.blackOnlyKey, BlackOnlyLayout(c.mode) ? 0x1000 : 0);
    EXPECT_EQ(f.pCommandArg1, c.p1);
    EXPECT_EQ(f.pCommandArg2, c.p2);
  }
}

TEST(RasterFormatTableTest, PassesAndStaggerMaps) {
  CommandTestContext ctx{};
  ctx.printMode = 0x2500;
  ctx.rasterLayout = 0x10;
  const RasterFormat& env = FindRasterFormat(&ctx);
  EXPECT_TRUE(env.hasStaggerMap);
  // At feed unit 20 a head of 94 nozzle rows spans 94 × 160 / 20 = 752 lines; the seven later
  // passes take one each, which leaves 745 for pass 0.
  EXPECT_EQ(env.passLines[0], 745);
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(env.passLines[i], 1);
    EXPECT_EQ(env.staggerMap[i], i);
  }
  // Pass 0 sends buffer 1, and the last pass wraps round to buffer 0.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(env.passBufferIndex[i], (i + 1) % 8);
  EXPECT_EQ(env.mapCount, 8);

  ctx.printMode = 0x2310;
  ctx.rasterLayout = 4;
  const RasterFormat& tr = FindRasterFormat(&ctx);
  EXPECT_FALSE(tr.hasStaggerMap);
  EXPECT_EQ(tr.mapCount, 2);
  // Eight equal passes cover the head: 8 × 47 lines × 40 units = 15040 = 94 × 160.
  EXPECT_EQ(tr.passFeed[5], 47);
}

// Only bits 0x1000 and 0x4000 decide: one alone gives true, both or neither false. Bit 0x2000 has
// no effect, as 0x1300 and 0x3300 show.
TEST(RasterFormatTableTest, BlackOnlyLayout) {
  EXPECT_FALSE(BlackOnlyLayout(0x2300));
  EXPECT_TRUE(BlackOnlyLayout(0x1300));
  EXPECT_TRUE(BlackOnlyLayout(0x3300));
  EXPECT_FALSE(BlackOnlyLayout(0x5300));
  EXPECT_FALSE(BlackOnlyLayout(0x7300));
}

}  // namespace
