// The halftone set-up of a page: the mode rows and their keys, the dot
// geometry and levels they install, and the seeded error rows.
#include "halftone/halftone_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "halftone/converter_test_support.h"
#include "halftone/converters.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "page/print_mode.h"

namespace {

using halftone_test::HalftoneTestContext;
using halftone_test::HalftoneWorkMemory;

// A page setup for `printMode` (colour unless the mode is monochrome) with
// the halftone record and its error rows for a band of 64 pixels.
class SetupRig {
 public:
  // Opens the rig for a 64-pixel band. The error rows hang off the context, so each test works
  // through one context pointer.
  explicit SetupRig(uint16_t printMode) : work_(&ctx_, 64) {
    ctx_.printMode = printMode;
    // The colour mode set here is only a default; a test may overwrite it before it calls
    // SelectHalftoneMode.
    ctx_.colorMode = (printMode & MODE_MONO) != 0 ? 1 : 2;
  }
  HalftoneTestContext* ctx() { return &ctx_; }
  int16_t* errorLine(int i) { return work_.errorLine(i); }

 private:
  // Declared before `work_` because members are initialised in declaration order and `work_` is
  // built from the address of this context.
  HalftoneTestContext ctx_{};
  HalftoneWorkMemory work_;
};

// ---- SelectHalftoneMode --------------------------------------------------

TEST(SelectHalftoneModeTest, KeysOfTheGlossyMode) {
  struct Case {
    int16_t media;
    int16_t paper;
    uint32_t key;
    int16_t upper, small, zeroDrain;  // identify the level set
  };
  // All three cases start from 0x2508 & 0x2F0F = 0x2508. Media 1 adds 0x40, paper 20 with media 0
  // adds 0x10, and media 4 with paper 9 adds neither.
  const Case cases[] = {
      {1, 9, 0x2548, 400, 362, 325},  // S4
      {0, 20, 0x2518, 300, 731, 388}, // S3
      {4, 9, 0x2508, 300, 731, 388},  // S3
  };
  for (const Case& c : cases) {
    SetupRig t(0x2508);
    HalftoneTestContext* ctx = t.ctx();
    ctx->mediaType = c.media;
    ctx->paperSize = c.paper;
    ctx->halftoneSelector = 2;
    EXPECT_EQ(DiffusionKey(ctx), c.key);
    // The test context stands in for both the page set-up and the halftone record, so it is passed
    // twice.
    SelectHalftoneMode(ctx, ctx);
    EXPECT_EQ(ctx->lineConverter, &DiffuseLinesDoubled);
    EXPECT_EQ(ctx->planeStride, 1544u);
    EXPECT_EQ(ctx->dotsPerByte, 4u);
    EXPECT_EQ(ctx->bitsPerDot, 2u);
    EXPECT_EQ(ctx->dotRepeat, 1u);
    EXPECT_EQ(ctx->forwardKernel, &Diffuse2Forward);
    EXPECT_EQ(ctx->backwardKernel, &Diffuse2Backward);
    // A diffusion row has one level set for the four inks, so every channel must hold the same
    // numbers.
    for (const ChannelState& ch : ctx->halftoneState->channels) {
      EXPECT_EQ(ch.upper, c.upper);
      EXPECT_EQ(ch.small, c.small);
      EXPECT_EQ(ch.zeroDrain, c.zeroDrain);
      EXPECT_EQ(ch.lower, 0);
      EXPECT_EQ(ch.zeroThreshold, 0);
    }
    // Compares addresses: the state must point at the shared table, not at a copy of it.
    EXPECT_EQ(ctx->halftoneState->noise, NoiseTable);
  }
}

TEST(SelectHalftoneModeTest, DitherRowsAndBlackOnly) {
  struct Case {
    uint16_t mode;
    int16_t colorMode;
    uint32_t dotRepeat;
    uint32_t blackOnly;
  };
  // The dither key keeps only printMode & 0x0F0F, so 0x0300, 0x0310 and 0x1300 all come to 0x0300
  // and repeat each dot once. Black-only printing differs among them, as it goes with the colour
  // mode and not with the key.
  const Case cases[] = {
      {0x0107, 2, 4, 0}, {0x1106, 1, 3, 1}, {0x0205, 2, 2, 0},
      {0x0300, 2, 1, 0}, {0x0310, 2, 1, 0}, {0x1300, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SetupRig t(c.mode);
    HalftoneTestContext* ctx = t.ctx();
    ctx->colorMode = c.colorMode;
    ctx->halftoneSelector = 1;
    // Planted before the call, so the check below can tell a kernel left alone from one that was
    // installed or cleared.
    ctx->forwardKernel = &Diffuse1Forward;
    SelectHalftoneMode(ctx, ctx);
    EXPECT_EQ(ctx->lineConverter, &DitherLines);
    EXPECT_EQ(ctx->planeStride, 1544u);
    EXPECT_EQ(ctx->dotsPerByte, 8u);
    EXPECT_EQ(ctx->bitsPerDot, 1u);
    EXPECT_EQ(ctx->dotRepeat, c.dotRepeat) << std::hex << c.mode;
    EXPECT_EQ(ctx->forwardKernel, &Diffuse1Forward);  // left as it was
    EXPECT_EQ(ctx->halftoneState->blackOnly, c.blackOnly);
  }
  // Monochrome on other media prints with all four inks.
  SetupRig t(0x7300);
  // Selector 2 takes the diffusion path, where 0x7300 & 0x2F0F gives 0x2300. Colour mode 1 alone
  // must therefore not switch black-only printing on.
  t.ctx()->colorMode = 1;
  t.ctx()->halftoneSelector = 2;
  SelectHalftoneMode(t.ctx(), t.ctx());
  EXPECT_EQ(t.ctx()->halftoneState->blackOnly, 0u);
}

// The dot geometry a diffusion page gets comes from its print mode. These
// are the plane stride, dots per byte, bits per dot and dots per pixel each
// key's row has always given, written out once by key.
TEST(SelectHalftoneModeTest, GeometryOfEveryDiffusionRow) {
  struct Case {
    uint16_t mode;
    int16_t media, paper;
    uint32_t key;
    uint32_t planeStride, dotsPerByte, bitsPerDot, dotRepeat;
  };
  // Dots per byte times bits per dot is 8 in every case. A wide plane of 3088 bytes at 4 dots per
  // byte holds 12352 dots, as many as 1544 bytes at 8; the narrow two-bit planes hold 6176. A 0x10
  // in the mode itself is masked off, so 0x2310 with media 4 has key 0x2300.
  const Case cases[] = {
      {0x0107, 0, 9, 0x107, 1544, 8, 1, 4},     {0x1106, 0, 9, 0x106, 1544, 8, 1, 3},
      {0x0205, 0, 9, 0x205, 1544, 8, 1, 2},     {0x0300, 0, 9, 0x300, 1544, 8, 1, 1},
      {0x0107, 0, 20, 0x117, 1544, 8, 1, 4},    {0x1106, 0, 20, 0x116, 1544, 8, 1, 3},
      {0x0205, 0, 20, 0x215, 1544, 8, 1, 2},    {0x0300, 0, 20, 0x310, 1544, 8, 1, 1},
      {0x2205, 0, 9, 0x2205, 1544, 4, 2, 2},    {0x2300, 0, 9, 0x2300, 1544, 4, 2, 1},
      {0x2205, 0, 20, 0x2215, 1544, 4, 2, 2},   {0x2300, 0, 20, 0x2310, 1544, 4, 2, 1},
      {0x2310, 4, 9, 0x2300, 1544, 4, 2, 1},    {0x2508, 4, 9, 0x2508, 1544, 4, 2, 1},
      {0x2500, 0, 9, 0x2500, 3088, 4, 2, 2},    {0x2600, 0, 9, 0x2600, 3088, 4, 2, 2},
      {0x2700, 0, 9, 0x2700, 3088, 4, 2, 2},    {0x2508, 0, 20, 0x2518, 1544, 4, 2, 1},
      {0x2500, 0, 20, 0x2510, 3088, 4, 2, 2},   {0x2510, 4, 9, 0x2500, 3088, 4, 2, 2},
      {0x2508, 3, 9, 0x2548, 1544, 4, 2, 1},    {0x2500, 1, 9, 0x2540, 3088, 4, 2, 2},
      {0x2600, 1, 9, 0x2640, 3088, 4, 2, 2},    {0x2700, 1, 9, 0x2740, 3088, 4, 2, 2},
      {0x2600, 0, 20, 0x2610, 3088, 4, 2, 2},   {0x3700, 0, 9, 0x2700, 3088, 4, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << " key " << c.key);
    SetupRig t(c.mode);
    HalftoneTestContext* ctx = t.ctx();
    ctx->mediaType = c.media;
    ctx->paperSize = c.paper;
    ctx->halftoneSelector = 2;
    // Fatal, because with a wrong key the geometry below would be compared against another row's
    // numbers.
    ASSERT_EQ(DiffusionKey(ctx), c.key);
    SelectHalftoneMode(ctx, ctx);
    ASSERT_NE(ctx->lineConverter, nullptr);
    EXPECT_EQ(ctx->planeStride, c.planeStride);
    EXPECT_EQ(ctx->dotsPerByte, c.dotsPerByte);
    EXPECT_EQ(ctx->bitsPerDot, c.bitsPerDot);
    EXPECT_EQ(ctx->dotRepeat, c.dotRepeat);
  }
}

TEST(SelectHalftoneModeTest, KeysWithoutARowUseThePlainPaperRowOfTheirMode) {
  struct Case {
    uint32_t key;
    uint32_t rowKey;
  };
  // The fallback drops the media bits 0x40 and 0x10: 0x2245 becomes 0x2205 and 0x2610 becomes
  // 0x2600. The key of a page can thus differ from the key of the row that serves it.
  const Case cases[] = {
      {0x147, 0x107}, {0x146, 0x106}, {0x245, 0x205}, {0x2245, 0x2205},
      {0x340, 0x300}, {0x2340, 0x2300}, {0x2610, 0x2600}, {0x2710, 0x2700},
      // Keys with a row of their own keep it.
      {0x2640, 0x2640}, {0x2310, 0x2310}, {0x117, 0x117},
  };
  for (const Case& c : cases) {
    const DiffusionMode* m = FindDiffusionMode(c.key);
    ASSERT_NE(m, nullptr) << std::hex << c.key;
    EXPECT_EQ(m->key, c.rowKey) << std::hex << c.key;
  }
  // Without media bits there is nothing left to drop, so a mode that has no row gives null.
  EXPECT_EQ(FindDiffusionMode(0x2400), nullptr);
}

// ---- SeedErrorRows ---------------------------------------------------------

TEST(SeedErrorRowsTest, SeedsThreeRowsOfEveryPositionWithinTheLine) {
  SetupRig t(0x2300);
  HalftoneTestContext* ctx = t.ctx();
  // Non-zero starting values make the resets visible. The noise index is the exception: it must
  // come through as 77.
  ctx->halftoneState->rowPhase = 2;
  ctx->halftoneState->thresholdIndex = 5;
  ctx->halftoneState->noiseIndex = 77;
  ctx->lineCounter = 3;
  const uint32_t dots = 200;
  SeedErrorRows(ctx, dots);
  // Three rows of 200 dots plus 4 extra positions make 612 entries. The last, 611, takes table
  // entry 611 % 256 = 99.
  const uint32_t seeded = 3 * (dots + 4);
  // The first peak of each ink in error line order, cyan, magenta, yellow, black, which is not the
  // channel order of HalftoneState.
  const int peaks[4] = {11, 27, 43, 63};
  for (int ink = 0; ink < 4; ++ink) {
    const int16_t* line = t.errorLine(ink);
    int sum = 0;
    for (uint32_t i = 0; i < 256; ++i) sum += line[i];
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(line[peaks[ink]], 252);
    EXPECT_EQ(line[peaks[ink] + 256], 252);  // the table repeats
    EXPECT_EQ(line[0], -4);
    EXPECT_EQ(line[seeded - 1], ErrorSeedTables[ink][(seeded - 1) % 256]);
    EXPECT_EQ(line[seeded], 0);  // past the seeded positions
  }
  EXPECT_EQ(ctx->halftoneState->rowPhase, 0u);
  EXPECT_EQ(ctx->halftoneState->thresholdIndex, 0u);
  EXPECT_EQ(ctx->halftoneState->noiseIndex, 77u);
  EXPECT_EQ(ctx->lineCounter, 0u);
}

TEST(SeedErrorRowsTest, NeverPastTheAllocatedLines) {
  SetupRig t(0x2300);
  HalftoneTestContext* ctx = t.ctx();
  // This width would need 3 * 100004 = 300012 entries, so seeding has to stop at errorLineEntries
  // and leave the guard entries behind it zero.
  SeedErrorRows(ctx, 100000);
  for (int ink = 0; ink < 4; ++ink) {
    const int16_t* line = t.errorLine(ink);
    for (uint32_t i = 0; i < HalftoneWorkMemory::kGuard; ++i) {
      ASSERT_EQ(line[ctx->errorLineEntries + i], 0);
    }
  }
}

TEST(SeedTablesTest, PeaksAtTheirPositions) {
  // The peaks lie 68 and 60 entries apart in turn, also across the wrap from 255 to 0, and no two
  // inks share a position.
  const int peaks[4][4] = {{11, 79, 139, 207}, {27, 95, 155, 223}, {43, 111, 171, 239},
                           {63, 123, 191, 251}};
  for (int ink = 0; ink < 4; ++ink) {
    int count = 0;
    for (int i = 0; i < 256; ++i) {
      const bool peak = std::find(std::begin(peaks[ink]), std::end(peaks[ink]), i) !=
                        std::end(peaks[ink]);
      EXPECT_EQ(ErrorSeedTables[ink][i], peak ? 252 : -4);
      count += peak;
    }
    // A position listed twice or outside 0..255 would pass the loop unnoticed but bring the count
    // below four.
    EXPECT_EQ(count, 4);
  }
}

}  // namespace
