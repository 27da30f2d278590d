// The band conductor of the raster path: the per-band halftone set-up, the
// chunks, and whole pages; and the JPEG band of the job.
#include "job/band_conductor.h"

#include "base/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "command/commands.h"
#include "command/output_writer.h"
#include "halftone/halftone_setup.h"
#include "job/job_test_support.h"
#include "jpeg/jpeg_band.h"
#include "jpeg/jpeg_encoder.h"
#include "page/page_setup.h"
#include "halftone/converters.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "page/print_mode.h"
#include "command/capture_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- SetupBandHalftone: selector, the two-bit bit and the "I" command ----

TEST(SetupBandHalftoneTest, SelectorTwoBitModeAndPrintModeCommand) {
  struct Case {
    const char* what;
    uint8_t method;  // 1 dither, 2 diffusion
    uint16_t mode;
    int16_t media;
    uint32_t slowDrying;
    uint32_t twoBitLowRes;
    uint8_t selector;
    uint16_t modeAfter;
  };
  const Case cases[] = {
      {"dither, 600 dpi", 1, 0x2300, 0, 0, 1, 1, 0x0300},
      {"dither, 150 dpi mono", 1, 0x1106, 0, 0, 1, 1, 0x1106},
      {"dither at 1200 dpi uses diffusion", 1, 0x0500, 0, 0, 1, 2, 0x2500},
      {"dither, mono on inkjet uses diffusion", 1, 0x5300, 1, 0, 1, 2, 0x7300},
      {"dither, plain with slow drying uses diffusion", 1, 0x0300, 0, 1, 1, 2, 0x2300},
      {"dither, inkjet with slow drying", 1, 0x0300, 1, 1, 1, 1, 0x0300},
      {"diffusion, 150 dpi never 2 bits", 2, 0x0107, 0, 0, 1, 2, 0x0107},
      {"diffusion, 600 dpi vivid gets 2 bits", 2, 0x0300, 0, 0, 1, 2, 0x2300},
      {"diffusion without 2-bit low resolutions", 2, 0x2300, 0, 0, 0, 2, 0x0300},
      {"diffusion without 2-bit low resolutions, 1200", 2, 0x0500, 0, 0, 0, 2, 0x2500},
  };
  for (const Case& c : cases) {
    JobTestContext t(c.mode, 0, 64, 16);
    PrintContext* ctx = t.ctx();
    ctx->halftoneMethod = c.method;
    ctx->mediaType = c.media;
    ctx->slowDrying = c.slowDrying;
    ctx->twoBitLowRes = c.twoBitLowRes;
    Capture cap(ctx);
    DecidePageHalftone(ctx);
    SetupBandHalftone(ctx, t.band());
    EXPECT_EQ(ctx->halftoneSelector, c.selector) << c.what;
    EXPECT_EQ(ctx->printMode, c.modeAfter) << c.what;
    // The band's "I" command reflects the rewritten bit.
    const bool colourPlanes = !IsBlackPlaneOnly(c.modeAfter);
    const uint8_t m = IsTwoBitMode(c.modeAfter) ? (colourPlanes ? '1' : '0')
                                                : (colourPlanes ? 0x10 : 0x00);
    EXPECT_EQ(cap.bytes, (Bytes{0x49, m})) << c.what;
  }
}

TEST(SetupBandHalftoneTest, PageSideForcesDiffusionOnPlainPaper) {
  JobTestContext t(0x0300, 0, 64, 16);
  t.ctx()->halftoneMethod = 1;
  t.ctx()->pageSetSide = 1;
  Capture cap(t.ctx());
  DecidePageHalftone(t.ctx());
  SetupBandHalftone(t.ctx(), t.band());
  EXPECT_EQ(t.ctx()->halftoneSelector, 2);
}

TEST(SetupBandHalftoneTest, APageWithADotKeepsItsModeAndErrorRows) {
  JobTestContext t(0x2300, 0, 64, 16);
  PrintContext* ctx = t.ctx();
  Capture cap(ctx);
  DecidePageHalftone(ctx);
  SetupBandHalftone(ctx, t.band());
  EXPECT_EQ(ctx->lineConverter, &DiffuseLines);
  EXPECT_EQ(t.errorLine(0)[11], 252);

  // Once the page has a dot, later bands only send their "I" command.
  ctx->pageInk = 1;
  ctx->lineConverter = &DitherLines;
  ctx->lineCounter = 9;
  t.errorLine(0)[11] = 77;
  cap.bytes.clear();
  DecidePageHalftone(ctx);
  SetupBandHalftone(ctx, t.band());
  EXPECT_EQ(cap.bytes, (Bytes{0x49, '1'}));
  EXPECT_EQ(ctx->lineConverter, &DitherLines);
  EXPECT_EQ(ctx->lineCounter, 9u);
  EXPECT_EQ(t.errorLine(0)[11], 77);

  // A page without a dot chooses again and seeds again.
  ctx->pageInk = 0;
  DecidePageHalftone(ctx);
  SetupBandHalftone(ctx, t.band());
  EXPECT_EQ(ctx->lineConverter, &DiffuseLines);
  EXPECT_EQ(ctx->lineCounter, 0u);
  EXPECT_EQ(t.errorLine(0)[11], 252);
}

// ---- the halftone set-up of every setting ----------------------------------

// Every print mode page setup composes, on every media kind and paper kind,
// gets a row whose dots per pixel equal the seeding factor and whose planes
// hold the widest raster the settings allow.
TEST(SelectHalftoneModeTest, EverySettingGetsARowThatFits) {
  const int16_t media[] = {0, 1, 3, 4, 9, 11};
  const int16_t papers[] = {9, 27};
  for (PrintModeCode base : kComposedBaseModes) {
    const int32_t width = ModeClass(base) >= MODE_CLASS_600 ? 5440 : 2720;
    for (PrintModeCode ink : kComposedInkBits) {
      JobTestContext t(base | ink, 0, width, 4);
      PrintContext* ctx = t.ctx();
      ctx->colorMode = ink != 0 ? 1 : 2;
      for (int16_t m : media) {
        for (int16_t paper : papers) {
          for (uint8_t method : {1, 2}) {
            ctx->printMode = base | ink;
            ctx->mediaType = m;
            ctx->paperSize = paper;
            ctx->halftoneMethod = method;
            ctx->lineConverter = nullptr;
            Capture cap(ctx);
            DecidePageHalftone(ctx);
            SetupBandHalftone(ctx, t.band());
            SCOPED_TRACE(testing::Message() << std::hex << "mode " << (base | ink) << " media "
                                            << m << " paper " << std::dec << paper);
            ASSERT_NE(ctx->lineConverter, nullptr);
            EXPECT_EQ(ctx->dotRepeat, PrintModeFactsOf(ctx->printMode).dotsPerPixel);
            EXPECT_LE(static_cast<uint32_t>(width) * ctx->dotRepeat, ctx->planeStride * ctx->dotsPerByte);
            EXPECT_EQ(ctx->bitsPerDot == 2, IsTwoBitMode(ctx->printMode));
          }
        }
      }
    }
  }
}

// ---- chunks ----------------------------------------------------------------

struct ConverterCall {
  int firstRow, rows, firstPixel, pixels;
  bool workWasClear;  // halftoneWork held no marker on entry
};
std::vector<ConverterCall> gCalls;
uint32_t gInk = 1;

// A converter that records its calls, leaves a marker dot in halftoneWork
// and reports `gInk`.
uint32_t RecordingConverter(const PageSetup*, HalftoneContext* ht, ColorContext*, int firstRow,
                            const BandBuffer*, int rows, int firstPixel, int pixels) {
  gCalls.push_back({firstRow, rows, firstPixel, pixels, ht->halftoneWork[0] == 0});
  ht->halftoneWork[0] = 0x80;
  return gInk;
}

std::vector<ConverterCall> RunChunks(JobTestContext* t, uint8_t selector, uint32_t ink) {
  PrintContext* ctx = t->ctx();
  ctx->inkFlags = 1;
  ctx->inkStart = 3;
  ctx->inkEnd = 10;
  ctx->halftoneSelector = selector;
  ctx->lineConverter = &RecordingConverter;
  ctx->bandPhase = 1;
  gCalls.clear();
  gInk = ink;
  Capture cap(ctx);
  EXPECT_EQ(SendBandChunks(ctx, t->band()), StageStatus::kDone);
  return gCalls;
}

TEST(SendBandChunksTest, ChunksOfSixteenFourAndOne) {
  struct Case {
    uint16_t mode;
    uint32_t reverse;
    std::vector<std::pair<int, int>> chunks;  // first row, rows
  };
  const Case cases[] = {
      {0x2300, 0, {{0, 16}, {16, 16}, {32, 5}}},
      {0x2500, 0, {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {16, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 1}}},
      {0x2300, 1, {}},
  };
  for (const Case& c : cases) {
    JobTestContext t(c.mode, 0, 16, 37);
    t.ctx()->reversePrinting = c.reverse;
    const std::vector<ConverterCall> calls = RunChunks(&t, 2, 1);
    std::vector<std::pair<int, int>> want = c.chunks;
    if (c.reverse != 0) {
      for (int r = 36; r >= 0; --r) want.push_back({r, 1});
    }
    ASSERT_EQ(calls.size(), want.size()) << std::hex << c.mode;
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].firstRow, want[i].first);
      EXPECT_EQ(calls[i].rows, want[i].second);
      EXPECT_EQ(calls[i].firstPixel, 3);
      EXPECT_EQ(calls[i].pixels, 7);
    }
    EXPECT_EQ(t.ctx()->bandPhase, 1);  // after the page end
    EXPECT_EQ(t.ctx()->inkFlags, 0);
    EXPECT_EQ(t.ctx()->pageInk, 1);
  }
}

TEST(SendBandChunksTest, DitherClearsAfterEveryInkedChunkDiffusionOncePerBand) {
  JobTestContext dither(0x0300, 0, 16, 48);
  std::vector<ConverterCall> calls = RunChunks(&dither, 1, 1);
  ASSERT_EQ(calls.size(), 3u);
  for (const ConverterCall& c : calls) EXPECT_TRUE(c.workWasClear);

  JobTestContext diffusion(0x2300, 0, 16, 48);
  calls = RunChunks(&diffusion, 2, 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].workWasClear);
  // With two threads the chunks alternate between two sets of dot lines,
  // each cleared at the band start: the second chunk finds its set clear.
  EXPECT_EQ(calls[1].workWasClear, FilterThreads() > 1);
  EXPECT_FALSE(calls[2].workWasClear);

  // A dither chunk without a dot is not cleared after: the next chunk made
  // in the same set finds what it left.
  JobTestContext blank(0x0300, 0, 16, 48);
  calls = RunChunks(&blank, 1, 0);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[FilterThreads() > 1 ? 2 : 1].workWasClear);
  EXPECT_EQ(blank.ctx()->pageInk, 0);
}

TEST(SendBandChunksTest, ABandWithoutInkSkipsTheConverter) {
  JobTestContext t(0x2300, 0, 16, 37);
  PrintContext* ctx = t.ctx();
  ctx->lineConverter = &RecordingConverter;
  ctx->inkFlags = 0;
  ctx->bandPhase = 1;
  gCalls.clear();
  Capture cap(ctx);
  EXPECT_EQ(SendBandChunks(ctx, t.band()), StageStatus::kDone);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(ctx->pageInk, 0);
  EXPECT_EQ(ctx->feedPosition, 4u * 93 * 40);  // the page end flush of 4 passes
}

// ---- whole pages without ink --------------------------------------------

struct PageSetup {
  uint16_t mode;      // as page setup composed it
  uint8_t layout;
  int16_t media;
  int16_t paper;
  int32_t rows;       // rows of the page's one band
};

// Fills the page setup fields of the context: A4-sized margins, plain
// paper colour unless the case says otherwise, bidirectional printing.
void SetupPage(PrintContext* ctx, const PageSetup& p) {
  ctx->mediaType = p.media;
  ctx->paperSize = p.paper;
  ctx->bidirectional = 1;
  ctx->colorMatch = 2;
  ctx->colorMatchOn = 1;
  ctx->naturalMatch = 1;
  ctx->marginOffset1 = -116;
  ctx->marginOffset2 = -132;
  ctx->printableWidth = 4892;
  ctx->printableLength = 6925;
  ctx->paperWidth = 4960;
  ctx->paperLength = 7015;
}

// The page start sequence, from its parts.
Bytes PageStart(Bytes r, uint8_t i, uint8_t d, uint8_t n05, Bytes p, Bytes s) {
  return Concat({{0x1B, 0x7C, 0x01, 0x00, 0x0B}, {0x52}, r, {0x49, i}, {0x4D, 0x08}, {0x44, d},
                 {0x4E, 0x04, 0x00}, {0x4E, 0x05, n05}, {0x50, 0x80}, p, {0x54, 0x03}, {0x73}, s,
                 {0x53, 0x74, 0x00, 0x5A, 0x00, 0x64, 0x00, 0x64, 0x00}, {0x79, 0x00},
                 {0x59, 0x00, 0x00}, {0x58, 0x00, 0x00}, Bytes(768, 0)});
}

Bytes Feeds(int count, uint32_t distance) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    for (uint8_t b : {uint8_t{0x46}, static_cast<uint8_t>(distance), static_cast<uint8_t>(distance >> 8)}) {
      out.push_back(b);
    }
  }
  return out;
}

// Runs one page as the driver does: page start, the band, the page end.
void PrintBlankPage(JobTestContext* t) {
  PrintContext* ctx = t->ctx();
  const uint8_t hold = ctx->outputFlags & OUT_HOLD_MODE;
  if (hold != 0) {
    if ((ctx->outputFlags & OUT_FIRST_PAGE) != 0) {
      ctx->outputFlags &= static_cast<uint8_t>(~OUT_FIRST_PAGE);
    } else {
      FlushHeldOutput(ctx);
      FlushOutput(ctx);
    }
    ComputeHoldLimit(ctx, ctx);
  }
  ctx->bandIndex = 0;
  BeginPageCommands(ctx, ctx);
  ctx->inkFlags = 0;
  ctx->inkStart = static_cast<int16_t>(t->band()->width);
  EXPECT_EQ(SendRasterBandData(ctx, t->band()), StageStatus::kDone);
  if ((ctx->outputFlags & OUT_HOLDING) != 0) {
    const uint8_t formFeed[2] = {0x0C, 0x00};
    WriteOutput(ctx, formFeed, 2);
  } else {
    const uint8_t formFeed = 0x0C;
    ASSERT_TRUE(SinkWrite(ctx->output, &formFeed, 1));
  }
}

TEST(BlankPageTest, WholeStreamByteForByte) {
  struct Case {
    const char* what;
    PageSetup page;
    Bytes start;
    Bytes band;
  };
  const Bytes a5 = {0x02};  // paper code 5
  const Case cases[] = {
      {"single pass, 150 dpi: 200 lines, two passes and the flush",
       {0x0107, 0, 0, 5, 200},
       PageStart({0x02, 0x00}, 0x10, 0x00, 0x00, {0x00, 0x5D}, a5),
       Concat({{0x49, 0x10}, Feeds(3, 15040)})},
      {"2-pass, 300 dpi: 300 lines, three passes, flush of two",
       {0x2205, 0, 0, 5, 300},
       PageStart({0x02, 0x01}, 0x31, 0x00, 0x00, {0x01, 0x5D}, a5),
       Concat({{0x49, 0x31}, Feeds(3 + 2, 93 * 80)})},
      {"4-pass, 600 dpi: 400 lines, four passes, flush of four",
       {0x2300, 0, 0, 5, 400},
       PageStart({0x02, 0x02}, 0x31, 0x00, 0x00, {0x01, 0x5D}, a5),
       Concat({{0x49, 0x31}, Feeds(4 + 4, 93 * 40)})},
      {"8-pass, 1200 dpi: 100 rows make 200 lines, two passes, flush of eight",
       {0x2500, 0, 0, 5, 100},
       PageStart({0x03, 0x03}, 0x31, 0x00, 0x00, {0x01, 0x5D}, a5),
       Concat({{0x49, 0x31}, Feeds(2 + 8, 93 * 20)})},
      // The staggered end moves the paper only by the 12 nozzle rows the
      // last pass collected and prints them at the bottom of the head.
      {"envelope at 150 dpi: staggered end",
       {0x0107, 0x10, 0, 20, 200},
       PageStart({0x02, 0x00}, 0x10, 0x00, 0x00, {0x00, 0x5D}, {0x0C}),
       Concat({{0x49, 0x10}, Feeds(2, 15040), Feeds(1, 12 * 160)})},
      // 400 lines: one cycle of 373, 1, 1, 1 lines; then 24 lines reach row
      // 6 of the first buffer sent, so its feed is 87 rows short.
      {"envelope at 600 dpi: staggered end",
       {0x2300, 0x10, 0, 27, 400},
       PageStart({0x02, 0x02}, 0x31, 0x00, 0x00, {0x00, 0x5D}, {0x0A}),
       Concat({{0x49, 0x31}, Feeds(1, 373 * 40), Feeds(3, 40), Feeds(1, 373 * 40 - 87 * 160),
               Feeds(3, 40)})},
      {"transparency at 600 dpi: 8 passes of 47 lines",
       {0x2310, 4, 4, 5, 400},
       PageStart({0x02, 0x02}, 0x31, 0xFF, 0x04, {0x00, 0x5D}, a5),
       Concat({{0x49, 0x31}, Feeds(8 + 8, 47 * 40)})},
      {"transparency at 1200x2400 dpi: layout-0 record, 16 passes",
       {0x2600, 4, 4, 5, 100},
       PageStart({0x03, 0x04}, 0x31, 0xFF, 0x04, {0x01, 0x5D}, a5),
       Concat({{0x49, 0x31}, Feeds(4 + 16, 93 * 10)})},
      {"monochrome, 600 dpi: black-only layout",
       {0x3300, 0, 0, 5, 100},
       PageStart({0x02, 0x02}, 0x30, 0x00, 0x00, {0x01, 0x5D}, a5),
       Concat({{0x49, 0x30}, Feeds(1 + 4, 93 * 40)})},
  };
  for (const Case& c : cases) {
    JobTestContext t(c.page.mode, c.page.layout, 64, c.page.rows);
    SetupPage(t.ctx(), c.page);
    Capture cap(t.ctx());
    PrintBlankPage(&t);
    EXPECT_EQ(cap.bytes, Concat({c.start, c.band, {0x0C}})) << c.what;
  }
}

TEST(BlankPageTest, TwoPageJobInHoldMode) {
  // 150 dpi on A4: the tail of each page from 1.88 inch before the end of
  // the printable length is held until the next page or the job end.
  JobTestContext t(0x0107, 0, 64, 400);
  PrintContext* ctx = t.ctx();
  SetupPage(ctx, {0x0107, 0, 0, 9, 400});
  ctx->printableLength = 1600;  // hold limit 160 x (400 - 282) = 18880
  ctx->paperLength = 1690;
  ctx->outputFlags = OUT_HOLD_MODE | OUT_FIRST_PAGE;
  ctx->holdBuffer = static_cast<uint8_t*>(std::calloc(kHoldBufferBytes, 1));
  ctx->holdWrite = ctx->holdBuffer;
  ctx->holdEnd = ctx->holdBuffer + kHoldBufferBytes;

  Capture cap(ctx);
  BeginJobCommands(ctx);
  PrintBlankPage(&t);
  PrintBlankPage(&t);
  EndJobCommands(ctx);
  std::free(ctx->holdBuffer);
  ctx->holdBuffer = nullptr;

  const Bytes start = PageStart({0x02, 0x00}, 0x10, 0x00, 0x00, {0x00, 0x5D}, {0x01});
  // Passes 1 and 2 go out directly; the second passes the hold limit, so
  // passes 3 and 4, the page-end flush and the form feed 0C 00 are held.
  const Bytes direct = Concat({{0x49, 0x10}, Feeds(2, 15040)});
  const Bytes held = Concat({Feeds(3, 15040), {0x0C, 0x00}});
  const Bytes want = Concat({
      Bytes(4096, 0), {0x1B, 0x7C, 0x01, 0x00, 0x0B}, {0x1B, 0x40},  // job start
      start, direct,                                                  // page 1
      {0x74}, held,                                                   // page 1's tail
      start, direct,                                                  // page 2
      held,                                                           // page 2's tail
      {0x1B, 0x40}, Bytes(4096, 0),                                   // job end
  });
  EXPECT_EQ(cap.bytes, want);
  EXPECT_EQ(ctx->outputFlags, 0);
}

// ---- the JPEG path ------------------------------------------------------------

// The JPEG band path leaves the band's ink flag spent, as the raster path does.
TEST(SendJpegBandTest, ABandIsDoneWithItsInkFlagCleared) {
  JobTestContext t(0x0300, 0, 64, 16);
  PrintContext* ctx = t.ctx();
  ctx->jpegPrinting = 1;
  ctx->jpegQuality = 0.5f;
  ctx->jpegSampling = 0x22;
  ctx->inkFlags = 1;
  Capture cap(ctx);
  EXPECT_EQ(SendJpegBand(ctx, t.band()), StageStatus::kDone);
  EXPECT_EQ(ctx->inkFlags, 0);
  EXPECT_FALSE(cap.bytes.empty());
  ReleaseJpegPage(ctx);
}

}  // namespace
