// Band output: feeds, passes, line placement for every raster format.
#include "command/band_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "command/line_distribution.h"
#include "command/raster_format.h"
#include "command/output_writer.h"
#include "command/swath_state.h"
#include "command/context_test_support.h"
#include "command/stream_test_support.h"
#include "command/capture_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SendFeedTest, SplitsIntoCommandsOfAtMost32767) {
  struct Case {
    uint32_t distance;
    Bytes want;
  };
  const Case cases[] = {
      {0, {0x46, 0x00, 0x00}},
      {1, {0x46, 0x01, 0x00}},
      {32766, {0x46, 0xFE, 0x7F}},
      {32767, {0x46, 0xFF, 0x7F, 0x46, 0x00, 0x00}},
      {70000, {0x46, 0xFF, 0x7F, 0x46, 0xFF, 0x7F, 0x46, 0x72, 0x11}},
  };
  for (const Case& c : cases) {
    TestContext t(0x300, 0, 16, 16);
    Capture cap(t.ctx());
    SendFeed(t.ctx(), c.distance);
    EXPECT_EQ(cap.bytes, c.want) << c.distance;
  }
}

TEST(PassHasInkTest, BlankRunsAndRecords) {
  Bytes storage(600, 0x5A);
  PassBuffer pb{0, storage.data(), storage.data(), 0, storage.data() + storage.size()};
  EXPECT_FALSE(PassHasInk(&pb));  // nothing stored
  pb.write = pb.start + 470;
  EXPECT_FALSE(PassHasInk(&pb));  // a blank pass at its largest
  pb.write = pb.start + 471;
  EXPECT_TRUE(PassHasInk(&pb));   // more than a blank pass can hold
  storage[3] = 0x47;
  pb.write = pb.start + 10;
  EXPECT_TRUE(PassHasInk(&pb));
  ResetPassBuffer(&pb);
  EXPECT_EQ(pb.write, pb.start);
  EXPECT_EQ(pb.slotCount, 0);
  EXPECT_EQ(pb.leadingBlanks, 0);
}

// Writes `lines` halftoned lines into halftoneWork: line j, plane p gets
// bytes from `fill(j, p, k)`; the bytes of a plane past lineBytes are
// garbage that must never be read into the stream.
template <typename Fill>
void WriteLines(CommandTestContext* ctx, uint32_t planeStride, uint32_t lineBytes, int lines, Fill fill) {
  for (int j = 0; j < lines; ++j) {
    for (int p = 0; p < 4; ++p) {
      uint8_t* plane = ctx->dotLines + (j * 4 + p) * planeStride;
      std::memset(plane, 0xEE, planeStride);
      for (uint32_t k = 0; k < lineBytes; ++k) plane[k] = fill(j, p, k);
    }
  }
}

TEST(SinglePassTest, NinetyFourLinesMakeOneFeedAndOnePass) {
  // 150 dpi colour, one pass of 94 rows: 90 blank lines, then 4 with ink in
  // every plane. The pass follows its feed of 94 x 160 units, starts with
  // the 450 blank slots of the first 90 rows as one run, and then holds the
  // stored records.
  TestContext t(0x107, 0, 8, 94);
  CommandTestContext* ctx = t.ctx();
  ctx->bandPhase = 1;
  ctx->printModeByte = 0x10;  // as the page start left it
  Capture cap(ctx);
  for (int chunk = 0; chunk < 6; ++chunk) {
    const int rows = chunk < 5 ? 16 : 14;
    const int first = chunk * 16;
    WriteLines(ctx, 1544, 4, rows, [&](int j, int, uint32_t k) -> uint8_t {
      return first + j >= 90 && k == 0 ? 0x80 : 0;
    });
    SendRasterBand(ctx, ctx, ctx->dotLines, rows, t.band(), 1);
    ctx->bandPhase = 0;
  }
  // Header, 450 Z, then per row: three "G" records, "Z", "G" (47 02 00 20 80
  // is a line of 80 00 00 00 with a 4-byte plane line: 20 80 is one literal,
  // 03 three zeros).
  Bytes want = {0x46, 0xC0, 0x3A, 0x69, 0x76, 0x54, 0x32, 0x01};
  want.insert(want.end(), 450, 0x5A);
  const Bytes record = {0x47, 0x03, 0x00, 0x20, 0x80, 0x03};
  for (int row = 0; row < 4; ++row) {
    for (int p = 0; p < 4; ++p) {
      if (p == 3) want.push_back(0x5A);
      want.insert(want.end(), record.begin(), record.end());
    }
  }
  EXPECT_EQ(cap.bytes, want);
  EXPECT_EQ(ctx->feedPosition, 15040u);
  EXPECT_EQ(ctx->passIndex, 0);
  EXPECT_EQ(ctx->passLineCount, 0);
}

TEST(SinglePassTest, BlankLinesAtThePassStartAreOnlyCounted) {
  TestContext t(0x107, 0, 8, 16);
  CommandTestContext* ctx = t.ctx();
  WriteLines(ctx, 1544, 4, 2, [](int, int, uint32_t) -> uint8_t { return 0; });
  SwathState swath;
  BuildSwathState(ctx, ctx, ctx->dotLines, t.band(), 1, &swath);
  LoadRasterFormat(ctx, &swath);
  swath.lineHandler(ctx, &swath);
  EXPECT_EQ(ctx->passBuffers[0].leadingBlanks, 5);
  EXPECT_EQ(ctx->passBuffers[0].slotCount, 5);
  EXPECT_EQ(ctx->passBuffers[0].write, ctx->passBuffers[0].start);

  TestContext mono(0x1107, 0, 8, 16);
  BuildSwathState(mono.ctx(), mono.ctx(), mono.ctx()->dotLines, mono.band(), 0, &swath);
  LoadRasterFormat(mono.ctx(), &swath);
  swath.lineHandler(mono.ctx(), &swath);
  EXPECT_EQ(mono.ctx()->passBuffers[0].leadingBlanks, 2);
  EXPECT_EQ(mono.ctx()->passBuffers[0].slotCount, 2);
}

TEST(PrintModeByteTest, SentOnlyWhenAChunkWithInkNeedsAnotherOne) {
  struct Case {
    uint16_t mode;
    uint8_t selector;
    uint32_t ink;
    uint8_t previous;
    Bytes want;  // the "I" command, if any
  };
  const Case cases[] = {
      {0x2300, 2, 1, '1', {}},            // already sent
      {0x2300, 2, 1, 0x10, {0x49, '1'}},  // 2 bits per dot
      {0x3300, 2, 1, 0x00, {0x49, '0'}},  // black-only layout
      {0x2300, 1, 1, '1', {0x49, 0x10}},  // dither: 1 bit per dot
      {0x1300, 1, 1, 0x10, {0x49, 0x00}},
      {0x2300, 2, 0, 0x10, {}},           // no ink: nothing sent
  };
  for (const Case& c : cases) {
    TestContext t(c.mode, 0, 8, 16);
    t.ctx()->halftoneSelector = c.selector;
    t.ctx()->printModeByte = c.previous;
    std::memset(t.ctx()->dotLines, 0, kHalftoneWorkBytes);
    Capture cap(t.ctx());
    SendRasterBand(t.ctx(), t.ctx(), t.ctx()->dotLines, 1, t.band(), c.ink);
    EXPECT_EQ(cap.bytes, c.want) << std::hex << c.mode;
  }
}

TEST(BandOutputTest, FinestClassDistributesAtMostFortyLinesPerCall) {
  // 1200x6000 dpi: a chunk of 4 rows gives 40 line handler calls; a larger
  // chunk is cut to 40.
  for (int rows : {4, 5}) {
    TestContext t(0x2700, 0, 8, 16);
    std::memset(t.ctx()->dotLines, 0, kHalftoneWorkBytes);
    t.ctx()->bandPhase = 1;
    SendRasterBand(t.ctx(), t.ctx(), t.ctx()->dotLines, rows, t.band(), 0);
    EXPECT_EQ(t.ctx()->passLineCount, 40);
  }
}

TEST(BandOutputTest, FirstCallOfALowerBandFeedsToItsTop) {
  TestContext t(0x300, 0, 8, 100);
  CommandTestContext* ctx = t.ctx();
  ctx->bandIndex = 2;
  ctx->bandCount = 4;
  ctx->bandPhase = 1;
  ctx->feedPosition = 1000;
  std::memset(ctx->dotLines, 0, kHalftoneWorkBytes);
  Capture cap(ctx);
  SendRasterBand(ctx, ctx, ctx->dotLines, 1, t.band(), 0);
  // 2 bands of 100 rows at 600 dpi: 200 x 40 units; 7000 sent from 1000.
  EXPECT_EQ(cap.bytes, (Bytes{0x46, 0x58, 0x1B}));
  EXPECT_EQ(ctx->feedPosition, 8000u);
}

// Where the maps put a line: the pass buffers and nozzle rows of its planes,
// seen from the buffers' slot counts after one line with ink everywhere.
TEST(SlotMapTest, QuotedPlacements) {
  struct Case {
    uint16_t mode;
    uint8_t layout;
    uint8_t passIndex;
    int16_t passLineCount;
    int colourBuffer, colourRow, blackBuffer, blackRow;
  };
  const Case cases[] = {
      // Row 2, lines 0 to 2 of the first pass.
      {0x2200, 0, 0, 0, 0, 0, 1, 46},
      {0x2200, 0, 0, 1, 1, 47, 0, 0},
      {0x2200, 0, 0, 2, 0, 1, 1, 47},
      // Row 2 in the third pass: buffers relative to base 2 (mod 2).
      {0x2200, 0, 2, 0, 0, 0, 1, 46},
      // Row 13, the one-line map of pass 1.
      {0x2200, 16, 1, 0, 1, 0, 0, 93},
      // Row 14, the one-line maps of passes 1 to 3.
      {0x2300, 16, 1, 0, 0, 93, 2, 93},
      {0x2300, 16, 2, 0, 1, 0, 3, 93},
      {0x2300, 16, 3, 0, 2, 0, 0, 93},
      // Row 15, passes 1 and 7.
      {0x2500, 16, 1, 0, 6, 93, 2, 93},
      {0x2500, 16, 7, 0, 4, 0, 0, 93},
      // Row 16 (transparency, 600 dpi): map 0 line 0 and map 1 line 0 (base 0).
      {0x2310, 4, 0, 0, 1, 82, 3, 58},
      {0x2310, 4, 1, 0, 6, 35, 0, 11},
      // Row 17 (transparency, 1200 dpi): map 0 line 0.
      {0x2510, 4, 0, 0, 3, 76, 7, 52},
  };
  for (const Case& c : cases) {
    TestContext t(c.mode, c.layout, 8, 16);
    CommandTestContext* ctx = t.ctx();
    ctx->passIndex = c.passIndex;
    ctx->passLineCount = c.passLineCount;
    SwathState swath;
    BuildSwathState(ctx, ctx, ctx->dotLines, t.band(), 1, &swath);
    LoadRasterFormat(ctx, &swath);
    WriteLines(ctx, swath.planeStride, swath.lineBytes, 1,
               [](int, int, uint32_t) -> uint8_t { return 0xC0; });
    swath.lineHandler(ctx, &swath);
    const PassBuffer& colour = ctx->passBuffers[c.colourBuffer];
    const PassBuffer& black = ctx->passBuffers[c.blackBuffer];
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << " pass " << std::dec
                                    << int{c.passIndex} << " line " << c.passLineCount);
    // Nothing was stored before, so the blanks up to the slot are counted.
    EXPECT_EQ(colour.leadingBlanks, 5 * c.colourRow);
    EXPECT_EQ(colour.slotCount, 5 * c.colourRow + 3);
    EXPECT_EQ(black.leadingBlanks, 5 * c.blackRow + 4);
    EXPECT_EQ(black.slotCount, 5 * c.blackRow + 5);
    for (int i = 0; i < swath.passCount; ++i) {
      if (i == c.colourBuffer || i == c.blackBuffer) continue;
      EXPECT_EQ(ctx->passBuffers[i].slotCount, 0) << "buffer " << i;
    }
  }
}

// ---- every raster format: synthetic page through band output -----------

// Reverses the dots of a line (a slow oracle for the mirroring tables).
Bytes ReverseDots(const Bytes& line, int bitsPerDot) {
  const int dotsPerByte = 8 / bitsPerDot;
  const int dots = static_cast<int>(line.size()) * dotsPerByte;
  const int field = (1 << bitsPerDot) - 1;
  auto get = [&](int d) {
    return (line[d / dotsPerByte] >> ((dotsPerByte - 1 - d % dotsPerByte) * bitsPerDot)) & field;
  };
  Bytes out(line.size(), 0);
  for (int d = 0; d < dots; ++d) {
    const int v = get(dots - 1 - d);
    out[d / dotsPerByte] |= static_cast<uint8_t>(v << ((dotsPerByte - 1 - d % dotsPerByte) * bitsPerDot));
  }
  return out;
}

struct PageCase {
  uint16_t mode;
  uint8_t layout;
  int width;
  int inputRows;
  bool mirror;
};

std::string Describe(const PageCase& c) {
  std::ostringstream s;
  s << "mode 0x" << std::hex << c.mode << " layout 0x" << int{c.layout} << std::dec << " width "
    << c.width << " rows " << c.inputRows << (c.mirror ? " mirrored" : "");
  return s.str();
}

// Output lines per input row and distributions per output line.
int LinesPerRow(uint16_t mode) { return ModeClass(mode) >= MODE_CLASS_1200 ? 2 : 1; }
int Repeats(uint16_t mode) {
  switch (ModeClass(mode)) {
    case MODE_CLASS_1200X2400: return 2;
    case MODE_CLASS_1200X6000: return 5;
    default: return 1;
  }
}

// Sends a page of synthetic dot lines through band output, chunk by chunk as
// the band conductor does, and checks the stream: every plane of every line
// appears at one paper position per distribution, positions advance by the
// feed per raster line, cyan, magenta and yellow share their nozzle row and
// black lies R/2 raster lines (half a nozzle row) before them, the masked
// repeats of a line together hold each of its dots exactly once, and the
// data (mirrored back when the page is mirrored) equals the line.
void CheckPage(const PageCase& c) {
  SCOPED_TRACE(Describe(c));
  TestContext t(c.mode, c.layout, c.width, c.inputRows);
  CommandTestContext* ctx = t.ctx();
  ctx->pageFlags = c.mirror ? 1 : 0;
  ctx->bandPhase = 1;
  ctx->halftoneSelector = 2;
  SwathState swath;
  BuildSwathState(ctx, ctx, ctx->dotLines, t.band(), 1, &swath);
  LoadRasterFormat(ctx, &swath);
  const uint32_t lineBytes = swath.lineBytes;
  const uint32_t stride = swath.planeStride;
  const int spr = swath.slotsPerRow;
  const bool blackOnly = spr == 2;
  const int bitsPerDot = IsTwoBitMode(c.mode) ? 2 : 1;
  const int perRow = LinesPerRow(c.mode);
  const int reps = Repeats(c.mode);
  const int chunkRows = PrintModeFactsOf(c.mode).chunkRows;
  const int lines = c.inputRows * perRow;

  // Line j, plane p: blank for one plane line in seven, else random bytes
  // with a dot in the first byte.
  std::mt19937 rng(c.mode * 131 + c.layout + c.inputRows);
  std::vector<std::array<Bytes, 4>> page(lines);
  auto inked = [&](int j, int p) { return (j * 3 + p) % 7 != 5; };
  for (int j = 0; j < lines; ++j) {
    for (int p = 0; p < 4; ++p) {
      page[j][p].assign(lineBytes, 0);
      if (!inked(j, p)) continue;
      for (uint32_t k = 0; k < lineBytes; ++k) {
        page[j][p][k] = (rng() % 3 == 0) ? 0 : static_cast<uint8_t>(rng());
      }
      page[j][p][0] |= 0x40;
    }
  }

  Capture cap(ctx);
  for (int row = 0; row < c.inputRows; row += chunkRows) {
    const int rows = std::min(chunkRows, c.inputRows - row);
    const int first = row * perRow;
    WriteLines(ctx, stride, lineBytes, rows * perRow,
               [&](int j, int p, uint32_t k) { return page[first + j][p][k]; });
    SendRasterBand(ctx, ctx, ctx->dotLines, rows, t.band(), 1);
    ctx->bandPhase = 0;
  }
  EndPageOutput(ctx, ctx, t.band());

  const DecodedStream d = DecodeBandStream(cap.bytes, swath.nozzles * spr, spr);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.position, ctx->feedPosition);
  for (int i = 0; i < swath.passCount; ++i) {
    EXPECT_EQ(ctx->passBuffers[i].write, ctx->passBuffers[i].start) << "buffer " << i << " not sent";
  }

  // Records by plane: paper position and data.
  struct Rec {
    uint32_t y;
    const Bytes* data;
  };
  std::vector<Rec> byPlane[4];
  for (const DecodedPass& pass : d.passes) {
    for (const DecodedSlot& s : pass.slots) {
      if (s.plane < 0) {
        ASSERT_TRUE(s.blank) << "the always-blank slot holds data";
        continue;
      }
      if (s.blank) continue;
      ASSERT_EQ(s.data.size(), lineBytes);
      byPlane[s.plane].push_back({pass.position + 160u * static_cast<uint32_t>(s.row), &s.data});
    }
  }

  const int fu = swath.feedUnit;
  const int rasterLines = lines * reps;
  int64_t origin[4] = {0, 0, 0, 0};
  for (int p = blackOnly ? 3 : 0; p < 4; ++p) {
    SCOPED_TRACE(testing::Message() << "plane " << p);
    std::vector<Rec>& recs = byPlane[p];
    std::sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) { return a.y < b.y; });
    int firstInked = 0;
    while (!inked(firstInked / reps, p)) ++firstInked;
    ASSERT_FALSE(recs.empty());
    origin[p] = static_cast<int64_t>(recs[0].y) - static_cast<int64_t>(firstInked) * fu;
    std::vector<Bytes> rebuilt(lines, Bytes(lineBytes, 0));
    std::vector<int> seen(rasterLines, 0);
    for (const Rec& r : recs) {
      const int64_t off = static_cast<int64_t>(r.y) - origin[p];
      ASSERT_EQ(off % fu, 0) << "position " << r.y << " between raster lines";
      const int64_t j = off / fu;
      ASSERT_GE(j, 0);
      ASSERT_LT(j, rasterLines) << "position " << r.y << " past the page";
      ASSERT_TRUE(inked(static_cast<int>(j / reps), p)) << "record for blank line " << j;
      ASSERT_EQ(seen[j]++, 0) << "raster line " << j << " sent twice";
      const Bytes data = c.mirror ? ReverseDots(*r.data, bitsPerDot) : *r.data;
      Bytes& line = rebuilt[j / reps];
      for (uint32_t k = 0; k < lineBytes; ++k) {
        ASSERT_EQ(line[k] & data[k], 0) << "dot printed twice in line " << j / reps;
        line[k] |= data[k];
      }
    }
    for (int j = 0; j < rasterLines; ++j) {
      EXPECT_EQ(seen[j], inked(j / reps, p) ? 1 : 0) << "raster line " << j;
    }
    for (int j = 0; j < lines; ++j) ASSERT_EQ(rebuilt[j], page[j][p]) << "line " << j;
  }
  if (!blackOnly) {
    EXPECT_EQ(origin[1], origin[0]);
    EXPECT_EQ(origin[2], origin[0]);
    const int rowLines = 160 / fu;
    EXPECT_EQ(origin[3], origin[0] - (rowLines / 2) * fu);
  }
}

// A print mode that selects each record: its keys, 2 bits per dot except at
// 150 dpi, where the record's black-only key asks for monochrome plain.
std::vector<PageCase> EveryRecord() {
  std::vector<PageCase> cases;
  const RasterFormat* r = RasterFormatRecords();
  for (int i = 0; i < kRasterFormatCount; ++i) {
    const RasterFormat& f = r[i];
    uint16_t mode = f.resolutionClass | f.modeBits | f.blackOnlyKey;
    if (f.resolutionClass != MODE_CLASS_150) mode |= MODE_TWO_BITS;
    // Enough rows for two full head heights and a part of a third.
    const int rasterPerRow = LinesPerRow(mode) * Repeats(mode);
    const int headRows = (f.nozzles * 160 / f.feedUnit + rasterPerRow - 1) / rasterPerRow;
    cases.push_back({mode, f.layout, 21, 2 * headRows + 7, false});
  }
  return cases;
}

TEST(EveryRasterFormatTest, LinesLandOnceWhereTheMapsSay) {
  for (const PageCase& c : EveryRecord()) CheckPage(c);
}

TEST(EveryRasterFormatTest, OneBitDotsAndMasks) {
  // The masks of 1200x2400 and 1200x6000 dpi differ for 1-bit dots.
  CheckPage({0x0600, 0, 24, 300, false});
  CheckPage({0x0700, 0, 24, 400, false});
  CheckPage({0x0300, 0, 24, 200, false});
}

TEST(EveryRasterFormatTest, MirroredPagesReverseDotsNotBytes) {
  CheckPage({0x0107, 0, 21, 100, true});   // 1 bit per dot, 4 dots per pixel
  CheckPage({0x2300, 0, 21, 200, true});   // 2 bits per dot
  CheckPage({0x2700, 0, 13, 380, true});   // masked repeats, mirrored
  CheckPage({0x1205, 0, 21, 200, true});   // black-only layout
}

TEST(EveryRasterFormatTest, StaggeredPageEndsOfEveryLength) {
  // The envelope formats end the page with staggered passes; the page end
  // falls anywhere in the pass cycle, within the first head height and
  // after several.
  for (uint16_t mode : {0x0107, 0x1107, 0x2205, 0x2300, 0x1300, 0x2500}) {
    const int rasterPerRow = LinesPerRow(mode);
    const int headRows = 94 * 160 / FindRasterFormat(TestContext(mode, 16, 8, 8).ctx()).feedUnit /
                         rasterPerRow;
    for (int rows = 1; rows < 5 * headRows / 2; rows += headRows / 9 + 1) {
      CheckPage({mode, 16, 16, rows, false});
    }
  }
}

// Layouts without a record of their own print with the layout-0 record of
// their resolution class and end with the ordinary flush of every pass.
TEST(FallbackFormatTest, TransparenciesAndEnvelopesAtTheirTrueResolution) {
  struct Case {
    uint16_t mode;
    uint8_t layout;
    uint16_t passCount;
    uint16_t feedUnit;
  };
  const Case cases[] = {
      {0x2205, 4, 2, 80},     // transparency, 300x300 dpi
      {0x2600, 4, 16, 10},    // transparency, 1200x2400 dpi
      {0x2700, 4, 40, 4},     // transparency, 1200x6000 dpi
      {0x2600, 0x10, 16, 10}, // envelope on plain paper, 1200x2400 dpi
      {0x2700, 0x10, 40, 4},  // envelope on plain paper, 1200x6000 dpi
      {0x1600, 0x10, 16, 10}, // the same in monochrome
  };
  for (const Case& c : cases) {
    TestContext t(c.mode, c.layout, 8, 8);
    const RasterFormat& f = FindRasterFormat(t.ctx());
    EXPECT_EQ(f.layout, 0);
    EXPECT_EQ(f.passCount, c.passCount);
    EXPECT_EQ(f.feedUnit, c.feedUnit);
    EXPECT_FALSE(f.hasStaggerMap);
    CheckPage({c.mode, c.layout, 16, 2 * 93 * 160 / c.feedUnit / LinesPerRow(c.mode) /
                                             Repeats(c.mode) + 5, false});

    // A page without ink ends with one feed per pass of the cycle.
    TestContext blank(c.mode, c.layout, 8, 8);
    std::memset(blank.ctx()->dotLines, 0, kHalftoneWorkBytes);
    Capture cap(blank.ctx());
    EndPageOutput(blank.ctx(), blank.ctx(), blank.band());
    const DecodedStream d = DecodeBandStream(cap.bytes, 93 * 5, 5);
    EXPECT_EQ(d.feeds.size(), c.passCount);
    EXPECT_TRUE(d.passes.empty());
  }
}

TEST(HoldCheckTest, ThePassThatCrossesTheLimitIsWrittenDirectly) {
  TestContext t(0x107, 0, 8, 200);
  CommandTestContext* ctx = t.ctx();
  Bytes held(64);
  ctx->holdBuffer = held.data();
  ctx->holdWrite = held.data();
  ctx->holdEnd = held.data() + held.size();
  ctx->outputFlags = OUT_HOLD_MODE;
  ctx->holdLimit = 15040;  // the first pass reaches it, the second passes it
  ctx->bandPhase = 1;
  std::memset(ctx->dotLines, 0, kHalftoneWorkBytes);
  Capture cap(ctx);
  for (int row = 0; row < 188; row += 16) {
    SendRasterBand(ctx, ctx, ctx->dotLines, std::min(16, 188 - row), t.band(), 0);
    ctx->bandPhase = 0;
  }
  EXPECT_EQ(cap.bytes, (Bytes{0x46, 0xC0, 0x3A, 0x46, 0xC0, 0x3A}));
  EXPECT_NE(ctx->outputFlags & OUT_HOLDING, 0);
  EXPECT_EQ(ctx->holdWrite, ctx->holdBuffer);
  // Everything after that pass is held.
  SendFeed(ctx, 5);
  EXPECT_EQ(cap.bytes.size(), 6u);
  EXPECT_EQ(ctx->holdWrite - ctx->holdBuffer, 3);
}

TEST(HoldCheckTest, TheFeedToALowerBandIsAlreadyHeld) {
  TestContext t(0x107, 0, 8, 100);
  CommandTestContext* ctx = t.ctx();
  ctx->outputFlags = OUT_HOLD_MODE;
  ctx->holdLimit = 100;
  ctx->bandIndex = 1;
  ctx->bandCount = 2;
  ctx->bandPhase = 1;
  std::memset(ctx->dotLines, 0, kHalftoneWorkBytes);
  Capture cap(ctx);
  SendRasterBand(ctx, ctx, ctx->dotLines, 1, t.band(), 0);
  EXPECT_TRUE(cap.bytes.empty());
  ASSERT_NE(ctx->holdBuffer, nullptr);
  EXPECT_EQ(Bytes(ctx->holdBuffer, ctx->holdWrite), (Bytes{0x46, 0x80, 0x3E}));  // 100 x 160
  std::free(ctx->holdBuffer);
  ctx->holdBuffer = nullptr;
}

}  // namespace
