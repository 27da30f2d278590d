// The raster reader: CUPS raster pages in, PPM pages of exactly the paper's
// raster size out (cropped on the right and bottom, padded with white),
// grey expanded to RGB; unsupported and broken raster fails with an
// ERROR: line.
#include "cups/raster_pump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

namespace {

// A page: its raster format and size.
struct PageSpec {
  int width;
  int height;
  cups_cspace_t space = CUPS_CSPACE_RGB;
  int bitsPerColor = 8;
  int colors = 3;  // colours per pixel (chunky)
  cups_order_t order = CUPS_ORDER_CHUNKED;
};

// Sample value of a pixel's colour: never 0xFF, so padding shows.
uint8_t Sample(int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 61) % 240); }

cups_page_header2_t Header(const PageSpec& p) {
  cups_page_header2_t h{};
  h.cupsWidth = static_cast<unsigned>(p.width);
  h.cupsHeight = static_cast<unsigned>(p.height);
  h.cupsBitsPerColor = static_cast<unsigned>(p.bitsPerColor);
  h.cupsBitsPerPixel = static_cast<unsigned>(p.bitsPerColor * p.colors);
  h.cupsBytesPerLine = static_cast<unsigned>((p.width * p.bitsPerColor * p.colors + 7) / 8);
  h.cupsColorSpace = p.space;
  h.cupsColorOrder = p.order;
  h.HWResolution[0] = h.HWResolution[1] = 150;
  return h;
}

// A memory file holding the pages as CUPS raster (compressed, as
// Ghostscript writes for cupsfilter); `rows` of the last page are written
// when not negative (a stream cut inside its last page).
int RasterFile(const std::vector<PageSpec>& pages, int rows = -1,
               cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED) {
  const int fd = ::memfd_create("raster", 0);
  cups_raster_t* r = cupsRasterOpen(fd, mode);
  for (size_t i = 0; i < pages.size(); ++i) {
    const PageSpec& p = pages[i];
    cups_page_header2_t h = Header(p);
    EXPECT_TRUE(cupsRasterWriteHeader2(r, &h));
    const int height = i + 1 == pages.size() && rows >= 0 ? rows : p.height;
    std::vector<uint8_t> line(h.cupsBytesPerLine);
    for (int y = 0; y < height; ++y) {
      for (size_t b = 0; b < line.size(); ++b) {
        line[b] = Sample(static_cast<int>(b) / p.colors, y, static_cast<int>(b) % p.colors);
      }
      EXPECT_EQ(cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
    }
  }
  cupsRasterClose(r);
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

int FileOf(const std::string& bytes) {
  const int fd = ::memfd_create("input", 0);
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

struct PumpRun {
  PumpResult result;
  std::string out;  // the PPM pages
  std::string err;  // standard error
};

PumpRun Pump(int inputFd, int width, int height, int collatedCopies = 1) {
  const int outFd = ::memfd_create("ppm", 0);
  PumpConfig config;
  config.inputFd = inputFd;
  config.outputFd = ::dup(outFd);
  config.width = width;
  config.height = height;
  config.collatedCopies = collatedCopies;
  PumpRun run;
  testing::internal::CaptureStderr();
  run.result = RunRasterPump(config);
  run.err = testing::internal::GetCapturedStderr();
  const off_t size = ::lseek(outFd, 0, SEEK_END);
  run.out.resize(static_cast<size_t>(size));
  EXPECT_EQ(::pread(outFd, run.out.data(), run.out.size(), 0), size);
  ::close(outFd);
  ::close(inputFd);
  return run;
}

// The PPM page the pump must write for `p` at the paper's raster size.
std::string ExpectedPpm(const PageSpec& p, int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        uint8_t v = 0xFF;  // white padding
        if (x < p.width && y < p.height) {
          if (p.colors == 3) {
            v = Sample(x, y, c);
          } else if (p.space == CUPS_CSPACE_K) {
            v = static_cast<uint8_t>(255 - Sample(x, y, 0));
          } else {
            v = Sample(x, y, 0);
          }
        }
        ppm += static_cast<char>(v);
      }
    }
  }
  return ppm;
}

struct SizeCase {
  const char* name;
  PageSpec page;
  int width;  // the paper's raster
  int height;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PumpSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(PumpSizeTest, WritesThePaperRasterSize) {
  const SizeCase& c = GetParam();
  PumpRun run = Pump(RasterFile({c.page, c.page}), c.width, c.height);
  EXPECT_FALSE(run.result.failed) << run.err;
  EXPECT_EQ(run.result.pages, 2);
  const std::string page = ExpectedPpm(c.page, c.width, c.height);
  EXPECT_TRUE(run.out == page + page) << c.name;
  EXPECT_NE(run.err.find("DEBUG: page 2 is " + std::to_string(c.page.width) + "x" +
                         std::to_string(c.page.height) + ", the paper's raster " +
                         std::to_string(c.width) + "x" + std::to_string(c.height)),
            std::string::npos)
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PumpSizeTest,
    testing::Values(
        SizeCase{"equal", {13, 9}, 13, 9},
        SizeCase{"a row and a column less: padded", {12, 8}, 13, 9},
        SizeCase{"a row and a column more: cropped", {14, 10}, 13, 9},
        // RGB of the paper's width is read straight into the output rows.
        SizeCase{"same width, taller: rows cropped", {13, 12}, 13, 9},
        SizeCase{"same width, shorter: rows padded", {13, 7}, 13, 9},
        SizeCase{"wider and shorter", {20, 5}, 13, 9},
        SizeCase{"narrower and taller", {4, 30}, 13, 9},
        SizeCase{"grey, equal", {13, 9, CUPS_CSPACE_W, 8, 1}, 13, 9},
        SizeCase{"sRGB grey, padded", {11, 7, CUPS_CSPACE_SW, 8, 1}, 13, 9},
        SizeCase{"black, cropped", {15, 12, CUPS_CSPACE_K, 8, 1}, 13, 9},
        SizeCase{"sRGB colour, padded", {12, 9, CUPS_CSPACE_SRGB}, 13, 9},
        // Wide enough that a row spans several reads and writes.
        SizeCase{"wide, one column less", {1189, 70}, 1190, 69}),
    [](const testing::TestParamInfo<SizeCase>& info) { return "Case" + std::to_string(info.index); });

// Collated copies replay the whole document.
TEST(RasterPump, CollatedCopiesReplayTheDocument) {
  const PageSpec a{6, 4};
  const PageSpec b{6, 4, CUPS_CSPACE_W, 8, 1};
  PumpRun run = Pump(RasterFile({a, b}), 6, 4, 3);
  EXPECT_FALSE(run.result.failed) << run.err;
  EXPECT_EQ(run.result.pages, 6);
  const std::string doc = ExpectedPpm(a, 6, 4) + ExpectedPpm(b, 6, 4);
  EXPECT_TRUE(run.out == doc + doc + doc);
}

struct FailureCase {
  const char* name;
  std::vector<PageSpec> pages;
  int rowsOfLast;        // -1: whole pages
  int pagesWritten;      // PPM pages that reached the core
  const char* message;   // part of the ERROR: line
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PumpFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(PumpFailureTest, FailsWithAnErrorLine) {
  const FailureCase& c = GetParam();
  PumpRun run = Pump(RasterFile(c.pages, c.rowsOfLast, CUPS_RASTER_WRITE), 8, 6);
  EXPECT_TRUE(run.result.failed) << c.name;
  EXPECT_EQ(run.result.pages, c.pagesWritten);
  EXPECT_NE(run.err.find(std::string("ERROR: ") + c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Raster, PumpFailureTest,
    testing::Values(
        FailureCase{"16 bits per colour", {{8, 6, CUPS_CSPACE_RGB, 16, 3}}, -1, 0,
                    "Page 1 has an unsupported raster format (colour space 1, 16 bits"},
        FailureCase{"CMYK", {{8, 6}, {8, 6, CUPS_CSPACE_CMYK, 8, 4}}, -1, 1,
                    "Page 2 has an unsupported raster format (colour space 6"},
        FailureCase{"1-bit black", {{8, 6, CUPS_CSPACE_K, 1, 1}}, -1, 0,
                    "Page 1 has an unsupported raster format (colour space 3, 1 bits"},
        FailureCase{"banded RGB", {{8, 6, CUPS_CSPACE_RGB, 8, 3, CUPS_ORDER_BANDED}}, -1, 0,
                    "Page 1 has an unsupported raster format"},
        FailureCase{"cut inside the first page", {{8, 6}}, 3, 1,
                    "The raster data of page 1 ended after 3 of 6 lines"},
        FailureCase{"cut inside the second page", {{8, 6}, {8, 6}}, 0, 2,
                    "The raster data of page 2 ended after 0 of 6 lines"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return "Case" + std::to_string(info.index); });

// A stream that is not raster, and raster whose page header is broken
// (its line length does not match its width), after a good page or alone.
TEST(RasterPump, BrokenStreamsFail) {
  PumpRun noise = Pump(FileOf(std::string(3000, 'x')), 8, 6);
  EXPECT_TRUE(noise.result.failed);
  EXPECT_EQ(noise.result.pages, 0);
  EXPECT_NE(noise.err.find("ERROR: The input is not a CUPS raster stream"), std::string::npos)
      << noise.err;

  for (int good : {0, 1}) {
    // Uncompressed raster: each page is its header (1796 bytes) and its
    // lines, so the header of the page after `good` pages is found by
    // counting; its cupsBytesPerLine (word 34 after 256 bytes of strings)
    // is made one more than its width gives.
    std::vector<PageSpec> pages(static_cast<size_t>(good) + 1, PageSpec{8, 6});
    const int fd = RasterFile(pages, -1, CUPS_RASTER_WRITE);
    std::string bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ASSERT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    const size_t at = 4 + static_cast<size_t>(good) * (1796 + 8 * 3 * 6) + 256 + 34 * 4;
    uint32_t bytesPerLine = 0;
    std::memcpy(&bytesPerLine, bytes.data() + at, 4);
    ASSERT_EQ(bytesPerLine, 24u);
    bytesPerLine += 1;
    std::memcpy(bytes.data() + at, &bytesPerLine, 4);
    PumpRun run = Pump(FileOf(bytes), 8, 6);
    EXPECT_TRUE(run.result.failed) << "after " << good << " pages";
    EXPECT_EQ(run.result.pages, good);
    EXPECT_NE(run.err.find("ERROR: Page " + std::to_string(good + 1) + " has a broken raster header"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
