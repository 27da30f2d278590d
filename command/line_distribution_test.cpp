// Line handlers and dot masks.
#include "command/line_distribution.h"

#include <gtest/gtest.h>

#include <cstring>

#include "command/band_output.h"
#include "command/swath_state.h"
#include "command/context_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MaskLineTest, MasksOfTheRepeatedLines) {
  struct Case {
    uint16_t mode;
    uint8_t passCycle;
    uint8_t phase;
    Bytes want;  // masks of bytes 0 to 5 of an all-FF line
  };
  const Case cases[] = {
      // 1200x2400 dpi: one mask per repetition, the order swapping every 32.
      {0x0600, 0, 0, Bytes(6, 0xAA)},
      {0x0600, 1, 1, Bytes(6, 0x55)},
      {0x0600, 32, 0, Bytes(6, 0x55)},
      {0x0600, 33, 1, Bytes(6, 0xAA)},
      {0x0600, 63, 1, Bytes(6, 0xAA)},
      {0x2600, 0, 0, Bytes(6, 0xCC)},
      {0x2600, 1, 1, Bytes(6, 0x33)},
      {0x2600, 32, 0, Bytes(6, 0x33)},
      // 1200x6000 dpi: the mask rotates along the line and with the phase.
      {0x0700, 0, 0, {0x84, 0x21, 0x08, 0x42, 0x10, 0x84}},
      {0x0700, 0, 3, {0x42, 0x10, 0x84, 0x21, 0x08, 0x42}},
      {0x2700, 0, 0, {0xC0, 0x30, 0x0C, 0x03, 0x00, 0xC0}},
      {0x2700, 0, 1, {0x0C, 0x03, 0x00, 0xC0, 0x30, 0x0C}},
  };
  for (const Case& c : cases) {
    TestContext t(c.mode, 0, 8, 8);
    t.ctx()->passCycle = c.passCycle;
    SwathState swath;
    BuildSwathState(t.ctx(), t.ctx(), t.ctx()->dotLines, t.band(), 1, &swath);
    swath.lineBytes = 6;
    swath.phase = c.phase;
    const Bytes line(6, 0xFF);
    const uint8_t* out = MaskLine(t.ctx(), &swath, line.data());
    EXPECT_EQ(out, t.ctx()->scratchBuffer);
    EXPECT_EQ(Bytes(out, out + 6), c.want)
        << std::hex << c.mode << " cycle " << int{c.passCycle} << " phase " << int{c.phase};
  }
}

TEST(MaskLineTest, FiveRepetitionsCoverEveryDotOnce) {
  for (uint16_t mode : {0x0700, 0x2700}) {
    TestContext t(mode, 0, 8, 8);
    SwathState swath;
    BuildSwathState(t.ctx(), t.ctx(), t.ctx()->dotLines, t.band(), 1, &swath);
    swath.lineBytes = 10;
    const Bytes line(10, 0xFF);
    Bytes seen(10, 0);
    for (uint8_t phase = 0; phase < 5; ++phase) {
      swath.phase = phase;
      const uint8_t* out = MaskLine(t.ctx(), &swath, line.data());
      for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(seen[k] & out[k], 0);
        seen[k] |= out[k];
      }
    }
    EXPECT_EQ(seen, Bytes(10, 0xFF)) << std::hex << mode;
  }
}

// One line through the single-pass handler: the slots it stores.
Bytes SinglePassSlots(uint16_t mode, const Bytes& planeFirstBytes, bool bufferHasData) {
  TestContext t(mode, 0, 8, 8);
  CommandTestContext* ctx = t.ctx();
  SwathState swath;
  BuildSwathState(ctx, ctx, ctx->dotLines, t.band(), 1, &swath);
  LoadRasterFormat(ctx, &swath);
  std::memset(ctx->dotLines, 0, 4 * 1544);
  for (int p = 0; p < 4; ++p) ctx->dotLines[p * 1544] = planeFirstBytes[p];
  PassBuffer& pb = ctx->passBuffers[0];
  if (bufferHasData) *pb.write++ = 0x47;
  const uint8_t* before = pb.write;
  swath.lineHandler(ctx, &swath);
  EXPECT_EQ(pb.slotCount, swath.slotsPerRow);
  EXPECT_EQ(swath.planeData, ctx->dotLines + 4 * 1544 + (IsBlackPlaneOnly(mode) ? 3 * 1544 : 0));
  return Bytes(before, static_cast<const uint8_t*>(pb.write));
}

TEST(SinglePassTest, SlotsOfOneLine) {
  // 150 dpi colour: plane lines of 4 bytes; a plane with its first byte 80
  // is the record 47 03 00 20 80 03.
  const Bytes g = {0x47, 0x03, 0x00, 0x20, 0x80, 0x03};
  Bytes all;
  for (int p = 0; p < 4; ++p) {
    if (p == 3) all.push_back(0x5A);
    all.insert(all.end(), g.begin(), g.end());
  }
  EXPECT_EQ(SinglePassSlots(0x107, {0x80, 0x80, 0x80, 0x80}, false), all);
  // Magenta only: cyan "Z", magenta, yellow "Z", "Z", black "Z".
  const Bytes magenta = {0x5A, 0x47, 0x03, 0x00, 0x20, 0x80, 0x03, 0x5A, 0x5A, 0x5A};
  EXPECT_EQ(SinglePassSlots(0x107, {0, 0x80, 0, 0}, false), magenta);
  // No ink: nothing stored at the start of a pass, "ZZZZZ" after data.
  EXPECT_EQ(SinglePassSlots(0x107, {0, 0, 0, 0}, false), Bytes{});
  EXPECT_EQ(SinglePassSlots(0x107, {0, 0, 0, 0}, true), Bytes(5, 0x5A));
  // Black-only layout (monochrome on plain paper): "Z" and the black record,
  // taken from the black plane.
  Bytes mono = {0x5A, 0x47, 0x03, 0x00, 0x20, 0x80, 0x02};
  EXPECT_EQ(SinglePassSlots(0x1106, {0, 0, 0, 0x80}, false), mono);
  EXPECT_EQ(SinglePassSlots(0x1106, {0x80, 0, 0, 0}, true), Bytes(2, 0x5A));
}

}  // namespace
