// The line converters: dot packing, direction, pixel order and repeat, the
// row cursors and their rotation within and across calls, noise steps,
// white chunks, the pixel cache, black-only printing, bounds, the fused
// colour and black-only lines against the kernels called per dot, and the
// dither converter against its definition.
//
// This program links its own ConvertPixel and ink limiters in place of the
// colour stage's, so that the ink value of every pixel is known: a pixel maps
// to the inks registered for it, or else cyan, magenta and yellow follow
// 255 - R, G, B scaled to 0..1023 and black follows 255 - max(R, G, B).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "color/color.h"
#include "halftone/converter_test_support.h"
#include "halftone/diffusion_lines.h"
#include "halftone/dither_bytes.h"

namespace {

struct FakeColour {
  std::map<uint32_t, InkValues> inks;
  int convertCalls = 0;
  int separateCalls = 0;
  int sharedCalls = 0;
};
FakeColour gFake;

uint16_t Scale(int v) { return static_cast<uint16_t>(v * 1023 / 255); }

}  // namespace

InkValues ConvertPixel(const uint8_t* rgb, InkValues* out, const PageSetup*, ColorContext*) {
  ++gFake.convertCalls;
  const uint32_t key = static_cast<uint32_t>(rgb[0]) << 16 | rgb[1] << 8 | rgb[2];
  const auto it = gFake.inks.find(key);
  if (it != gFake.inks.end()) {
    *out = it->second;
  } else {
    const int top = std::max({rgb[0], rgb[1], rgb[2]});
    *out = InkValues{
        {Scale(255 - rgb[0]), Scale(255 - rgb[1]), Scale(255 - rgb[2]), Scale(255 - top)}};
  }
  return *out;
}
InkValues LimitInkSeparate(const InkValues* in, InkValues* out, const ColorContext*) {
  ++gFake.separateCalls;
  *out = *in;
  return *out;
}
InkValues LimitInkShared(const InkValues* in, InkValues* out, const ColorContext*) {
  ++gFake.sharedCalls;
  *out = *in;
  return *out;
}

namespace {

using namespace halftone_test;

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override { gFake = FakeColour{}; }
};

// Registers a colour that gives the four inks (cyan, magenta, yellow, black).
uint32_t Colour(uint32_t rgb, uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
  gFake.inks[rgb] = InkValues{{c, m, y, k}};
  return rgb;
}

// ---- packing ------------------------------------------------------------------

// With 1-bit dots, level set S1 and fresh error rows, an ink of 1023 always
// makes a dot and an ink of 0 never does, so a pixel pattern becomes a known
// bit pattern. D0 = 3, N = 10: byte 0 carries dots 3..7 in its five low bits,
// byte 1 dots 8..12 in its five high bits, in either direction.
TEST_F(ConverterTest, OneBitPackingOfAPartialSpanInBothDirections) {
  const uint32_t on = Colour(0x101010, 1023, 0, 1023, 0);
  const uint32_t off = Colour(0x202020, 0, 0, 1023, 1023);
  const bool pattern[10] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1};  // dots 3..12
  for (uint32_t lineCounter : {0u, 1u}) {
    SCOPED_TRACE(lineCounter ? "right to left" : "left to right");
    Rig rig(OneBit(1), 16, 1, 16);
    rig.ctx.lineCounter = lineCounter;
    for (int i = 0; i < 10; ++i) rig.SetPixel(3 + i, 0, pattern[i] ? on : off);
    EXPECT_NE(rig.Convert(0, 1, 3, 10), 0u);
    EXPECT_EQ(rig.Plane(0, INK_CYAN, 0), 0b000'10110);  // dots 3..7
    EXPECT_EQ(rig.Plane(0, INK_CYAN, 1), 0b01011'000);  // dots 8..12
    EXPECT_EQ(rig.Plane(0, INK_BLACK, 0), 0b000'01001);
    EXPECT_EQ(rig.Plane(0, INK_BLACK, 1), 0b10100'000);
    EXPECT_EQ(rig.Plane(0, INK_YELLOW, 0), 0x1F);
    EXPECT_EQ(rig.Plane(0, INK_YELLOW, 1), 0xF8);
    EXPECT_EQ(rig.Plane(0, INK_MAGENTA, 0), 0x00);
    EXPECT_EQ(rig.Plane(0, INK_MAGENTA, 1), 0x00);
    for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(rig.Plane(0, ink, 2), kSentinel) << "not written";
  }
}

// 2-bit dots: each dot is a field, the first dot of a byte in bits 7 and 6.
// A noise table of zeros keeps the threshold offset at 2, so an ink of 1023
// makes large dots (11) and an ink of 0 none.
TEST_F(ConverterTest, TwoBitFieldsOfAPartialSpanInBothDirections) {
  static const int16_t kQuiet[1024] = {};
  const uint32_t on = Colour(0x101010, 1023, 1023, 1023, 1023);
  const uint32_t off = Colour(0x202020, 0, 0, 0, 0);
  const bool pattern[10] = {1, 1, 0, 1, 0, 0, 1, 1, 1, 0};  // dots 3..12
  for (uint32_t lineCounter : {0u, 1u}) {
    SCOPED_TRACE(lineCounter ? "right to left" : "left to right");
    Rig rig(TwoBit(1), 16, 1, 16);
    rig.state.noise = kQuiet;
    rig.ctx.lineCounter = lineCounter;
    for (int i = 0; i < 10; ++i) rig.SetPixel(3 + i, 0, pattern[i] ? on : off);
    EXPECT_NE(rig.Convert(0, 1, 3, 10), 0u);
    uint8_t expected[4] = {};
    for (int i = 0; i < 10; ++i) {
      const int dot = 3 + i;
      if (pattern[i]) expected[dot / 4] |= static_cast<uint8_t>(3 << (6 - 2 * (dot % 4)));
    }
    for (int ink = 0; ink < 4; ++ink) {
      for (int b = 0; b < 4; ++b) EXPECT_EQ(rig.Plane(0, ink, b), expected[b]) << ink << " " << b;
      EXPECT_EQ(rig.Plane(0, ink, 4), kSentinel);
    }
  }
}

// ---- direction, pixel order, cursors, noise steps (spy kernels) ------------------

struct SpyCall {
  bool forward;
  int cyan;  // the cyan value tells which pixel the dot came from
  std::ptrdiff_t current, previous, beforePrevious;  // black channel, entries
  uint32_t noiseIndex;
};
std::vector<SpyCall> gSpy;
const Rig* gSpyRig = nullptr;

void Spy(HalftoneState* s, bool forward) {
  const ChannelState& k = s->channels[CH_BLACK];
  gSpy.push_back({forward, s->channels[CH_CYAN].value, gSpyRig->Offset(CH_BLACK, k.cursorCurrent),
                  gSpyRig->Offset(CH_BLACK, k.cursorPrevious),
                  gSpyRig->Offset(CH_BLACK, k.cursorBeforePrevious), s->noiseIndex});
  for (ChannelState& ch : s->channels) {
    const int step = forward ? 3 : -3;
    ch.cursorCurrent += step, ch.cursorPrevious += step, ch.cursorBeforePrevious += step;
    ch.outByte = static_cast<uint8_t>(forward ? ch.outByte << 1 | 1 : ch.outByte >> 1 | 0x80);
  }
  s->noiseIndex += 1;
}
void SpyForward(HalftoneState* s) { Spy(s, true); }
void SpyBackward(HalftoneState* s) { Spy(s, false); }

// Pixel (x, y) of a spy band: its cyan value is 100 + x.
void FillSpyBand(Rig* rig) {
  for (int y = 0; y < rig->band.rows; ++y) {
    for (int x = 0; x < rig->band.width; ++x) {
      const uint32_t rgb = 0x400000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
      rig->SetPixel(x, y, Colour(rgb, static_cast<uint16_t>(100 + x), 0, 0, 1));
    }
  }
}

// What the spy must have seen for a run of lines: direction by line, pixels
// in travel order with each repeated dotRepeat times, and the three cursors
// on the slots that the row phase gives, turning by one slot per line.
void ExpectLines(const std::vector<SpyCall>& calls, size_t from, int lines, bool firstForward,
                 bool alternate, uint32_t phase, int firstPixel, int pixels, int repeat) {
  const int dots = pixels * repeat;
  ASSERT_EQ(calls.size(), from + static_cast<size_t>(lines) * dots);
  for (int line = 0; line < lines; ++line) {
    const bool forward = alternate ? ((line % 2 == 0) == firstForward) : firstForward;
    const int slot = static_cast<int>((3 - (phase + line) % 3) % 3);
    for (int i = 0; i < dots; ++i) {
      const SpyCall& c = calls[from + static_cast<size_t>(line) * dots + i];
      const int dot = forward ? firstPixel * repeat + i : (firstPixel + pixels) * repeat - 1 - i;
      SCOPED_TRACE(testing::Message() << "line " << line << " dot " << dot);
      ASSERT_EQ(c.forward, forward);
      ASSERT_EQ(c.cyan, 100 + dot / repeat);
      ASSERT_EQ(c.current, 3 * (dot + 2) + slot);
      ASSERT_EQ(c.previous, 3 * (dot + 2) + (slot + 1) % 3);
      ASSERT_EQ(c.beforePrevious, 3 * (dot + 2) + (slot + 2) % 3);
    }
  }
}

struct SpyCase {
  uint32_t lineCounter, rowPhase, repeat;
  int firstPixel, pixels, rows;
};

TEST_F(ConverterTest, DiffuseLinesDirectionPixelOrderAndRowCursors) {
  const SpyCase cases[] = {
      {0, 0, 1, 0, 8, 4}, {1, 0, 1, 0, 8, 4}, {1, 2, 3, 2, 5, 5},
      {6, 1, 2, 1, 6, 3}, {7, 2, 4, 3, 1, 2},
  };
  for (const SpyCase& sc : cases) {
    SCOPED_TRACE(testing::Message() << "lineCounter " << sc.lineCounter << " phase " << sc.rowPhase
                                    << " repeat " << sc.repeat);
    Mode mode = OneBit(sc.repeat);
    mode.forward = SpyForward, mode.backward = SpyBackward;
    Rig rig(mode, 10, sc.rows, 10 * sc.repeat);
    gSpyRig = &rig;
    gSpy.clear();
    FillSpyBand(&rig);
    rig.ctx.lineCounter = sc.lineCounter;
    rig.state.rowPhase = sc.rowPhase;
    EXPECT_NE(rig.Convert(0, sc.rows, sc.firstPixel, sc.pixels), 0u);
    ExpectLines(gSpy, 0, sc.rows, sc.lineCounter % 2 == 0, true, sc.rowPhase, sc.firstPixel,
                sc.pixels, static_cast<int>(sc.repeat));
    EXPECT_EQ(rig.ctx.lineCounter, sc.lineCounter + sc.rows);
    EXPECT_EQ(rig.state.rowPhase, (sc.rowPhase + sc.rows) % 3);
  }
}

// Calls of 3 and then 2 rows see exactly what one call of 5 rows sees: the
// row cursors are rebuilt from rowPhase and lineCounter at every call.
TEST_F(ConverterTest, RowCursorsContinueAcrossCalls) {
  Mode mode = OneBit(2);
  mode.forward = SpyForward, mode.backward = SpyBackward;
  std::vector<SpyCall> whole, split;
  for (int calls : {1, 2}) {
    Rig rig(mode, 10, 5, 20);
    gSpyRig = &rig;
    gSpy.clear();
    FillSpyBand(&rig);
    rig.ctx.lineCounter = 1;
    rig.state.rowPhase = 1;
    if (calls == 1) {
      EXPECT_NE(rig.Convert(0, 5, 1, 7), 0u);
      whole = gSpy;
    } else {
      EXPECT_NE(rig.Convert(0, 3, 1, 7), 0u);
      EXPECT_NE(rig.Convert(3, 2, 1, 7), 0u);
      split = gSpy;
    }
    EXPECT_EQ(rig.state.rowPhase, 0u);
    EXPECT_EQ(rig.ctx.lineCounter, 6u);
  }
  ASSERT_EQ(whole.size(), split.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(whole[i].forward, split[i].forward) << i;
    EXPECT_EQ(whole[i].current, split[i].current) << i;
    EXPECT_EQ(whole[i].previous, split[i].previous) << i;
    EXPECT_EQ(whole[i].beforePrevious, split[i].beforePrevious) << i;
  }
}

TEST_F(ConverterTest, DiffuseLinesDoubledMakesTwoLinesPerRowAndLeavesLineCounter) {
  Mode mode = Doubled();
  mode.forward = SpyForward, mode.backward = SpyBackward;
  Rig rig(mode, 10, 4, 10);
  gSpyRig = &rig;
  gSpy.clear();
  FillSpyBand(&rig);
  rig.ctx.lineCounter = 5;  // odd, and still every pair starts left to right
  rig.state.rowPhase = 2;
  EXPECT_NE(rig.Convert(0, 4, 2, 6), 0u);
  ExpectLines(gSpy, 0, 8, true, true, 2, 2, 6, 1);
  EXPECT_EQ(rig.ctx.lineCounter, 5u);
  EXPECT_EQ(rig.state.rowPhase, (2u + 8u) % 3);
  // Eight output lines.
  for (int line = 0; line < 8; ++line) EXPECT_NE(rig.Plane(line, INK_CYAN, 1), kSentinel) << line;
  EXPECT_EQ(rig.Plane(8, INK_CYAN, 1), kSentinel);
}

// A left-to-right line starts from the call's own noise position L, moved on
// by the noise entry of its row; a right-to-left line goes on from where the
// kernels left the index. On return the index is L.
TEST_F(ConverterTest, NoiseStepsPerLine) {
  int16_t steps[1024];
  for (int i = 0; i < 1024; ++i) steps[i] = static_cast<int16_t>((i * 37) % 201 - 100);
  for (const bool doubled : {false, true}) {
    SCOPED_TRACE(doubled ? "doubled" : "serpentine");
    Mode mode = doubled ? Doubled() : OneBit(1);
    mode.forward = SpyForward, mode.backward = SpyBackward;
    Rig rig(mode, 8, 40, 8);
    gSpyRig = &rig;
    gSpy.clear();
    rig.state.noise = steps;
    rig.state.noiseIndex = 5;  // steps below zero wrap the unsigned index
    rig.ctx.lineCounter = 2;
    const int firstRow = 33, rows = 3, dots = 8;
    rig.Convert(firstRow, rows, 0, dots);
    uint32_t L = 5;
    const int linesPerRow = doubled ? 2 : 1;
    for (int i = 0; i < rows * linesPerRow; ++i) {
      const bool forward = doubled ? i % 2 == 0 : i % 2 == 0;
      const uint32_t first = gSpy[static_cast<size_t>(i) * dots].noiseIndex;
      if (forward) {
        L += static_cast<uint32_t>(static_cast<int32_t>(steps[firstRow + i / linesPerRow]));
        EXPECT_EQ(first, L) << "line " << i;
      } else {
        EXPECT_EQ(first, L + dots) << "line " << i;
      }
    }
    EXPECT_EQ(rig.state.noiseIndex, L);
  }
}

// ---- white chunks, pixel cache, black-only ------------------------------------------

TEST_F(ConverterTest, WhiteChunkConvertsNothingButTurnsTheErrorRowsAndNoise) {
  for (const Mode& mode : {OneBit(1), TwoBit(2), Doubled()}) {
    const int linesPerRow = mode.converter == DiffuseLinesDoubled ? 2 : 1;
    Rig rig(mode, 40, 4, 40 * mode.dotRepeat);
    gFake = FakeColour{};
    rig.state.noiseIndex = 1000;
    EXPECT_EQ(rig.Convert(0, 4, 2, 30), 0u);
    EXPECT_EQ(gFake.convertCalls, 0);
    EXPECT_EQ(gFake.separateCalls, 0);
    for (int line = 0; line < 4 * linesPerRow; ++line) {
      for (int ink = 0; ink < 4; ++ink) {
        const uint32_t first = 2 * mode.dotRepeat / mode.dotsPerByte;
        const uint32_t last = (32 * mode.dotRepeat - 1) / mode.dotsPerByte;
        for (uint32_t b = first; b <= last; ++b) ASSERT_EQ(rig.Plane(line, ink, b), 0) << line;
      }
    }
    // Zero ink still leaves its small creeping errors behind.
    for (int ink = 0; ink < 4; ++ink) {
      int changed = 0;
      for (int16_t e : rig.errors[ink]) changed += e != 0;
      EXPECT_GE(changed, 30) << "ink " << ink;
    }
    uint32_t L = 1000;
    for (int i = 0; i < 4; ++i) {
      if (linesPerRow == 2 || i % 2 == 0)
        L += static_cast<uint32_t>(static_cast<int32_t>(NoiseTable[i]));
    }
    EXPECT_EQ(rig.state.noiseIndex, L);
    EXPECT_EQ(rig.state.rowPhase, (4u * linesPerRow) % 3);
  }
}

TEST_F(ConverterTest, PixelCacheConvertsEachRunOncePerCall) {
  Rig rig(TwoBit(1), 20, 4, 20);
  const uint32_t grey = 0x808080;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) rig.SetPixel(x, y, grey);
  EXPECT_NE(rig.Convert(0, 4, 0, 20), 0u);
  EXPECT_EQ(gFake.convertCalls, 1);  // one run over four lines, both directions
  EXPECT_EQ(gFake.separateCalls, 1);
  EXPECT_EQ(gFake.sharedCalls, 0);
  // Each call starts from white: leading white is not converted, the grey
  // run is converted again.
  gFake = FakeColour{};
  for (int x = 0; x < 5; ++x) rig.SetPixel(x, 0, 0xFFFFFF);
  EXPECT_NE(rig.Convert(0, 1, 0, 20), 0u);  // lineCounter is 4: left to right
  EXPECT_EQ(gFake.convertCalls, 1);
}

TEST_F(ConverterTest, BlackOnlyTakesBlackFromTheGreyCurve) {
  for (const Mode& mode : {OneBit(1), TwoBit(1)}) {
    Rig rig(mode, 24, 3, 24);
    rig.state.blackOnly = 1;
    rig.ctx.colorMode = 1;
    rig.greyCurve[0xC5] = 1023;  // every other entry 0: no dot
    const uint32_t dark = Colour(0x303030, 1023, 1023, 1023, 0x1C5);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 24; ++x) rig.SetPixel(x, y, dark);
    EXPECT_NE(rig.Convert(0, 3, 0, 24), 0u);
    EXPECT_EQ(gFake.separateCalls, 0);
    const uint32_t bytes = 24 / mode.dotsPerByte;
    for (int line = 0; line < 3; ++line) {
      for (uint32_t b = 0; b < bytes; ++b) {
        EXPECT_EQ(rig.Plane(line, INK_CYAN, b), 0);
        EXPECT_EQ(rig.Plane(line, INK_MAGENTA, b), 0);
        EXPECT_EQ(rig.Plane(line, INK_YELLOW, b), 0);
      }
    }
    // Full black: a dot (of some size) everywhere.
    const uint32_t field = (1u << mode.bitsPerDot) - 1;
    for (int line = 0; line < 3; ++line) {
      for (uint32_t d = 0; d < 24; ++d) {
        const uint32_t b = rig.Plane(line, INK_BLACK, d / mode.dotsPerByte);
        const uint32_t shift = (mode.dotsPerByte - 1 - d % mode.dotsPerByte) * mode.bitsPerDot;
        EXPECT_NE((b >> shift) & field, 0u) << "line " << line << " dot " << d;
      }
    }
    // Only black's error row moved.
    for (int ink : {INK_CYAN, INK_MAGENTA, INK_YELLOW}) {
      for (int16_t e : rig.errors[ink]) ASSERT_EQ(e, 0);
    }
    gFake = FakeColour{};
  }
}

// Values above 1023 (which the colour stage never gives) are held at 1023.
TEST_F(ConverterTest, InkValuesAreHeldTo1023) {
  std::vector<uint8_t> lines[2];
  for (int i = 0; i < 2; ++i) {
    Rig rig(TwoBit(1), 16, 2, 16);
    const uint32_t c = Colour(0x010203, i ? 1023 : 4000, 1023, 600, i ? 1023 : 65535);
    for (int x = 0; x < 16; ++x) rig.SetPixel(x, 0, c), rig.SetPixel(x, 1, c);
    EXPECT_NE(rig.Convert(0, 2, 0, 16), 0u);
    lines[i].assign(rig.work.begin(), rig.work.begin() + 2 * 4 * 1544);
  }
  EXPECT_EQ(lines[0], lines[1]);
}

// ---- bounds --------------------------------------------------------------------

// A call without rows or pixels converts nothing and touches nothing.
TEST_F(ConverterTest, EmptyChunksAreLeftAlone) {
  struct Case {
    const char* what;
    Mode mode;
    int rows, pixels;
  };
  const Case cases[] = {
      {"no pixels", TwoBit(1), 1, 0},
      {"no rows", OneBit(1), 0, 8},
      {"no dither pixels", Dither(1), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.mode, 64, 4, 64 * c.mode.dotRepeat);
    for (int x = 0; x < 64; x += 7) rig.SetPixel(x, 0, 0x000000);
    rig.state.noiseIndex = 77;
    EXPECT_EQ(rig.Convert(0, c.rows, 0, c.pixels), 0u);
    for (uint8_t b : rig.work) ASSERT_EQ(b, kSentinel);
    for (const auto& e : rig.errors)
      for (int16_t v : e) ASSERT_EQ(v, 0);
    EXPECT_EQ(rig.state.noiseIndex, 77u);
    EXPECT_EQ(rig.state.rowPhase, 0u);
    EXPECT_EQ(rig.state.channels[0].cursorCurrent, nullptr);
    EXPECT_EQ(rig.ctx.lineCounter, 0u);
  }
}

// A chunk that does not fit its buffers can only come from a fault in the
// halftone set-up or the job's sizing: it stops the filter with an internal
// error instead of printing the chunk white or writing past a buffer.
using ConverterDeathTest = ConverterTest;
TEST_F(ConverterDeathTest, ChunksThatDoNotFitStopTheFilter) {
  struct Case {
    const char* what;
    Mode mode;
    int firstRow, rows, firstPixel, pixels;
    uint32_t errorEntries;  // 0: as allocated
    const char* message;
  };
  const Case cases[] = {
      {"dots past the plane line", OneBit(1), 0, 1, 12300, 60, 0, "dots past the plane line"},
      {"too many lines for the work area", OneBit(1), 0, 17, 0, 8, 0, "halftone work area"},
      {"too many 2-bit lines", TwoBit(1), 2, 17, 0, 8, 0, "halftone work area"},
      {"too many doubled lines", DoubledWide(), 0, 5, 0, 8, 0, "halftone work area"},
      {"rows past the band", TwoBit(1), 19, 2, 0, 8, 0, "rows past the band"},
      {"pixels past the band", Dither(1), 0, 1, 12355, 8, 0, "pixels past the band"},
      {"error rows too short", TwoBit(1), 0, 1, 0, 100, 3 * (100 + 3), "past the error rows"},
      {"negative first row", TwoBit(1), -1, 1, 0, 8, 0, "before the band's start"},
      {"dither dots past the plane line", Dither(4), 0, 1, 3080, 10, 0,
       "dots past the plane line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.mode, 12360, 20, 12360 * c.mode.dotRepeat);
    for (int x = 0; x < 12360; x += 7) rig.SetPixel(x, 0, 0x000000);
    if (c.errorEntries != 0) rig.ctx.errorLineEntries = c.errorEntries;
    EXPECT_DEATH((void)rig.Convert(c.firstRow, c.rows, c.firstPixel, c.pixels),
                 std::string("internal fault.*") + c.message);
  }
}

// ---- fused lines against the kernels called per dot -------------------------------

// Kernels of this stage behind a pointer the converters do not know: lines
// with these call the kernel once per dot, the reference for the fused lines.
void Via1F(HalftoneState* s) { Diffuse1Forward(s); }
void Via1B(HalftoneState* s) { Diffuse1Backward(s); }
void Via2F(HalftoneState* s) { Diffuse2Forward(s); }
void Via2B(HalftoneState* s) { Diffuse2Backward(s); }
void Via2WF(HalftoneState* s) { Diffuse2WideForward(s); }
void Via2WB(HalftoneState* s) { Diffuse2WideBackward(s); }

struct Family {
  const char* name;
  Mode mode;
  KernelFn viaForward, viaBackward;
};

// Fills a rig with random pixels (runs, white, colours of zero and full ink),
// random error rows (some near the 16-bit limits) and a random state.
void Randomise(Rig* rig, std::mt19937* rng, bool blackOnly) {
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 3);
  uint32_t colour = 0xFFFFFF;
  for (int y = 0; y < rig->band.rows; ++y) {
    for (int x = 0; x < rig->band.width; ++x) {
      if (coin(*rng) != 0) {
        switch (coin(*rng)) {
          case 0:
            colour = 0xFFFFFF;
            break;
          case 1:
            colour = Colour(0x0000FE, 0, 0, 0, 0);
            break;
          case 2:
            colour = Colour(0x0000FD, 1023, 1023, 1023, 1023);
            break;
          default:
            colour = static_cast<uint32_t>(byte(*rng) << 16 | byte(*rng) << 8 | byte(*rng));
        }
      }
      rig->SetPixel(x, y, colour);
    }
  }
  std::uniform_int_distribution<int> error(-1500, 1500), wild(-32768, 32767);
  for (auto& line : rig->errors)
    for (int16_t& e : line) e = static_cast<int16_t>(coin(*rng) == 0 ? wild(*rng) : error(*rng));
  rig->state.noiseIndex = static_cast<uint32_t>((*rng)());
  rig->state.thresholdIndex = static_cast<uint32_t>((*rng)()) % 3000;
  rig->state.rowPhase = static_cast<uint32_t>(coin(*rng)) % 3;
  rig->ctx.lineCounter = static_cast<uint32_t>(coin(*rng));
  rig->state.blackOnly = blackOnly ? 1 : 0;
  for (int i = 0; i < 256; ++i) rig->greyCurve[i] = static_cast<uint16_t>(i * 4 + (i & 3));
}

void ExpectSameState(const Rig& a, const Rig& b) {
  EXPECT_EQ(a.state.noiseIndex, b.state.noiseIndex);
  EXPECT_EQ(a.state.thresholdIndex, b.state.thresholdIndex);
  EXPECT_EQ(a.state.rowPhase, b.state.rowPhase);
  EXPECT_EQ(a.state.slotCurrent, b.state.slotCurrent);
  EXPECT_EQ(a.ctx.lineCounter, b.ctx.lineCounter);
  for (int c = 0; c < 4; ++c) {
    const ChannelState& x = a.state.channels[c];
    const ChannelState& y = b.state.channels[c];
    EXPECT_EQ(x.value, y.value) << c;
    EXPECT_EQ(x.outByte, y.outByte) << c;
    EXPECT_EQ(x.work, y.work) << c;
    EXPECT_EQ(a.Offset(c, x.cursorCurrent), b.Offset(c, y.cursorCurrent)) << c;
    EXPECT_EQ(a.Offset(c, x.cursorPrevious), b.Offset(c, y.cursorPrevious)) << c;
    EXPECT_EQ(a.Offset(c, x.cursorBeforePrevious), b.Offset(c, y.cursorBeforePrevious)) << c;
  }
}

// Both builds of the colour lines (AVX2 where the processor has it, and
// SSE4.1) and the black-only lines give what the kernels give.
TEST_F(ConverterTest, FusedLinesMatchTheKernelsCalledPerDot) {
  static int16_t wildNoise[1024];
  std::mt19937 noiseRng(7);
  for (int16_t& n : wildNoise) {
    n = static_cast<int16_t>(std::uniform_int_distribution<int>(-32768, 32767)(noiseRng));
  }
  // Thresholds out of order (middle above upper; lower above middle) take
  // the colour lines' general level choice, the level sets' own the ordered
  // one.
  Mode middleAboveUpper = TwoBit(1), lowerAboveMiddle = DoubledWide();
  middleAboveUpper.levels = {100, 300, 50, 1023, 506, 447, 0, 388};
  lowerAboveMiddle.levels = {300, 100, 200, 1536, 792, 731, 0, 388};
  const Family families[] = {
      {"1 bit", OneBit(1), Via1F, Via1B},   {"1 bit x3", OneBit(3), Via1F, Via1B},
      {"2 bit", TwoBit(1), Via2F, Via2B},   {"2 bit x2", TwoBit(2), Via2F, Via2B},
      {"doubled", Doubled(), Via2F, Via2B}, {"doubled wide", DoubledWide(), Via2WF, Via2WB},
      {"2 bit, middle above upper", middleAboveUpper, Via2F, Via2B},
      {"doubled wide, lower above middle", lowerAboveMiddle, Via2WF, Via2WB},
  };
  for (const ColourLineCode code : {ColourLineCode::kBest, ColourLineCode::kSse41}) {
    std::mt19937 rng(2024);
    for (const Family& f : families) {
      for (const bool blackOnly : {false, true}) {
        for (const int16_t* noise :
             {static_cast<const int16_t*>(NoiseTable), static_cast<const int16_t*>(wildNoise)}) {
          for (int trial = 0; trial < 6; ++trial) {
            SCOPED_TRACE(testing::Message()
                         << (code == ColourLineCode::kSse41 ? "SSE4.1 " : "") << f.name
                         << (blackOnly ? " black-only" : " colour")
                         << (noise == NoiseTable ? "" : " wild noise") << " trial " << trial);
            const int width = 53, rows = f.mode.converter == DiffuseLinesDoubled ? 3 : 5;
            const uint32_t dots = width * f.mode.dotRepeat;
            Rig fused(f.mode, width, rows, dots), reference(f.mode, width, rows, dots);
            fused.ctx.colourLineCode = code;
            reference.ctx.forwardKernel = f.viaForward;
            reference.ctx.backwardKernel = f.viaBackward;
            const uint32_t seed = static_cast<uint32_t>(rng());
            for (Rig* r : {&fused, &reference}) {
              std::mt19937 same(seed);
              Randomise(r, &same, blackOnly);
              r->state.noise = noise;
            }
            const int firstPixel = static_cast<int>(rng() % 7);
            const int pixels = width - firstPixel - static_cast<int>(rng() % 5);
            EXPECT_EQ(fused.Convert(0, rows, firstPixel, pixels),
                      reference.Convert(0, rows, firstPixel, pixels));
            ASSERT_EQ(fused.work, reference.work);
            for (int ink = 0; ink < 4; ++ink) ASSERT_EQ(fused.errors[ink], reference.errors[ink]);
            ExpectSameState(fused, reference);
          }
        }
      }
    }
  }
}

// The vector copies between the error buffers and a call's row slots write
// exactly what the plain copies write, for every count of dots around the
// groups of eight and every set of written slots, and nothing past the dots.
TEST_F(ConverterTest, VectorRowCopiesMatchThePlainCopies) {
  std::mt19937 rng(17);
  auto randomFill = [&rng](std::vector<int16_t>* v) {
    for (int16_t& e : *v) e = static_cast<int16_t>(rng());
  };
  for (const uint32_t dots : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 23u, 31u, 64u, 101u}) {
    SCOPED_TRACE(testing::Message() << dots << " dots");
    const size_t bufferEntries = 3 * dots + 5, slotEntries = 4 * dots + 5;
    std::vector<int16_t> buffers[4], slots[3];
    for (auto& b : buffers) b.resize(bufferEntries), randomFill(&b);
    for (auto& sl : slots) sl.resize(slotEntries), randomFill(&sl);
    const int16_t* from[4] = {buffers[0].data(), buffers[1].data(), buffers[2].data(),
                              buffers[3].data()};

    std::vector<int16_t> plainSlots[3], vectorSlots[3];
    int16_t* plainTo[3];
    int16_t* vectorTo[3];
    for (int s = 0; s < 3; ++s) {
      plainSlots[s] = vectorSlots[s] = slots[s];
      plainTo[s] = plainSlots[s].data();
      vectorTo[s] = vectorSlots[s].data();
    }
    converters::TakeInkRowsPlain(from, dots, plainTo);
    converters::TakeInkRowsSse41(from, dots, vectorTo);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(plainSlots[s], vectorSlots[s]) << "take, slot " << s;

    const int16_t* slotFrom[3] = {slots[0].data(), slots[1].data(), slots[2].data()};
    for (uint32_t mask = 0; mask < 8; ++mask) {
      std::vector<int16_t> plainBuffers[4], vectorBuffers[4];
      int16_t* plainInto[4];
      int16_t* vectorInto[4];
      for (int c = 0; c < 4; ++c) {
        plainBuffers[c] = vectorBuffers[c] = buffers[c];
        plainInto[c] = plainBuffers[c].data();
        vectorInto[c] = vectorBuffers[c].data();
      }
      converters::GiveInkRowsPlain(plainInto, dots, slotFrom, mask);
      converters::GiveInkRowsSse41(vectorInto, dots, slotFrom, mask);
      for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(plainBuffers[c], vectorBuffers[c]) << "give back, slots " << mask << ", ink " << c;
      }
    }
  }
}

// Chunks of 4 rows give the lines and error rows of one chunk of 16 rows:
// error diffusion runs across chunk boundaries as if the band were one
// piece (the chunk sizes are even, so every chunk starts left to right).
TEST_F(ConverterTest, ChunksJoinLikeOneChunk) {
  for (const Mode& mode : {TwoBit(1), OneBit(2)}) {
    std::vector<uint8_t> lines[2];
    std::vector<int16_t> errorRows[2];
    for (int split = 0; split < 2; ++split) {
      Rig rig(mode, 64, 16, 64 * mode.dotRepeat);
      std::mt19937 same(99);
      Randomise(&rig, &same, false);
      rig.ctx.lineCounter = 0;
      const size_t lineBytes = 4 * 1544;
      for (int first = 0; first < 16; first += split ? 4 : 16) {
        const int rows = split ? 4 : 16;
        rig.Convert(first, rows, 3, 58);
        lines[split].insert(lines[split].end(), rig.work.begin(),
                            rig.work.begin() + rows * lineBytes);
      }
      for (auto& e : rig.errors)
        errorRows[split].insert(errorRows[split].end(), e.begin(), e.end());
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(errorRows[0], errorRows[1]);
  }
}

// ---- dither ---------------------------------------------------------------------

// DitherLines against its definition: a dot where the ink exceeds four times
// the matrix entry of its page row and dot column, no colour under black.
TEST_F(ConverterTest, DitherLinesFollowTheMatrix) {
  struct Case {
    uint32_t repeat;
    int firstPixel, pixels, bandIndex, bandHeight, firstRow, rows;
  };
  const Case cases[] = {
      {1, 3, 10, 0, 0, 0, 3},     // D0 = 3, N = 10
      {2, 5, 40, 1, 100, 26, 4},  // page rows 126..129: matrix rows 126, 127, 0, 1
      {4, 0, 33, 0, 0, 125, 3},
      {3, 7, 50, 2, 60, 5, 2},
  };
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "repeat " << c.repeat << " first row " << c.firstRow);
    Rig rig(Dither(c.repeat), 64, 130, 64 * c.repeat);
    rig.ctx.bandIndex = static_cast<uint16_t>(c.bandIndex);
    rig.ctx.bandHeight = static_cast<uint16_t>(c.bandHeight);
    std::uniform_int_distribution<int> ink(0, 1023);
    for (int y = 0; y < rig.band.rows; ++y) {
      for (int x = 0; x < 64; ++x) {
        const uint32_t rgb = 0x200000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
        const uint16_t black = static_cast<uint16_t>(x % 5 == 0 ? 0 : ink(rng) / 2);
        rig.SetPixel(x, y,
                     Colour(rgb, static_cast<uint16_t>(ink(rng)), static_cast<uint16_t>(ink(rng)),
                            static_cast<uint16_t>(ink(rng)), black));
      }
    }
    const uint32_t indicator = rig.Convert(c.firstRow, c.rows, c.firstPixel, c.pixels);
    EXPECT_NE(indicator, 0u);
    EXPECT_EQ(gFake.separateCalls, 0);
    EXPECT_GT(gFake.sharedCalls, 0);
    const uint32_t d0 = c.firstPixel * c.repeat, n = c.pixels * c.repeat;
    for (int line = 0; line < c.rows; ++line) {
      const int y = c.firstRow + line;
      const uint32_t m = static_cast<uint32_t>(c.bandIndex * c.bandHeight + y) % 128;
      uint8_t expected[4][1544] = {};
      for (uint32_t d = d0; d < d0 + n; ++d) {
        const InkValues& v = gFake.inks[0x200000u | static_cast<uint32_t>(y) << 8 | d / c.repeat];
        const uint32_t t = 4u * DitherMatrix[m][d % 128];
        const bool black = v.ink[INK_BLACK] > t;
        for (int k = 0; k < 4; ++k) {
          const bool dot = k == INK_BLACK ? black : (v.ink[k] > t && !black);
          if (dot) expected[k][d / 8] |= static_cast<uint8_t>(0x80 >> (d % 8));
        }
      }
      for (int k = 0; k < 4; ++k) {
        for (uint32_t b = d0 / 8; b <= (d0 + n - 1) / 8; ++b) {
          ASSERT_EQ(rig.Plane(line, k, b), expected[k][b])
              << "line " << line << " ink " << k << " byte " << b;
        }
        EXPECT_EQ(rig.Plane(line, k, (d0 + n - 1) / 8 + 1), kSentinel);
        if (d0 >= 8) {
          EXPECT_EQ(rig.Plane(line, k, d0 / 8 - 1), kSentinel);
        }
      }
    }
  }
}

// The ink indicator counts the colour bits that black removal clears.
// The vector form of whole dither bytes writes what the plain form writes,
// for ink values over the whole 16-bit range (the comparison is unsigned),
// every matrix row and starting column, and runs that wrap the matrix.
TEST_F(ConverterTest, VectorDitherBytesMatchThePlainForm) {
  const converters::DitherBytesFn vector = converters::DitherBytesSse41();
  if (vector == nullptr) GTEST_SKIP() << "no SSE4.1";
  std::mt19937 rng(23);
  for (int trial = 0; trial < 200; ++trial) {
    const uint32_t bytes = static_cast<uint32_t>(rng() % 41);
    const uint32_t column = 8 * static_cast<uint32_t>(rng() % 16);
    const uint8_t* row = DitherMatrix[rng() % 128];
    std::vector<InkValues> inks(8 * bytes);
    for (InkValues& v : inks) {
      for (uint16_t& ink : v.ink) {
        ink = static_cast<uint16_t>(trial % 2 == 0 ? rng() % 1024 : rng());
      }
    }
    std::vector<uint8_t> plain(4 * (bytes + 1), kSentinel), vectorOut = plain;
    uint8_t* const plainPlanes[4] = {&plain[0], &plain[bytes + 1], &plain[2 * (bytes + 1)],
                                     &plain[3 * (bytes + 1)]};
    uint8_t* const vectorPlanes[4] = {&vectorOut[0], &vectorOut[bytes + 1],
                                      &vectorOut[2 * (bytes + 1)], &vectorOut[3 * (bytes + 1)]};
    converters::DitherBytesPlain(inks.data(), row, column, bytes, plainPlanes);
    vector(inks.data(), row, column, bytes, vectorPlanes);
    ASSERT_EQ(plain, vectorOut) << "trial " << trial << ", " << bytes << " bytes from column "
                                << column;
  }
}

TEST_F(ConverterTest, DitherIndicatorCountsDotsBeforeBlackRemoval) {
  Rig rig(Dither(1), 16, 1, 16);
  const uint32_t c = Colour(0x123456, 1023, 0, 0, 1023);
  for (int x = 0; x < 16; ++x) rig.SetPixel(x, 0, c);
  EXPECT_NE(rig.Convert(0, 1, 0, 16), 0u);
  EXPECT_EQ(rig.Plane(0, INK_CYAN, 0), 0);
  EXPECT_EQ(rig.Plane(0, INK_CYAN, 1), 0);
  EXPECT_EQ(rig.Plane(0, INK_BLACK, 0), 0xFF);
  EXPECT_EQ(rig.Plane(0, INK_BLACK, 1), 0xFF);
}

}  // namespace
