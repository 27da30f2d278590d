// The error diffusion kernels on hand-set error rows and noise: the gather
// weights and rounding, the 16-bit wrap, the floor, the threshold offset and
// its caps, the dot levels, zero ink, bit order, cursor steps, channel order
// and black-only printing, and the symmetry of the two directions.
#include <gtest/gtest.h>

#include <vector>

#include "halftone/converter_test_support.h"

namespace {

using halftone_test::kS1;
using halftone_test::kS2;
using halftone_test::kS4;
using halftone_test::Levels;
using halftone_test::SetLevels;

// Three interleaved rows per ink (slot 0 current, 1 previous, 2 before
// previous) with room for 16 dots; the cursors stand at dot kDot.
constexpr int kDots = 16;
constexpr int kDot = 6;

struct KernelRig {
  HalftoneState s{};
  std::vector<int16_t> rows[4];
  int16_t noise[1024] = {};  // all quiet unless a test says otherwise

  explicit KernelRig(const Levels& levels, bool blackOnly = true) {
    s.noise = noise;
    s.blackOnly = blackOnly ? 1 : 0;
    for (int c = 0; c < 4; ++c) {
      rows[c].assign(3 * (kDots + 4), 0);
      ChannelState& ch = s.channels[c];
      SetLevels(&ch, levels);
      ch.cursorCurrent = &rows[c][3 * (kDot + 2)];
      ch.cursorPrevious = &rows[c][3 * (kDot + 2) + 1];
      ch.cursorBeforePrevious = &rows[c][3 * (kDot + 2) + 2];
    }
  }
  int16_t& Current(int c, int dx) { return rows[c][3 * (kDot + 2 + dx)]; }
  int16_t& Previous(int c, int dx) { return rows[c][3 * (kDot + 2 + dx) + 1]; }
  int16_t& BeforePrevious(int c, int dx) { return rows[c][3 * (kDot + 2 + dx) + 2]; }
  // Gives channel c the working value `work` (average of the neighbours plus
  // the ink value) through the before-previous row alone.
  void SetWork(int c, int work, int value) {
    s.channels[c].value = static_cast<int16_t>(value);
    BeforePrevious(c, 0) = static_cast<int16_t>(8 * (work - value));
  }
};

struct Pair {
  const char* name;
  KernelFn forward, backward;
  int bits;
};
const Pair kPairs[] = {
    {"1 bit", Diffuse1Forward, Diffuse1Backward, 1},
    {"2 bit", Diffuse2Forward, Diffuse2Backward, 2},
    {"2 bit wide", Diffuse2WideForward, Diffuse2WideBackward, 2},
};

// ---- gather ----------------------------------------------------------------------

TEST(KernelTest, GatherWeightsRoundingAndWrap) {
  struct Case {
    const char* what;
    int16_t previousLeft, previousHere, previousRight, beforePrevious;
    int16_t currentNear, currentFar;  // one and two dots back along the line
    int16_t stored;                   // with ink value 1: no dot below 2
  };
  const Case cases[] = {
      // -8 - 32 - 24 - 32 - 96 - 40 = -232; / 8 = -29; + 1
      {"weights 1 2 1 / 1 / 2 1", -8, -16, -24, -32, -48, -40, -28},
      // -9 / 8 rounds down to -2
      {"rounds down", 0, 0, 0, -9, 0, 0, -1},
      {"rounds down, previous row", -3, -3, 0, 0, 0, 0, -1},
      // 8 x 8000 = 64000 wraps to -1536 in 16 bits; / 8 = -192
      {"16-bit wrap", 8000, 8000, 8000, 8000, 8000, 8000, -191},
  };
  for (const Pair& p : kPairs) {
    for (const Case& c : cases) {
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(testing::Message()
                     << p.name << " " << c.what << (forward ? " forward" : " backward"));
        KernelRig rig(kS1);
        const int back = forward ? -1 : 1;  // the side the line comes from
        rig.Previous(0, -1) = c.previousLeft;
        rig.Previous(0, 0) = c.previousHere;
        rig.Previous(0, 1) = c.previousRight;
        rig.BeforePrevious(0, 0) = c.beforePrevious;
        rig.Current(0, back) = c.currentNear;
        rig.Current(0, 2 * back) = c.currentFar;
        rig.s.channels[0].value = 1;
        (forward ? p.forward : p.backward)(&rig.s);
        EXPECT_EQ(rig.Current(0, 0), c.stored);
        EXPECT_EQ(rig.s.channels[0].work, c.stored);
        EXPECT_EQ(rig.s.channels[0].outByte, 0);
      }
    }
  }
}

// ---- zero ink, floor, threshold offset -----------------------------------------

TEST(KernelTest, ZeroInkNeverMakesADot) {
  for (const Pair& p : kPairs) {
    for (const int work : {-5, 1, 2, 500, 713, 714, 1500, 4000}) {
      SCOPED_TRACE(testing::Message() << p.name << " work " << work);
      for (const Levels& levels : {kS1, kS2, kS4}) {
        KernelRig rig(levels);
        rig.noise[0] = 200;  // a noisy gate: offset 514 + noise[0] = 714
        rig.SetWork(0, work, 0);
        rig.s.channels[0].outByte = 0;
        p.forward(&rig.s);
        EXPECT_EQ(rig.s.channels[0].outByte, 0);
        // The value creeps up by one; at the zero threshold plus the offset
        // it is drained.
        const int creep = work + 1;
        const int expected = creep >= levels.zeroThreshold + 714 ? creep - levels.zeroDrain : creep;
        EXPECT_EQ(rig.Current(0, 0), static_cast<int16_t>(expected));
      }
    }
  }
  // With the quiet offset 2: 1 + 1 reaches it and drops by 388 (325 with S4).
  KernelRig rig(kS1), rig4(kS4);
  rig.SetWork(0, 1, 0), rig4.SetWork(0, 1, 0);
  Diffuse1Forward(&rig.s), Diffuse2Forward(&rig4.s);
  EXPECT_EQ(rig.Current(0, 0), 2 - 388);
  EXPECT_EQ(rig4.Current(0, 0), 2 - 325);
}

TEST(KernelTest, FloorLiftsWithAQuarterOfTheGateEntry) {
  // ErrorFloorTable[512] is -720.
  struct Case {
    int work;
    int16_t gate;
    int16_t stored;
  };
  const Case cases[] = {
      {-3488, -7, -721},                                            // -7 / 4 truncates to -1
      {-3488, 7, -719},  {-3488, 79, -720 + 19}, {-720, -7, -720},  // at the floor: not lifted
      {-721, 0, -720},
  };
  for (const Pair& p : kPairs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << p.name << " work " << c.work << " gate " << c.gate);
      KernelRig rig(kS1);
      rig.noise[0] = c.gate;
      rig.SetWork(0, c.work, 512);
      p.forward(&rig.s);
      EXPECT_EQ(rig.Current(0, 0), c.stored);
      EXPECT_EQ(rig.s.channels[0].outByte, 0);
    }
  }
}

TEST(KernelTest, ThresholdOffsetFromTheNoiseGate) {
  struct Case {
    int16_t gate, drawn;
    int narrow, wide;  // the offset of the narrow and the wide kernels
    bool draws;        // thresholdIndex moves on
  };
  const Case cases[] = {
      {79, 500, 2, 2, false},   {-255, 500, 2, 2, false},    {80, -300, 214, 214, true},
      {255, 0, 514, 514, true}, {80, -513, 2, 2, true},      {80, -512, 2, 2, true},
      {80, -511, 3, 3, true},   {80, 700, 1023, 1214, true}, {80, 1100, 1023, 1535, true},
  };
  // Only the small dot counts, so the offset shows as its threshold.
  const Levels smallOnly = {30000, 30000, 0, 0, 0, 447, 0, 388};
  for (const Case& c : cases) {
    for (const bool wide : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "gate " << c.gate << " drawn " << c.drawn << (wide ? " wide" : " narrow"));
      const int offset = wide ? c.wide : c.narrow;
      const KernelFn kernel = wide ? Diffuse2WideForward : Diffuse2Forward;
      for (const int work : {offset - 1, offset}) {
        KernelRig rig(smallOnly);
        rig.s.noiseIndex = 5, rig.s.thresholdIndex = 9;
        rig.noise[5] = c.gate;
        rig.noise[9] = c.drawn;
        rig.SetWork(0, work, 100);
        kernel(&rig.s);
        EXPECT_EQ(rig.s.channels[0].outByte, work >= offset ? 1 : 0) << "work " << work;
        EXPECT_EQ(rig.s.noiseIndex, 6u);
        EXPECT_EQ(rig.s.thresholdIndex, c.draws ? 10u : 9u);
      }
    }
  }
  // The 1-bit kernels: a dot from the offset on.
  for (const int work : {213, 214}) {
    KernelRig rig(kS1);
    rig.noise[0] = 90;
    rig.noise[1] = -300;
    rig.s.thresholdIndex = 1;
    rig.SetWork(0, work, 1023);
    Diffuse1Forward(&rig.s);
    EXPECT_EQ(rig.s.channels[0].outByte, work >= 214 ? 1 : 0);
  }
}

TEST(KernelTest, IndexesWrapBeforeUse) {
  KernelRig rig(kS1);
  rig.s.noiseIndex = 1023 + 1024 * 7;
  rig.s.thresholdIndex = 2047;
  rig.noise[1023] = 100;  // gate and drawn entry: offset 614
  for (const int work : {613, 614}) {
    rig.s.noiseIndex = 1023 + 1024 * 7, rig.s.thresholdIndex = 2047;
    rig.s.channels[0].outByte = 0;
    rig.s.channels[0].cursorCurrent = &rig.Current(0, 0);
    rig.s.channels[0].cursorPrevious = &rig.Previous(0, 0);
    rig.s.channels[0].cursorBeforePrevious = &rig.BeforePrevious(0, 0);
    rig.SetWork(0, work, 700);
    Diffuse1Forward(&rig.s);
    EXPECT_EQ(rig.s.channels[0].outByte, work >= 614 ? 1 : 0);
    EXPECT_EQ(rig.s.noiseIndex, 1024u);  // reduced to 1023, then moved on
    EXPECT_EQ(rig.s.thresholdIndex, 1024u);
  }
}

// ---- dot levels, bit order, cursors -----------------------------------------------

TEST(KernelTest, TwoBitLevels) {
  struct Case {
    int work;
    int level;
    int16_t stored;
  };
  // Level set S2 with the quiet offset 2: large from 508 (less 1023), medium
  // from 308 (less 506), small from 2 (less 447).
  const Case cases[] = {
      {1600, 3, 577}, {508, 3, -515}, {507, 2, 1}, {308, 2, -198},
      {307, 1, -140}, {2, 1, -445},   {1, 0, 1},   {-300, 0, -300},
  };
  for (const Case& c : cases) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(testing::Message() << "work " << c.work << (forward ? " forward" : " backward"));
      KernelRig rig(kS2);
      rig.SetWork(0, c.work, 200);
      (forward ? Diffuse2Forward : Diffuse2Backward)(&rig.s);
      EXPECT_EQ(rig.s.channels[0].outByte, forward ? c.level : c.level << 6);
      EXPECT_EQ(rig.Current(0, 0), c.stored);
    }
  }
}

TEST(KernelTest, BitOrderAndCursorSteps) {
  for (const Pair& p : kPairs) {
    for (const bool forward : {true, false}) {
      SCOPED_TRACE(testing::Message() << p.name << (forward ? " forward" : " backward"));
      KernelRig rig(kS1);
      ChannelState& ch = rig.s.channels[0];
      ch.outByte = 0x1B;
      rig.SetWork(0, 2000, 1023);  // the largest dot
      int16_t* const current = ch.cursorCurrent;
      int16_t* const previous = ch.cursorPrevious;
      int16_t* const beforePrevious = ch.cursorBeforePrevious;
      (forward ? p.forward : p.backward)(&rig.s);
      const int top = (1 << p.bits) - 1;
      const int expected =
          forward ? ((0x1B << p.bits) | top) & 0xFF : (0x1B >> p.bits) | (top << (8 - p.bits));
      EXPECT_EQ(ch.outByte, expected);
      const int step = forward ? 3 : -3;
      EXPECT_EQ(ch.cursorCurrent, current + step);
      EXPECT_EQ(ch.cursorPrevious, previous + step);
      EXPECT_EQ(ch.cursorBeforePrevious, beforePrevious + step);
      EXPECT_EQ(*current, ch.work);
    }
  }
}

// ---- channels -----------------------------------------------------------------------

// The inks take the noise in the order black, cyan, magenta, yellow: one
// gate entry each, and the next threshold entry for each open gate.
TEST(KernelTest, ChannelOrderOfTheNoise) {
  const Levels smallOnly = {30000, 30000, 0, 0, 0, 447, 0, 388};
  KernelRig rig(smallOnly, false);
  rig.s.noiseIndex = 20, rig.s.thresholdIndex = 40;
  rig.noise[20] = 0, rig.noise[21] = 90, rig.noise[22] = 0,
  rig.noise[23] = 90;                         // cyan, yellow open
  rig.noise[40] = -300, rig.noise[41] = 100;  // cyan 214, yellow 614
  const int works[4] = {2, 214, 2, 613};      // black and magenta at the quiet offset
  for (int c = 0; c < 4; ++c) rig.SetWork(c, works[c], 50);
  Diffuse2Forward(&rig.s);
  EXPECT_EQ(rig.s.channels[CH_BLACK].outByte, 1);
  EXPECT_EQ(rig.s.channels[CH_CYAN].outByte, 1);
  EXPECT_EQ(rig.s.channels[CH_MAGENTA].outByte, 1);
  EXPECT_EQ(rig.s.channels[CH_YELLOW].outByte, 0);  // 613 < 614
  EXPECT_EQ(rig.s.noiseIndex, 24u);
  EXPECT_EQ(rig.s.thresholdIndex, 42u);
}

TEST(KernelTest, BlackOnlyLeavesTheColoursAlone) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.name);
    KernelRig rig(kS2, true);
    rig.noise[0] = 120;
    for (int c = 0; c < 4; ++c) rig.SetWork(c, 900, 600);
    const HalftoneState before = rig.s;
    const std::vector<int16_t> cyanRows = rig.rows[CH_CYAN];
    p.forward(&rig.s);
    EXPECT_NE(rig.s.channels[CH_BLACK].outByte, 0);
    for (int c = CH_CYAN; c <= CH_YELLOW; ++c) {
      EXPECT_EQ(rig.s.channels[c].outByte, before.channels[c].outByte);
      EXPECT_EQ(rig.s.channels[c].work, before.channels[c].work);
      EXPECT_EQ(rig.s.channels[c].cursorCurrent, before.channels[c].cursorCurrent);
    }
    EXPECT_EQ(rig.rows[CH_CYAN], cyanRows);
    EXPECT_EQ(rig.s.noiseIndex, 1u);
    EXPECT_EQ(rig.s.thresholdIndex, 1u);
  }
}

// ---- directions and a line -------------------------------------------------------------

// Mirrored errors and the same noise give the same dot and error.
TEST(KernelTest, BothDirectionsDecideAlike) {
  for (const Pair& p : kPairs) {
    for (int trial = 0; trial < 50; ++trial) {
      SCOPED_TRACE(testing::Message() << p.name << " trial " << trial);
      KernelRig f(kS2), b(kS2);
      const int16_t e[6] = {static_cast<int16_t>(trial * 37 % 400 - 200),
                            static_cast<int16_t>(trial * 11 % 300),
                            static_cast<int16_t>(-trial * 5),
                            static_cast<int16_t>(trial * 23 % 500 - 100),
                            static_cast<int16_t>(trial * 7),
                            static_cast<int16_t>(trial * 13 % 90)};
      for (KernelRig* r : {&f, &b}) {
        r->noise[0] = static_cast<int16_t>(trial * 29 % 511 - 255);
        r->noise[1] = static_cast<int16_t>(trial * 53 % 511 - 255);
        r->BeforePrevious(0, 0) = e[3];
        r->Previous(0, 0) = e[1];
        r->s.channels[0].value = static_cast<int16_t>(trial * 20);
      }
      f.Previous(0, -1) = e[0], f.Previous(0, 1) = e[2], f.Current(0, -1) = e[4],
                    f.Current(0, -2) = e[5];
      b.Previous(0, 1) = e[0], b.Previous(0, -1) = e[2], b.Current(0, 1) = e[4],
                    b.Current(0, 2) = e[5];
      p.forward(&f.s);
      p.backward(&b.s);
      const int fwdLevel = f.s.channels[0].outByte;
      const int bwdLevel = b.s.channels[0].outByte >> (8 - p.bits);
      EXPECT_EQ(fwdLevel, bwdLevel);
      EXPECT_EQ(f.Current(0, 0), b.Current(0, 0));
    }
  }
}

// Level set S1, full ink and no error: every dot is set and the error stays
// at zero along the line.
TEST(KernelTest, FullInkWithS1SetsEveryDot) {
  HalftoneState s{};
  s.noise = NoiseTable;
  s.blackOnly = 1;
  SetLevels(&s.channels[0], kS1);
  std::vector<int16_t> rows(3 * (300 + 4), 0);
  s.channels[0].cursorCurrent = &rows[6];
  s.channels[0].cursorPrevious = &rows[7];
  s.channels[0].cursorBeforePrevious = &rows[8];
  s.channels[0].value = 1023;
  for (int d = 0; d < 300; ++d) {
    Diffuse1Forward(&s);
    ASSERT_EQ(s.channels[0].outByte & 1, 1) << "dot " << d;
    ASSERT_EQ(s.channels[0].work, 0) << "dot " << d;
  }
}

}  // namespace
