// The page start and end sequences and their commands.
#include "command/page_commands.h"

#include <gtest/gtest.h>

#include "command/commands.h"
#include "command/output_writer.h"
#include "base/job_state.h"
#include "command/context_test_support.h"
#include "command/capture_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A command that is not sent has length 0 and comes out as an empty vector. Bytes past length
// never reach a comparison, so a command may leave them at any value.
Bytes Of(const CommandBytes& c) { return Bytes(c.bytes, c.bytes + c.length); }

// The parts are joined in list order with nothing between them, so the expected stream can be
// written one command per row and a command out of place shows up as a mismatch.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Colour on plain A4 at 600 dpi with "Natural" matching, as page setup
// fills the context; margins of 14 and 16 points, printable 587 x 831
// points, page 4960 x 7015 (1/600 inch).
CommandTestContext A4Colour() {
  // The page tests count on the fields not set below being zero: rasterLayout 0 picks the ordinary
  // "P" record, paperThickness 0 gives "N" 04 00, and bidirectionalAlt 0 gives the 0xFF of "D" on
  // glossy media.
  CommandTestContext ctx{};
  ctx.printMode = 0x2300;
  ctx.paperSize = 9;
  ctx.paperWidthTenthMm = 2100;
  ctx.feedCode = 7;
  ctx.colorMode = 2;
  ctx.mediaType = 0;
  ctx.bidirectional = 1;
  ctx.colorMatch = 2;
  ctx.colorMatchOn = 1;
  ctx.naturalMatch = 1;
  ctx.resolutionDpi = 600;
  // The offsets are negative distances in 1/600 inch: -116 goes out in "S" as +116, low byte
  // first, 0x74 0x00.
  ctx.marginOffset1 = -116;
  ctx.marginOffset2 = -132;
  ctx.printableWidth = 4892;
  ctx.printableLength = 6925;
  ctx.paperWidth = 4960;
  ctx.paperLength = 7015;
  return ctx;
}

TEST(PaperSizeCommandTest, SizeIdsAndCustomWidth) {
  struct Case {
    int16_t code;
    int16_t widthTenthMm;
    Bytes want;
  };
  // A code with an id sends that id alone. Code 256 has none, so 0xFF is followed by the width in
  // 1/90 inch, rounded down from 644.88 to 644 = 0x0284, low byte first. With a width of 0, as for
  // codes 2 and -1, 0xFF stands alone.
  const Case cases[] = {
      {1, 0, {0x73, 0x00}},   {9, 0, {0x73, 0x01}},   {27, 0, {0x73, 0x0A}},
      {20, 0, {0x73, 0x0C}},  {91, 0, {0x73, 0x15}},  {82, 0, {0x73, 0x1A}},
      {264, 0, {0x73, 0x10}}, {281, 0, {0x73, 0x13}},
      {256, 1820, {0x73, 0xFF, 0x84, 0x02}},  // 1820 x 90 / 254 = 644
      {2, 0, {0x73, 0xFF}},   {-1, 0, {0x73, 0xFF}},
  };
  for (const Case& c : cases) {
    CommandTestContext ctx{};
    ctx.paperSize = c.code;
    ctx.paperWidthTenthMm = c.widthTenthMm;
    EXPECT_EQ(Of(PaperSizeCommand(&ctx)), c.want) << c.code;
  }
}

TEST(MarginCommandTest, MarginsMirrorPaddingAndReverseExchange) {
  struct Case {
    const char* what;
    int32_t marginOffset1;
    int32_t marginOffset2;
    uint32_t pageFlags;
    int16_t dpi;
    Bytes want;
  };
  // The parameters are four signed 16-bit values, low byte first. In the plain case they are 116,
  // 90 (7015 - 6925), 100 and 100. Reverse exchanges the first two. Mirror or reverse alone takes
  // the padding to a multiple of 16 rows off the third: 100 - 3 = 97 (0x61) at 600 dpi, 100 - 13 x
  // 4 = 48 (0x30) at 150 dpi. With both flags the exchange stays but the padding is not taken off.
  // An offset of -19 turns all four into 1, while -20 is still sent as 20; reverse then gives 1 -
  // 3 = -2, sent as 0xFE 0xFF.
  const Case cases[] = {
      {"plain", -116, -132, 0, 600, {0x53, 0x74, 0x00, 0x5A, 0x00, 0x64, 0x00, 0x64, 0x00}},
      // 6925 rows: 3 short of a multiple of 16, one 1/600 inch each.
      {"reverse at 600 dpi", -116, -132, 2, 600, {0x53, 0x5A, 0x00, 0x74, 0x00, 0x61, 0x00, 0x64, 0x00}},
      // 1731 rows: 13 short, 4/600 inch each.
      {"mirror at 150 dpi", -116, -132, 1, 150, {0x53, 0x74, 0x00, 0x5A, 0x00, 0x30, 0x00, 0x64, 0x00}},
      {"mirror and reverse", -116, -132, 3, 600, {0x53, 0x5A, 0x00, 0x74, 0x00, 0x64, 0x00, 0x64, 0x00}},
      {"top margin below 20", -19, -132, 0, 600, {0x53, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00}},
      {"below 20, reverse", -10, -132, 2, 600, {0x53, 0x01, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x01, 0x00}},
      {"odd width", -20, -133, 0, 600, {0x53, 0x14, 0x00, 0x5A, 0x00, 0x64, 0x00, 0x65, 0x00}},
  };
  for (const Case& c : cases) {
    CommandTestContext ctx = A4Colour();
    ctx.marginOffset1 = c.marginOffset1;
    ctx.marginOffset2 = c.marginOffset2;
    ctx.pageFlags = c.pageFlags;
    ctx.resolutionDpi = c.dpi;
    EXPECT_EQ(Of(MarginCommand(&ctx)), c.want) << c.what;
  }
}

TEST(ResolutionCommandTest, ParametersByPrintMode) {
  struct Case {
    uint16_t mode;
    uint8_t a, b;
  };
  // Some modes differ in bits that must not change the result: 0x2300 and 0x2310, 0x2500 and
  // 0x2510, and 0x0107 and 0x5107 give equal parameters. The low digit does count: 0x2508 sends 02
  // 03 where 0x2500 sends 03 03.
  const Case cases[] = {
      {0x0100, 0x00, 0x00}, {0x1106, 0x11, 0x00}, {0x0107, 0x02, 0x00}, {0x5107, 0x02, 0x00},
      {0x2205, 0x02, 0x01}, {0x2300, 0x02, 0x02}, {0x2310, 0x02, 0x02}, {0x2500, 0x03, 0x03},
      {0x2510, 0x03, 0x03}, {0x2508, 0x02, 0x03}, {0x0505, 0x04, 0x03}, {0x2600, 0x03, 0x04},
      {0x2700, 0x03, 0x06}, {0x0400, 0x02, 0x02},
  };
  for (const Case& c : cases) {
    CommandTestContext ctx{};
    ctx.printMode = c.mode;
    EXPECT_EQ(Of(ResolutionCommand(&ctx)), (Bytes{0x52, c.a, c.b})) << std::hex << c.mode;
  }
}

TEST(DirectionCommandTest, FlagByMediaAndFinestClassesUnidirectional) {
  struct Case {
    int16_t media;
    uint32_t bidirectional, bidirectionalAlt;
    uint16_t mode;
    uint8_t d;
  };
  // Here 0x00 means bidirectional and 0xFF unidirectional. Media 0, 12, 14 and -1 follow
  // bidirectional, media 1 and 9 follow bidirectionalAlt; the rows set just one of the two flags,
  // so reading the wrong one flips the byte. Classes 0x600 and 0x700 send 0xFF even where the flag
  // that applies is set.
  const Case cases[] = {
      {0, 1, 0, 0x2300, 0x00}, {0, 0, 1, 0x2300, 0xFF}, {12, 1, 0, 0x2300, 0x00},
      {14, 1, 0, 0x2300, 0x00}, {-1, 1, 0, 0x2300, 0x00},
      {1, 1, 0, 0x2300, 0xFF}, {9, 0, 1, 0x2300, 0x00},
      {0, 1, 0, 0x2500, 0x00}, {0, 1, 0, 0x2600, 0xFF}, {9, 0, 1, 0x2700, 0xFF},
  };
  for (const Case& c : cases) {
    CommandTestContext ctx{};
    ctx.mediaType = c.media;
    ctx.bidirectional = c.bidirectional;
    ctx.bidirectionalAlt = c.bidirectionalAlt;
    ctx.printMode = c.mode;
    EXPECT_EQ(Of(DirectionCommand(&ctx)), (Bytes{0x44, c.d})) << c.media << " " << std::hex << c.mode;
  }
}

TEST(PageCommandsTest, SmallCommands) {
  CommandTestContext ctx{};
  const int16_t media[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  // Several media types share a code: 2 and 3 send 2, 4 and 5 send 4, and 0, 6, 8 and 14 send 0.
  // The codes do not rise with the type either, as 12 sends 12 but 13 sends 8.
  const uint8_t codes[] = {0, 1, 2, 2, 4, 4, 0, 3, 0, 5, 6, 7, 12, 8, 0};
  for (size_t i = 0; i < std::size(media); ++i) {
    ctx.mediaType = media[i];
    EXPECT_EQ(Of(MediaCommand(&ctx)), (Bytes{0x4E, 0x05, codes[i]})) << media[i];
  }
  ctx.paperThickness = 2;
  EXPECT_EQ(Of(ThicknessCommand(&ctx)), (Bytes{0x4E, 0x04, 0x02}));
  const int16_t feed[] = {1, 2, 4, 7, 0};
  // Feed code 0 gives the same parameter as 7, and 4 gives 0xFF.
  const uint8_t feedParam[] = {0x01, 0x02, 0xFF, 0x03, 0x03};
  for (size_t i = 0; i < std::size(feed); ++i) {
    ctx.feedCode = feed[i];
    EXPECT_EQ(Of(FeedCodeCommand(&ctx)), (Bytes{0x54, feedParam[i]}));
  }
  ctx.paperSize = 287;
  EXPECT_EQ(Of(SpecialPaperCommand(&ctx)), (Bytes{0x79, 0x01}));
  ctx.paperSize = 293;
  EXPECT_EQ(Of(SpecialPaperCommand(&ctx)), (Bytes{0x79, 0x00}));
  // "2R" only with allow2R and a page set side.
  ctx.pageSetSide = 1;
  // The side is already 1 here, so it is the zero allow2R that holds the command back. The last
  // check covers the reverse, with allow2R set and the side back at 0.
  EXPECT_EQ(PageSideCommand(&ctx).length, 0);
  ctx.allow2R = 1;
  EXPECT_EQ(Of(PageSideCommand(&ctx)), (Bytes{0x32, 0x52, 0x03}));
  ctx.pageSetSide = 2;
  EXPECT_EQ(Of(PageSideCommand(&ctx)), (Bytes{0x32, 0x52, 0x04}));
  ctx.pageSetSide = 0;
  EXPECT_EQ(PageSideCommand(&ctx).length, 0);
}

TEST(PrintModeCommandTest, ParameterAndRecord) {
  struct Case {
    uint16_t mode;
    uint8_t m;
  };
  // 0x1000 alone in the mode gives the black parameter, but together with 0x4000 it counts as
  // colour again: 0x3300 sends '0', 0x7300 sends '1'. The modes 0x0107, 0x1106 and 0x5107 send the
  // plain numbers 0x10 and 0x00 in place of the ASCII digits.
  const Case cases[] = {{0x2300, '1'}, {0x3300, '0'}, {0x7300, '1'}, {0x0107, 0x10},
                        {0x1106, 0x00}, {0x5107, 0x10}};
  for (const Case& c : cases) {
    CommandTestContext ctx{};
    ctx.printMode = c.mode;
    Capture cap(&ctx);
    SendPrintModeCommand(&ctx, &ctx);
    EXPECT_EQ(cap.bytes, (Bytes{0x49, c.m})) << std::hex << c.mode;
    // The parameter must also stay behind in the context, equal to the byte sent.
    EXPECT_EQ(ctx.printModeByte, c.m);
  }
}

TEST(JpegCommandsTest, QualityImageSizeColourAndFlags) {
  CommandTestContext ctx{};
  ctx.printMode = 0x0107;
  EXPECT_EQ(Of(JpegQualityCommand(&ctx)), (Bytes{0x71, 0x00, 0x00}));
  ctx.printMode = 0x2205;
  EXPECT_EQ(Of(JpegQualityCommand(&ctx)), (Bytes{0x71, 0x01, 0x01}));
  ctx.printMode = 0x2508;
  EXPECT_EQ(Of(JpegQualityCommand(&ctx)), (Bytes{0x71, 0x02, 0x02}));

  // 100 rows is deliberately no multiple of 8: the two bands before the last count 96 rows each,
  // while the last band's 37 are taken as they are. That makes 229 = 0xE5; whole bands of 100
  // would give 237. The width 4800 is 0x12C0, low byte first.
  BandBuffer band{};
  band.width = 4800;
  band.rows = 100;
  ctx.bandCount = 3;
  ctx.lastBandHeight = 37;
  // 37 + 8 x 12 x 2 rows.
  EXPECT_EQ(Of(JpegImageSizeCommand(&ctx, &band)), (Bytes{0x70, 0xC0, 0x12, 0xE5, 0x00}));

  ctx.colorMode = 2;
  EXPECT_EQ(Of(JpegColorCommand(&ctx)), (Bytes{0x49, 0x31}));
  ctx.colorMode = 1;
  EXPECT_EQ(Of(JpegColorCommand(&ctx)), (Bytes{0x49, 0x30}));

  struct Flags {
    uint32_t slowDrying;
    uint8_t colorMatch;
    uint32_t naturalMatch, colorMatchOn;
    uint8_t h;
  };
  // In these rows bit 0 follows slowDrying, bit 1 is set where naturalMatch is 0 and bit 2 where
  // colorMatchOn is 0, so the last row adds up to 1 + 2 + 4 = 7. The value of colorMatch does not
  // settle the byte: 3 appears with both 0x06 and 0x04.
  const Flags flags[] = {
      {0, 2, 1, 1, 0x00}, {1, 2, 1, 1, 0x01}, {0, 1, 0, 1, 0x02},
      {0, 3, 0, 0, 0x06}, {0, 3, 1, 0, 0x04}, {1, 1, 0, 0, 0x07},
  };
  for (const Flags& f : flags) {
    ctx.slowDrying = f.slowDrying;
    ctx.colorMatch = f.colorMatch;
    ctx.naturalMatch = f.naturalMatch;
    ctx.colorMatchOn = f.colorMatchOn;
    EXPECT_EQ(Of(JpegFlagsCommand(&ctx)), (Bytes{0x68, f.h}));
  }
}

TEST(PageSequenceTest, RasterPageStartByteForByte) {
  CommandTestContext ctx = A4Colour();
  Capture cap(&ctx);
  BeginPageCommands(&ctx, &ctx);
  // The final part needs parentheses to be 768 zero bytes; in braces it would be read as a list of
  // two values.
  const Bytes want = Concat({
      {0x1B, 0x7C, 0x01, 0x00, 0x0B},                       // mode select, raster
      {0x52, 0x02, 0x02},                                   // "R"
      {0x49, 0x31},                                         // "I": colour, 2 bits
      {0x4D, 0x08},                                         // "M"
      {0x44, 0x00},                                         // "D": bidirectional
      {0x4E, 0x04, 0x00},                                   // "N" 04
      {0x4E, 0x05, 0x00},                                   // "N" 05
      {0x50, 0x80, 0x01, 0x5D},                             // "P": 4 passes of 93
      {0x54, 0x03},                                         // "T"
      {0x73, 0x01},                                         // "s": A4
      {0x53, 0x74, 0x00, 0x5A, 0x00, 0x64, 0x00, 0x64, 0x00},  // "S"
      {0x79, 0x00},                                         // "y"
      {0x59, 0x00, 0x00},                                   // "Y"
      {0x58, 0x00, 0x00},                                   // "X"
      Bytes(768, 0),
  });
  EXPECT_EQ(cap.bytes, want);
  EXPECT_EQ(ctx.printModeByte, '1');
}

TEST(PageSequenceTest, RasterFormatCommandOfTheFallbackRecords) {
  // Transparency at 1200x2400 dpi prints with the 16-pass record of layout 0.
  CommandTestContext ctx = A4Colour();
  ctx.printMode = 0x2600;
  // No record joins class 0x600 with layout 4, so the lookup falls through to its second search,
  // in layout 0. The very first record would send 0x00 in place of the 0x01 expected below.
  ctx.rasterLayout = 4;
  ctx.mediaType = 4;
  Capture cap(&ctx);
  SendRasterFormatCommand(&ctx, &ctx);
  EXPECT_EQ(cap.bytes, (Bytes{0x50, 0x80, 0x01, 0x5D}));
}

TEST(PageSequenceTest, JpegPageStartAndEndByteForByte) {
  CommandTestContext ctx = A4Colour();
  ctx.printMode = 0x2508;
  ctx.mediaType = 9;  // glossy: "D" follows bidirectionalAlt
  ctx.paperThickness = 2;
  // With a single band no full bands are added, so the height in "p" is lastBandHeight itself:
  // 6600 = 0x19C8.
  ctx.bandCount = 1;
  ctx.lastBandHeight = 6600;
  BandBuffer band{};
  band.width = 4800;
  band.rows = 6600;
  Capture cap(&ctx);
  BeginPageCommandsJpeg(&ctx, &ctx, &band);
  // Start and end go into the same capture, so the page end bytes must follow "X" directly. Unlike
  // the raster start, this one sends no "M", no "P" and no block of zeros.
  EndPageCommandsJpeg(&ctx);
  const Bytes want = Concat({
      {0x1B, 0x7C, 0x02, 0x00, 0x0B},                       // mode select, JPEG
      {0x52, 0x02, 0x03},                                   // "R"
      {0x71, 0x02, 0x02},                                   // "q"
      {0x70, 0xC0, 0x12, 0xC8, 0x19},                       // "p": 4800 x 6600
      {0x49, 0x31},                                         // "I1"
      {0x44, 0xFF},                                         // "D"
      {0x4E, 0x04, 0x02},                                   // "N" 04: thick
      {0x4E, 0x05, 0x05},                                   // "N" 05
      {0x54, 0x03},                                         // "T"
      {0x73, 0x01},                                         // "s"
      {0x53, 0x74, 0x00, 0x5A, 0x00, 0x64, 0x00, 0x64, 0x00},  // "S"
      {0x68, 0x00},                                         // "h"
      {0x79, 0x00},                                         // "y"
      {0x59, 0x00, 0x00},                                   // "Y"
      {0x58, 0x00, 0x00},                                   // "X"
      {0x47, 0x00, 0x00, 0xFF},                             // page end
  });
  EXPECT_EQ(cap.bytes, want);
}

}  // namespace
