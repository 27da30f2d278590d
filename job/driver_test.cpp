/*
 * Runs the driver's band geometry, ink search, work memory and job ending directly on small
 * records, without a FilterJob. Each test builds its own PrintContext, JobState or band on the
 * stack, sets the fields its case depends on, calls the function and compares the fields or bytes
 * it leaves. Only the terminated-job test goes through the installed operation table and looks at
 * printer output. The case tables hold literal expected sizes, so a change to how bands are
 * divided or buffers are laid out has to be carried into them as well.
 */
#include "job/driver.h"
#include "job/ink_extent.h"
#include "job/work_memory.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <algorithm>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/job_state.h"
#include "command/capture_test_support.h"
#include "command/output_writer.h"
#include "job/job_resources.h"
#include "job/termination.h"
#include "job/print_context.h"
#include "settings/settings.h"

namespace {

// A white RGB band of width x rows with the given pixels darkened.
struct TestBand {
  // The band points into `pixels`, so a copied TestBand would still refer to the original's bytes;
  // use it in place and don't resize the vector.
  TestBand(int width, int rows) : pixels(static_cast<size_t>(width * rows * 3), 0xFF) {
    band.width = width;
    band.rows = rows;
    band.stride = width * 3;
    band.pixelCount = width * rows;
    band.data = pixels.data();
    band.cursor = pixels.data();
    band.format = BAND_FORMAT_RGB;
  }
  // Darkens a single byte of the pixel, the middle one by default; the other two stay 0xFF.
  void Ink(int x, int y, int channel = 1) {
    pixels[static_cast<size_t>((y * band.width + x) * 3 + channel)] = 0x80;
  }
  std::vector<uint8_t> pixels;
  BandBuffer band{};
};

// The expected range is half open: `first` is the lowest inked column, `last` one past the
// highest, so a lone pixel in column 7 gives 7 and 8.
struct InkCase {
  const char* label;
  int width, rows;
  // Pixels as (column, row), both from 0.
  std::vector<std::pair<int, int>> inked;
  bool hasInk;
  int first, last;  // expected when hasInk
};

class InkedColumnsTest : public testing::TestWithParam<InkCase> {};

// Keeps the order MSendBandData_INK uses: the first-column search sets bit 0 of inkFlags when it
// finds ink, and the last-column search runs only if that bit is set. Without ink the first search
// returns the band's width.
TEST_P(InkedColumnsTest, FindsTheInkedColumnRange) {
  const InkCase& c = GetParam();
  TestBand t(c.width, c.rows);
  for (auto [x, y] : c.inked) t.Ink(x, y);
  PrintContext ctx{};
  ctx.inkEnd = -77;  // a band without ink leaves inkEnd as it was
  ctx.inkStart = FindFirstInkedColumn(&ctx, &t.band);
  EXPECT_EQ((ctx.inkFlags & 1) != 0, c.hasInk) << c.label;
  if (!c.hasInk) {
    EXPECT_EQ(ctx.inkStart, c.width) << c.label;
    return;
  }
  EXPECT_EQ(ctx.inkStart, c.first) << c.label;
  ctx.inkEnd = FindLastInkedColumn(&ctx, &t.band);
  EXPECT_EQ(ctx.inkEnd, c.last) << c.label;
  // The second search must leave the ink bit set.
  EXPECT_EQ(ctx.inkFlags & 1, 1) << c.label;
}

// Ink in the band's last row or last column does not count, which is why a band one pixel wide or
// one row high has none. In "spread over rows" the pixel at column 2 lies in row 5 of 6 and is
// ignored; the range runs from 12 to 30 + 1 = 31.
INSTANTIATE_TEST_SUITE_P(
    Bands, InkedColumnsTest,
    testing::Values(
        InkCase{"white", 40, 5, {}, false, 0, 0},
        InkCase{"only last row", 40, 5, {{3, 4}, {20, 4}}, false, 0, 0},
        InkCase{"only last column", 40, 5, {{39, 0}, {39, 3}}, false, 0, 0},
        InkCase{"one pixel wide", 1, 5, {{0, 0}, {0, 2}}, false, 0, 0},
        InkCase{"one row", 40, 1, {{5, 0}}, false, 0, 0},
        InkCase{"column 7 of first row", 40, 5, {{7, 0}}, true, 7, 8},
        InkCase{"spread over rows", 40, 6, {{30, 0}, {12, 3}, {25, 4}, {2, 5}}, true, 12, 31},
        InkCase{"column 0 and column width-2", 9, 3, {{0, 1}, {7, 0}}, true, 0, 8},
        InkCase{"long rows", 1000, 3, {{517, 1}}, true, 517, 518}),
    [](const testing::TestParamInfo<InkCase>& info) {
      // Test names can't hold spaces or hyphens, so each becomes an underscore. The cast matters
      // because isalnum is undefined for negative char values.
      std::string name = info.param.label;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(InkedColumns, AnyOfTheThreeBytesCounts) {
  for (int channel = 0; channel < 3; ++channel) {
    TestBand t(16, 3);
    t.Ink(9, 1, channel);
    PrintContext ctx{};
    EXPECT_EQ(FindFirstInkedColumn(&ctx, &t.band), 9);
    EXPECT_EQ(FindLastInkedColumn(&ctx, &t.band), 10);
  }
}

// Six bytes are enough for `rows` because SetBandGeometry stores the pointer and never reads the
// pixels. With bandIndex 0 and bandCount 1 the band is also the last, so its rows come from
// lastBandRows.
TEST(BandGeometry, CopiesTheJobGeometryIntoContextAndBand) {
  PrintContext ctx{};
  BandBuffer band{};
  uint8_t rows[6] = {};
  JobState job{};
  job.context = &ctx;
  job.band = &band;
  job.bandCount = 1;
  job.bandRows = 6814;
  job.lastBandRows = 6814;
  job.pixelsPerRow = 4760;
  job.bytesPerRow = 14280;
  job.bandIsRgb = 1;
  job.rowData = rows;
  SetBandGeometry(&job);
  EXPECT_EQ(ctx.bandCount, 1);
  EXPECT_EQ(ctx.bandHeight, 6814);
  EXPECT_EQ(ctx.lastBandHeight, 6814);
  EXPECT_EQ(band.width, 4760);
  EXPECT_EQ(band.rows, 6814);
  EXPECT_EQ(band.stride, 14280);
  EXPECT_EQ(band.pixelCount, 4760 * 6814);
  EXPECT_EQ(band.data, rows);
  EXPECT_EQ(band.cursor, rows);
  EXPECT_EQ(band.format, BAND_FORMAT_RGB);
}

// Which pages are read a band at a time, and how the page is divided.
struct StreamedBandCase {
  const char* name;
  uint16_t jpegPrinting;
  uint32_t reversePrinting;
  uint16_t jpegSampling;
  int32_t bytesPerRow, rowsPerPage;
  int32_t bandBytes;  // from the input
  // 0 means the page is read whole, as one band.
  int32_t bandRows;   // StreamedBandRows
  // What DivideIntoBands makes of it: a band taller than the page is cut to the page, as 336 rows
  // become 100.
  int16_t jobBandRows, lastBandRows;
  uint16_t bandCount;
};

TEST(StreamedBands, JpegPagesInWholeMcuRowsOfAboutAMegabyte) {
  // For "A4 JPEG", 1048576 / 14280 gives 73 rows; sampling 0x22 has a low digit of 2, so an MCU
  // row is 16 rows and 4 of them fit: 64 rows. 6814 rows are then 106 full bands and one of 30,
  // 107 in all. Where not even one MCU row fits, the band still takes one (8 rows), and a sampling
  // factor of 0 counts as 1.
  const StreamedBandCase cases[] = {
      {"raster page", 0, 0, 0x22, 14280, 6814, 1 << 20, 0, 6814, 6814, 1},
      {"A4 JPEG", 1, 0, 0x22, 14280, 6814, 1 << 20, 64, 64, 30, 107},
      {"A4 JPEG from a file", 1, 0, 0x22, 14280, 6814, 4 << 20, 288, 288, 190, 24},
      {"1200 dpi JPEG", 1, 0, 0x22, 28560, 13628, 1 << 20, 32, 32, 28, 426},
      {"reverse JPEG", 1, 1, 0x22, 14280, 6814, 1 << 20, 0, 6814, 6814, 1},
      {"rows over a megabyte", 1, 0, 0x11, 2 << 20, 20, 1 << 20, 8, 8, 4, 3},
      {"page within one band", 1, 0, 0x22, 3000, 100, 1 << 20, 336, 100, 100, 1},
      {"sampling factor 0", 1, 0, 0x20, 14280, 6814, 1 << 20, 72, 72, 46, 95},
      {"page of no rows", 1, 0, 0x22, 14280, 0, 1 << 20, 64, 0, 0, 1},
  };
  for (const StreamedBandCase& c : cases) {
    PrintContext ctx{};
    ctx.jpegPrinting = c.jpegPrinting;
    ctx.reversePrinting = c.reversePrinting;
    ctx.jpegSampling = c.jpegSampling;
    // With `copyFile` true every case would give 0, as the reverse page does.
    const int32_t bandRows = StreamedBandRows(&ctx, false, c.bytesPerRow, c.bandBytes);
    EXPECT_EQ(bandRows, c.bandRows) << c.name;
    JobState job{};
    DivideIntoBands(&job, c.rowsPerPage, bandRows);
    EXPECT_EQ(job.bandRows, c.jobBandRows) << c.name;
    EXPECT_EQ(job.lastBandRows, c.lastBandRows) << c.name;
    EXPECT_EQ(job.bandCount, c.bandCount) << c.name;
  }
}

// Only a regular file gets the 4 MB bands; a pipe and a null input both fall back to 1 MB.
TEST(StreamedBands, LargerBandsFromAFileThanFromAPipe) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(StreamedBandBytes(file), 4 << 20);
  std::fclose(file);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FILE* pipe = ::fdopen(fds[0], "rb");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(StreamedBandBytes(pipe), 1 << 20);
  // Closes fds[0] too, since the stream took it over; only the write end is left to close.
  std::fclose(pipe);
  ::close(fds[1]);
  EXPECT_EQ(StreamedBandBytes(nullptr), 1 << 20);
}

// The regions lie back to back in one block, 6176 bytes apart for the first two starts and again
// for the third.
TEST(GrayMemory, LaysOutTheThreeRegions) {
  PrintContext ctx{};
  JobState job{};
  job.context = &ctx;
  uint8_t rows[3] = {};
  // Returns 1 on success and 0 on failure, the reverse of AllocBandMemory and AllocHoldBuffer.
  ASSERT_EQ(InitGrayMemory(&job, rows), 1);
  EXPECT_EQ(job.rowData, rows);
  EXPECT_EQ(ctx.recordBuffer, job.grayMemory);
  EXPECT_EQ(ctx.scratchBuffer, job.grayMemory + 6176);
  EXPECT_EQ(ctx.halftoneWork, job.grayMemory + 12352);
  FreeGrayMemory(&job);
  EXPECT_EQ(job.grayMemory, nullptr);
  EXPECT_EQ(ctx.halftoneWork, nullptr);
}

// One print mode's expected buffers. An error line takes (2 x dots + 48) x 3 bytes, and the modes
// with 9784 dots also have the larger passes.
struct BandMemoryCase {
  uint16_t printMode;
  uint8_t layout;
  int32_t printableWidth;
  int16_t dpi;
  int16_t rasterWidth;
  uint32_t passBytes;
  int passes;
  uint32_t lineBytes;  // bytes of each error line
};

class BandMemoryTest : public testing::TestWithParam<BandMemoryCase> {};

TEST_P(BandMemoryTest, SizesPassesAndErrorLinesByPrintMode) {
  const BandMemoryCase& c = GetParam();
  PrintContext ctx{};
  ctx.printMode = c.printMode;
  ctx.rasterLayout = c.layout;
  ctx.printableWidth = c.printableWidth;
  ctx.resolutionDpi = c.dpi;
  JobState job{};
  job.context = &ctx;
  job.pixelsPerRow = c.rasterWidth;
  ASSERT_EQ(AllocBandMemory(&job), 0);
  EXPECT_EQ(ctx.passStorageBytes, c.passBytes);
  for (int i = 0; i < c.passes; ++i) {
    const PassBuffer& pb = ctx.passBuffers[i];
    ASSERT_NE(pb.start, nullptr);
    EXPECT_EQ(pb.write, pb.start);
    EXPECT_EQ(pb.end - pb.start, static_cast<ptrdiff_t>(c.passBytes));
    // Passes may not overlap, though a gap between them is allowed.
    if (i > 0) {
      EXPECT_GE(pb.start, ctx.passBuffers[i - 1].end);
    }
  }
  // The first unused pass stays null; the check is skipped when all are in use, as it would read
  // past the array.
  if (c.passes < kMaxPasses) {
    EXPECT_EQ(ctx.passBuffers[c.passes].start, nullptr);
  }
  EXPECT_EQ(ctx.errorLineEntries * 2, c.lineBytes);
  for (int k = 0; k < 4; ++k) {
    for (uint32_t e = 0; e < ctx.errorLineEntries; ++e) ASSERT_EQ(ctx.errorLine[k][e], 0);
  }
  const auto* state = reinterpret_cast<const uint8_t*>(ctx.halftoneState);
  for (size_t i = 0; i < sizeof(HalftoneState); ++i) ASSERT_EQ(state[i], 0);
  EXPECT_NE(ctx.toneCurves, nullptr);
  EXPECT_NE(ctx.derivedCurveArea, nullptr);
  EXPECT_NE(ctx.colorTableBuffer, nullptr);
  EXPECT_EQ(job.colorTableBuffer, ctx.colorTableBuffer);
  FreeBandMemory(&job);
  EXPECT_EQ(ctx.bandMemory, nullptr);
  EXPECT_EQ(ctx.colorTableBuffer, nullptr);
  EXPECT_EQ(ctx.passBuffers[0].start, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BandMemoryTest,
    testing::Values(
        // 150 dpi: 4800 x 150 / 600 x 4 = 4800 dots, (2 x 4800 + 48) x 3 bytes.
        BandMemoryCase{0x107, 0, 4800, 150, 1190, 586815, 1, 28944},
        BandMemoryCase{0x1106, 0, 4800, 150, 1190, 586815, 1, (2 * 3600 + 48) * 3},
        BandMemoryCase{0x2300, 0, 4892, 600, 4760, 586815, 4, (2 * 4892 + 48) * 3},
        BandMemoryCase{0x2500, 0, 4892, 600, 4760, 1173535, 8, (2 * 9784 + 48) * 3},
        BandMemoryCase{0x2508, 0, 4892, 600, 4760, 586815, 8, (2 * 4892 + 48) * 3},
        BandMemoryCase{0x2700, 0, 4892, 600, 4760, 1173535, 40, (2 * 9784 + 48) * 3},
        BandMemoryCase{0x310, 4, 4892, 600, 4760, 586815, 8, (2 * 4892 + 48) * 3},
        // A raster wider than the printable width sizes the error lines.
        BandMemoryCase{0x2300, 0, 4892, 600, 5440, 586815, 4, (2 * 5440 + 48) * 3}),
    [](const testing::TestParamInfo<BandMemoryCase>& info) {
      // The width has to be in the name: mode 0x2300 appears twice with the same layout, and
      // duplicate test names are refused.
      char name[64];
      std::snprintf(name, sizeof name, "mode%04x_layout%d_width%d", info.param.printMode,
                    info.param.layout, info.param.rasterWidth);
      return std::string(name);
    });

TEST(HoldBuffer, AllocatedZeroFilledOnlyInHoldMode) {
  PrintContext ctx{};
  // This pointer was never allocated, so the call has to overwrite it without freeing it.
  ctx.holdBuffer = reinterpret_cast<uint8_t*>(&ctx);  // stale value is cleared
  ASSERT_EQ(AllocHoldBuffer(&ctx), 0);
  EXPECT_EQ(ctx.holdBuffer, nullptr);
  ctx.outputFlags = OUT_HOLD_MODE | OUT_FIRST_PAGE;
  ASSERT_EQ(AllocHoldBuffer(&ctx), 0);
  ASSERT_NE(ctx.holdBuffer, nullptr);
  EXPECT_EQ(ctx.holdWrite, ctx.holdBuffer);
  // holdEnd is one past the last byte, and the loop below stops there.
  EXPECT_EQ(ctx.holdEnd - ctx.holdBuffer, 1760701);
  for (uint8_t* p = ctx.holdBuffer; p != ctx.holdEnd; ++p) ASSERT_EQ(*p, 0);
  FreeHoldBuffer(&ctx);
  EXPECT_EQ(ctx.holdBuffer, nullptr);
  EXPECT_EQ(ctx.holdWrite, nullptr);
}

// A sheet terminated inside its held tail ends as a held page: the tail,
// the held form feed (no "t": no page follows), then the job end. A sheet
// terminated before holding gets the plain form feed before the job end.
TEST(TerminatedJob, EndsTheSheetInsideOrOutsideTheHeldTail) {
  for (const bool holding : {true, false}) {
    PrintContext ctx{};
    ctx.outputFlags = OUT_HOLD_MODE;
    ASSERT_EQ(AllocHoldBuffer(&ctx), 0);
    const uint8_t tail[3] = {0x21, 0x22, 0x23};
    if (holding) {
      ctx.outputFlags |= OUT_HOLDING;
      // Moving holdWrite past the tail makes the held form feed land right behind it.
      std::memcpy(ctx.holdWrite, tail, sizeof tail);
      ctx.holdWrite += sizeof tail;
    }
    JobResources res;
    TerminationState termination{};
    res.termination = &termination;
    InstallDriverOps(&res.ops);
    JobState job{};
    job.context = &ctx;
    job.resources = &res;
    std::vector<uint8_t> out;
    {
      Capture capture(&ctx);
      // False tells it that the sheet has no page end yet; MAbortJob_INK then chooses the ending
      // by OUT_HOLDING.
      EndTerminatedJob(&job, false);
      out = capture.bytes;
    }
    // The end of the sheet, then the job end: reset and 4096 zero bytes.
    const std::vector<uint8_t> sheetEnd =
        holding ? std::vector<uint8_t>{0x21, 0x22, 0x23, 0x0C, 0x00} : std::vector<uint8_t>{0x0C};
    // Zero-filled, so only the sheet end and the two reset bytes need setting: 5 + 2 + 4096 = 4103
    // bytes when holding, 4099 otherwise.
    std::vector<uint8_t> expected(sheetEnd.size() + 2 + 4096, 0x00);
    std::copy(sheetEnd.begin(), sheetEnd.end(), expected.begin());
    expected[sheetEnd.size()] = 0x1B;
    expected[sheetEnd.size() + 1] = 0x40;
    EXPECT_EQ(out, expected) << (holding ? "holding" : "not holding");
    // MEndJob_INK releases the hold buffer in both cases.
    EXPECT_EQ(ctx.holdBuffer, nullptr);
  }
}

// ClearDriverOps assigns an empty table, so checking the first and last entries is enough.
TEST(DriverOpsTable, InstallAndClear) {
  DriverOps ops{};
  EXPECT_EQ(InstallDriverOps(&ops), 0);
  EXPECT_EQ(ops.pfnStartJob, &MStartJob_INK);
  EXPECT_EQ(ops.pfnEndJob, &MEndJob_INK);
  EXPECT_EQ(ops.pfnStartPage, &MStartPage_INK);
  EXPECT_EQ(ops.pfnEndPage, &MEndPage_INK);
  EXPECT_EQ(ops.pfnAbortJob, &MAbortJob_INK);
  EXPECT_EQ(ops.pfnSendBandData, &MSendBandData_INK);
  ClearDriverOps(&ops);
  EXPECT_EQ(ops.pfnStartJob, nullptr);
  EXPECT_EQ(ops.pfnSendBandData, nullptr);
}

}  // namespace
