// A raster page pushed line by line prints as kxfilter prints the same page
// as PPM, centred on the paper's raster, in every line layout.
#include "frontend/raster_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/message_test_support.h"
#include "base/process_test_support.h"
#include "frontend/job_request.h"
#include "job/filter_job.h"

namespace {

// The paper line in SetUp and the PPM headers below spell out 16 and 8 again, so these two
// constants change only together with them; Prepare stops with a failure when the job's own raster
// differs.
constexpr int kRasterWidth = 16;  // the test paper's raster at 600 dpi
constexpr int kRasterHeight = 8;

struct Rgb {
  uint8_t r, g, b;
};
// The page's pixel (x, y) as RGB, for each layout.
Rgb PagePixel(LineLayout layout, uint32_t x, uint32_t y) {
  // The values depend on the position, so that a page placed one column or row off prints
  // differently. Sums above 255 wrap in the cast: red at (18, 10) is 304, stored as 48.
  switch (layout) {
    case LineLayout::kRgb8:
      return {static_cast<uint8_t>(x * 13 + y * 7), static_cast<uint8_t>(x * 5 + 40),
              static_cast<uint8_t>(y * 11 + 3)};
    case LineLayout::kWhite8: {
      const auto g = static_cast<uint8_t>(x * 17 + y * 3);
      return {g, g, g};
    }
    case LineLayout::kBlack8: {
      // k is the ink as the page stores it and the result is its complement: at (1, 0) k is 9 and
      // the RGB value 246, which PageLine turns back into 9.
      const auto k = static_cast<uint8_t>(x * 9 + y * 21);
      return {static_cast<uint8_t>(255 - k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(255 - k)};
    }
    case LineLayout::kBlack1: {
      // Black falls on every third diagonal, so a shift by one column or by one row alone moves
      // the pattern.
      const uint8_t v = (x + y) % 3 == 0 ? 0 : 255;
      return {v, v, v};
    }
  }
  return {255, 255, 255};
}

// Line y of the page in its layout.
std::vector<uint8_t> PageLine(const RasterPageFormat& f, uint32_t y) {
  // The zero fill matters for kBlack1, whose bits are only ever OR-ed in. Bytes beyond the pixels
  // stay 0, which in an RGB or white-based line would show as black if they were taken for pixels.
  std::vector<uint8_t> line(f.bytesPerLine, 0);
  for (uint32_t x = 0; x < f.width; ++x) {
    const Rgb p = PagePixel(f.layout, x, y);
    switch (f.layout) {
      case LineLayout::kRgb8:
        line[3 * x] = p.r;
        line[3 * x + 1] = p.g;
        line[3 * x + 2] = p.b;
        break;
      case LineLayout::kWhite8: line[x] = p.r; break;
      case LineLayout::kBlack8: line[x] = static_cast<uint8_t>(255 - p.r); break;
      case LineLayout::kBlack1:
        // Pixel 10 is bit 0x20 of byte 1: 10 >> 3 is 1, and 0x80 is shifted right by 10 & 7 = 2.
        if (p.r == 0) line[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
    }
  }
  return line;
}

// Both ways of printing go through the same Prepare and Callbacks, so two streams can differ only
// by how the page's rows reached the job.
class RasterPageTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("raster_page");
    WriteFile(dir_ + "/paperinf", "A6:test\t16\t8\n");
  }

  // A job of the test paper whose output goes to `out`.
  void Prepare(FilterJob* job) {
    PrintRequest r;
    r.model = "KX-TEST";
    r.paperType = "A6";
    FilterOptions* o = job->options();
    // ASSERT_* returns from the enclosing function, which must be void. A failure here therefore
    // ends Prepare but not the test that called it.
    ASSERT_EQ(FillJobOptions(r, &o->rcInfo), 0);
    // The path is held by the fixture rather than by a local, so that the pointer stored in the
    // options stays valid after Prepare returns.
    paperinf_ = dir_ + "/paperinf";
    o->paperInfoPath = paperinf_.c_str();
    ASSERT_EQ(ApplySettings(o), 0);
    ASSERT_EQ(o->pixelsPerRow, kRasterWidth);
    ASSERT_EQ(o->rowsPerPage, kRasterHeight);
  }

  JobCallbacks Callbacks(std::vector<uint8_t>* out) {
    JobCallbacks cb{};
    cb.output = VectorSink(out);
    cb.messages = log_.sink;
    return cb;
  }

  // The stream of one page pushed through RasterPage.
  std::vector<uint8_t> Pushed(const RasterPageFormat& f) {
    std::vector<uint8_t> out;
    FilterJob job(Callbacks(&out));
    Prepare(&job);
    // The order is fixed: the job starts, a page begins, the lines are written, RasterPage::Finish
    // fills the rows still owed, and only then do the page and the job end. For a 16x3 page the
    // first line brings two white rows with it, and Finish adds rows 5 to 7.
    EXPECT_TRUE(job.Start());
    EXPECT_TRUE(job.BeginPage());
    RasterPage page(&job, f, kRasterWidth, kRasterHeight);
    for (uint32_t y = 0; y < f.height; ++y) EXPECT_TRUE(page.WriteLine(PageLine(f, y).data()));
    EXPECT_EQ(page.lines(), f.height);
    EXPECT_TRUE(page.Finish());
    EXPECT_TRUE(job.EndPage());
    EXPECT_EQ(job.Finish(), 0);
    return out;
  }

  // The stream kxfilter's way: a PPM page of the paper's raster.
  std::vector<uint8_t> FromPpm(const std::function<Rgb(int, int)>& pixel) {
    std::string ppm = "P6\n16 8\n255\n";
    for (int y = 0; y < kRasterHeight; ++y) {
      for (int x = 0; x < kRasterWidth; ++x) {
        const Rgb p = pixel(x, y);
        ppm += static_cast<char>(p.r);
        ppm += static_cast<char>(p.g);
        ppm += static_cast<char>(p.b);
      }
    }
    return PrintedPpm(ppm);
  }

  // The stream kxfilter's job writes for the PPM pages `ppm`, read from a file.
  std::vector<uint8_t> PrintedPpm(const std::string& ppm) {
    WriteFile(dir_ + "/pages.ppm", ppm);
    std::vector<uint8_t> out;
    FilterJob job(Callbacks(&out));
    Prepare(&job);
    FILE* in = std::fopen((dir_ + "/pages.ppm").c_str(), "rb");
    EXPECT_NE(in, nullptr);
    // A function that returns a value cannot use ASSERT_NE, so the null file is kept from PrintPpm
    // by this return.
    if (in == nullptr) return out;
    EXPECT_EQ(job.PrintPpm(in), 0);
    std::fclose(in);
    return out;
  }

  std::string dir_;
  std::string paperinf_;
  MessageLog log_;
};

uint32_t BytesPerLine(LineLayout layout, uint32_t width) {
  switch (layout) {
    case LineLayout::kRgb8: return width * 3;
    // Both 8-bit layouts take one byte a pixel. The 1-bit case above rounds up: 13 pixels need 2
    // bytes, 19 need 3.
    case LineLayout::kBlack1: return (width + 7) / 8;
    default: return width;
  }
}

TEST_F(RasterPageTest, EveryLayoutAndSizeIsCentredOnThePapersRaster) {
  struct Size {
    uint32_t width, height;
    int pageColumnOfRasterColumn0;  // negative: the raster starts with white columns
    int pageRowOfRasterRow0;
  };
  // The offsets are written by hand, not computed, to check RasterPage's division, which truncates
  // toward zero. For 13 columns, (13 - 16) / 2 is -1: column 0 is white, the page fills columns 1
  // to 13, and 14 and 15 are white. The 1x1 page lands at column 7, row 3.
  const Size sizes[] = {
      {16, 8, 0, 0},   // the paper's raster
      {13, 5, -1, -1},  // smaller: padded, the odd pixel to the right and the bottom
      {19, 11, 1, 1},  // larger: cropped, the odd pixel off the right and the bottom
      {20, 8, 2, 0},   // wider only
      {16, 3, 0, -2},  // shorter only
      {1, 1, -7, -3},
  };
  for (LineLayout layout : {LineLayout::kRgb8, LineLayout::kWhite8, LineLayout::kBlack8,
                            LineLayout::kBlack1}) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << "layout " << static_cast<int>(layout) << ", " << s.width
                                      << "x" << s.height);
      // A line may be longer than its pixels (padding at its end).
      const RasterPageFormat f{layout, s.width, s.height, BytesPerLine(layout, s.width) + 2};
      const std::vector<uint8_t> expected = FromPpm([&](int x, int y) {
        // Signed, so that a raster column left of the page is seen as negative before the cast to
        // unsigned.
        const int px = x + s.pageColumnOfRasterColumn0;
        const int py = y + s.pageRowOfRasterRow0;
        if (px < 0 || py < 0 || px >= static_cast<int>(s.width) || py >= static_cast<int>(s.height)) {
          return Rgb{255, 255, 255};
        }
        return PagePixel(layout, static_cast<uint32_t>(px), static_cast<uint32_t>(py));
      });
      EXPECT_EQ(Pushed(f), expected);
    }
  }
}

TEST_F(RasterPageTest, AJobOfSeveralPagesEqualsThePpmJob) {
  std::vector<uint8_t> pushed;
  {
    FilterJob job(Callbacks(&pushed));
    Prepare(&job);
    ASSERT_TRUE(job.Start());
    for (LineLayout layout : {LineLayout::kRgb8, LineLayout::kBlack1}) {
      const RasterPageFormat f{layout, 16, 8, BytesPerLine(layout, 16)};
      ASSERT_TRUE(job.BeginPage());
      // Each page needs a RasterPage of its own, since its counts of lines and rows start at zero
      // and are never reset.
      RasterPage page(&job, f, kRasterWidth, kRasterHeight);
      for (uint32_t y = 0; y < f.height; ++y) ASSERT_TRUE(page.WriteLine(PageLine(f, y).data()));
      ASSERT_TRUE(page.Finish());
      ASSERT_TRUE(job.EndPage());
    }
    ASSERT_EQ(job.Finish(), 0);
    EXPECT_EQ(job.pages(), 2);
  }
  std::string ppm;
  for (LineLayout layout : {LineLayout::kRgb8, LineLayout::kBlack1}) {
    ppm += "P6\n16 8\n255\n";
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const Rgb p = PagePixel(layout, x, y);
        ppm += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
      }
    }
  }
  // Equal streams alone would not show that both pages were printed, so the page starts are
  // counted as well.
  EXPECT_EQ(CountRasterPageStarts(pushed), 2);
  EXPECT_EQ(pushed, PrintedPpm(ppm));
}

cups_page_header2_t Header(unsigned space, unsigned bitsPerColor, unsigned bitsPerPixel,
                           unsigned width, unsigned bytesPerLine) {
  cups_page_header2_t h{};
  h.cupsColorSpace = static_cast<cups_cspace_t>(space);
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsBitsPerColor = bitsPerColor;
  h.cupsBitsPerPixel = bitsPerPixel;
  h.cupsWidth = width;
  h.cupsHeight = 10;
  h.cupsBytesPerLine = bytesPerLine;
  return h;
}

TEST(PageFormatOf, TheFourLayoutsAndNothingElse) {
  struct Case {
    cups_page_header2_t header;
    bool ok;
    LineLayout layout;
  };
  // Everything but the colour order is valid here, so the order alone must cause the refusal.
  cups_page_header2_t planar = Header(CUPS_CSPACE_SRGB, 8, 24, 10, 30);
  planar.cupsColorOrder = CUPS_ORDER_PLANAR;
  // For a refused header the layout is a filler that is never compared. In the wrapping cases,
  // 1431655766 pixels of 24 bits come to 16 bits modulo 2^32, so 2 bytes a line would seem enough;
  // 536870913 pixels of 8 bits likewise come to 8 bits, or 1 byte.
  const Case cases[] = {
      {Header(CUPS_CSPACE_SRGB, 8, 24, 10, 30), true, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_RGB, 8, 24, 10, 32), true, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_ADOBERGB, 8, 24, 10, 30), true, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_SW, 8, 8, 10, 10), true, LineLayout::kWhite8},
      {Header(CUPS_CSPACE_W, 8, 8, 10, 10), true, LineLayout::kWhite8},
      {Header(CUPS_CSPACE_K, 8, 8, 10, 10), true, LineLayout::kBlack8},
      {Header(CUPS_CSPACE_K, 1, 1, 10, 2), true, LineLayout::kBlack1},
      {Header(CUPS_CSPACE_CMYK, 8, 32, 10, 40), false, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_SRGB, 16, 48, 10, 60), false, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_W, 1, 1, 10, 2), false, LineLayout::kRgb8},
      {planar, false, LineLayout::kRgb8},
      {Header(12345, 8, 24, 10, 30), false, LineLayout::kRgb8},
      // Lines shorter than their pixels, also where the product wraps in
      // 32 bits.
      {Header(CUPS_CSPACE_SRGB, 8, 24, 10, 29), false, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_K, 1, 1, 10, 1), false, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_SRGB, 8, 24, 1431655766, 2), false, LineLayout::kRgb8},
      {Header(CUPS_CSPACE_K, 8, 8, 536870913, 1), false, LineLayout::kRgb8},
  };
  for (const Case& c : cases) {
    RasterPageFormat f{};
    std::string error;
    const bool ok = PageFormatOf(c.header, &f, &error);
    EXPECT_EQ(ok, c.ok) << c.header.cupsColorSpace << "/" << c.header.cupsBitsPerPixel << "/"
                        << c.header.cupsBytesPerLine << ": " << error;
    // PageFormatOf writes the format only when it succeeds, so the fields are read only then; each
    // refusal sets the error text instead.
    if (ok) {
      EXPECT_EQ(f.layout, c.layout);
      EXPECT_EQ(f.width, c.header.cupsWidth);
      EXPECT_EQ(f.bytesPerLine, c.header.cupsBytesPerLine);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
