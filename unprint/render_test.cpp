#include "unprint/render.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "unprint/stream_builder.h"
#include "unprint/jpeg_test_support.h"

namespace unprint {
namespace {

using test::Bytes;
using test::Params;
using test::PassSlots;
using test::RasterPageParams;
using test::StreamBuilder;

// A print mode's interleaving as the printer documents it.
struct Weave {
  const char* name;
  RasterPageParams params;
  uint32_t nozzles, feedUnit, passes, repeats, slotsPerRow, bitsPerDot;
};

const Weave kWeaves[] = {
    {"150 dpi", Params(0x02, 0x00, 0x10, 0x00, 0x5D), 94, 160, 1, 1, 5, 1},
    {"150 dpi monochrome", Params(0x11, 0x00, 0x00, 0x00, 0x5D), 94, 160, 1, 1, 2, 1},
    {"300 dpi", Params(0x02, 0x01, 0x31, 0x01, 0x5D), 93, 80, 2, 1, 5, 2},
    {"600 dpi", Params(0x02, 0x02, 0x31, 0x01, 0x5D), 93, 40, 4, 1, 5, 2},
    {"600 dpi black only", Params(0x02, 0x02, 0x30, 0x01, 0x5D), 93, 40, 4, 1, 2, 2},
    {"1200 dpi", Params(0x03, 0x03, 0x31, 0x01, 0x5D), 93, 20, 8, 1, 5, 2},
    {"2400 dpi", Params(0x03, 0x04, 0x31, 0x01, 0x5D), 93, 10, 16, 2, 5, 2},
    {"6000 dpi", Params(0x03, 0x06, 0x31, 0x01, 0x5D), 93, 4, 40, 5, 5, 2},
};

using Content = std::function<Bytes(uint32_t line, int ink)>;

// Builds a page the way the head's interleaving lays out raster lines: line
// L of pass cycle position c goes to the pass buffer and nozzle row (a, ra)
// with a x F + ra x R = c + 1 - R/2 (mod P x F) for the colour planes, and
// (b, rb) with b x F + rb x R = c + 1 - R for black (R lines per nozzle row,
// F lines per pass, P passes); pass i sends buffer i + 1 after a feed of F
// lines, and a buffer without ink is sent as its feed alone. The single-pass
// mode puts line c of a pass on nozzle row c.
Bytes WeavePage(const Weave& w, uint32_t lines, const Content& content) {
  StreamBuilder b;
  b.JobStart().RasterPageStart(w.params);
  const uint32_t P = w.passes, F = w.nozzles, R = 160 / w.feedUnit, Q = P * F;
  std::vector<PassSlots> buffers(P, PassSlots(w.nozzles, w.slotsPerRow));
  uint32_t passIndex = 0, count = 0;
  auto sendPass = [&] {
    b.Feed(F * w.feedUnit);
    PassSlots& pb = buffers[(passIndex + 1) % P];
    if (pb.HasInk()) b.Pass(pb);
    pb.Clear();
    passIndex = (passIndex + 1) % P;
    count = 0;
  };
  auto solve = [&](int64_t target, uint32_t* buffer, uint32_t* row) {
    target = ((target % Q) + Q) % Q;
    for (uint32_t a = 0; a < P; ++a) {
      for (uint32_t r = 0; r < w.nozzles; ++r) {
        if ((a * F + r * R) % Q == target) {
          *buffer = (a + passIndex) % P;
          *row = r;
          return;
        }
      }
    }
    ADD_FAILURE() << "no slot for line";
  };
  for (uint32_t L = 0; L < lines; ++L) {
    uint32_t bufC = 0, rowC = count, bufK = 0, rowK = count;
    if (P > 1) {
      solve(int64_t{count} + 1 - R / 2, &bufC, &rowC);
      solve(int64_t{count} + 1 - R, &bufK, &rowK);
    }
    if (w.slotsPerRow == 5) {
      for (int ink = 0; ink < 3; ++ink) buffers[bufC].Set(rowC, ink, content(L, ink));
    }
    buffers[bufK].Set(rowK, 3, content(L, 3));
    if (++count == F) sendPass();
  }
  for (uint32_t k = 0; k < P; ++k) sendPass();
  b.FormFeed().JobEnd();
  return b.bytes;
}

constexpr uint32_t kWidthDots = 48;

// Line L of the page sets one dot per ink; the repeats of a halftoned line
// set different dots, so that together they give one row of the ink plane.
uint32_t DotColumn(uint32_t halftoned, uint32_t repeat, int ink) {
  return (halftoned * 7 + repeat * 3 + static_cast<uint32_t>(ink) * 5) % kWidthDots;
}

Bytes DotLine(const Weave& w, uint32_t line, int ink) {
  const uint32_t dotsPerByte = 8 / w.bitsPerDot;
  Bytes bytes(kWidthDots / dotsPerByte, 0);
  const uint32_t x = DotColumn(line / w.repeats, line % w.repeats, ink);
  const uint32_t level = (1u << w.bitsPerDot) - 1;
  bytes[x / dotsPerByte] = static_cast<uint8_t>(level << (8 - w.bitsPerDot * (x % dotsPerByte + 1)));
  return bytes;
}

RenderedPage RenderOne(const Bytes& bytes, RenderOptions options = {}) {
  options.keepPixels = true;
  RenderSummary summary;
  const int status = RenderStream(bytes.data(), bytes.size(), options, nullptr, &summary);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(summary.decode.problems, 0u);
  EXPECT_EQ(summary.pages.size(), 1u);
  return summary.pages.empty() ? RenderedPage{} : summary.pages[0];
}

// Every raster line lands once, on the plane row of its halftoned line, in
// every print mode's interleaving.
TEST(RenderRaster, EveryLineLandsOnceWhereTheHeadPutsIt) {
  constexpr uint32_t kLines = 400;
  for (const Weave& w : kWeaves) {
    const Bytes stream = WeavePage(w, kLines, [&](uint32_t L, int ink) { return DotLine(w, L, ink); });
    const RenderedPage page = RenderOne(stream);
    ASSERT_TRUE(page.drawn) << w.name;
    EXPECT_EQ(page.widthDots, kWidthDots) << w.name;
    EXPECT_EQ(page.lastInkLine, int64_t{kLines} - 1) << w.name;
    EXPECT_EQ(page.firstInkLine, 0) << w.name;
    EXPECT_EQ(page.droppedDots, 0u) << w.name;
    ASSERT_GE(page.lines, kLines) << w.name;
    for (uint32_t L = 0; L < kLines; ++L) {
      ASSERT_EQ(page.blackHits[L], 1) << w.name << " line " << L;
      ASSERT_EQ(page.colourHits[L], w.slotsPerRow == 5 ? 1 : 0) << w.name << " line " << L;
    }
    const int firstInk = w.slotsPerRow == 5 ? 0 : 3;
    for (uint32_t h = 0; h < page.planeRows; ++h) {
      for (int ink = 0; ink < kInkCount; ++ink) {
        std::set<uint32_t> expected;
        if (ink >= firstInk && h < kLines / w.repeats) {
          for (uint32_t j = 0; j < w.repeats; ++j) expected.insert(DotColumn(h, j, ink));
        }
        std::set<uint32_t> found;
        for (uint32_t x = 0; x < kWidthDots; ++x) {
          if (page.planes[ink][size_t{h} * kWidthDots + x] != 0) found.insert(x);
        }
        ASSERT_EQ(found, expected) << w.name << " row " << h << " " << InkName(ink);
      }
    }
  }
}

// One inch of a single-pass mode (600 dots across): the left half inked with
// drops of one size.
Bytes HalfInkedInch(int ink, uint32_t level, const RasterPageParams& params, uint32_t bits,
                    uint32_t nozzles, uint32_t feedUnit, uint32_t lines) {
  const uint32_t dotsPerByte = 8 / bits;
  Bytes line(600 / dotsPerByte, 0);
  for (uint32_t x = 0; x < 300; ++x) {
    line[x / dotsPerByte] |= static_cast<uint8_t>(level << (8 - bits * (x % dotsPerByte + 1)));
  }
  StreamBuilder b;
  b.JobStart().RasterPageStart(params);
  // Single pass: each pass prints the next `nozzles` lines on rows 0...
  for (uint32_t first = 0; first < lines; first += nozzles) {
    PassSlots slots(nozzles, 5);
    for (uint32_t r = 0; r < nozzles && first + r < lines; ++r) slots.Set(r, ink, line);
    b.Feed(nozzles * feedUnit).Pass(slots);
  }
  b.FormFeed().JobEnd();
  return b.bytes;
}

const uint8_t* PreviewPixel(const RenderedPage& page, uint32_t x, uint32_t y) {
  return &page.preview[(size_t{y} * page.previewWidth + x) * 3];
}

TEST(RenderRaster, PreviewShowsInkCoverage) {
  const Bytes stream = HalfInkedInch(3, 1, Params(0x02, 0x00, 0x10, 0x00, 0x5D), 1, 94, 160, 150);
  RenderOptions options;
  options.previewDpi = 100;
  const RenderedPage page = RenderOne(stream, options);
  ASSERT_EQ(page.previewWidth, 100u);
  ASSERT_EQ(page.previewHeight, 100u);
  EXPECT_EQ(page.dots[kBlack], 300u * 150);
  for (uint32_t y : {0u, 50u, 99u}) {
    for (uint32_t x : {0u, 25u, 49u}) EXPECT_EQ(PreviewPixel(page, x, y)[0], 0) << x << "," << y;
    for (uint32_t x : {50u, 75u, 99u}) EXPECT_EQ(PreviewPixel(page, x, y)[1], 255) << x << "," << y;
  }
  // Cyan takes red away and leaves green and blue.
  const RenderedPage cyan =
      RenderOne(HalfInkedInch(0, 1, Params(0x02, 0x00, 0x10, 0x00, 0x5D), 1, 94, 160, 150), options);
  const uint8_t* p = PreviewPixel(cyan, 10, 10);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 255);
}

// Larger drops give darker areas.
TEST(RenderRaster, PreviewDarkensWithDropSize) {
  int previous = 256;
  for (uint32_t level : {1u, 2u, 3u}) {  // small, medium, large drops
    const Bytes stream = HalfInkedInch(3, level, Params(0x02, 0x00, 0x31, 0x00, 0x5D), 2, 94, 160, 150);
    const RenderedPage page = RenderOne(stream);
    const int value = PreviewPixel(page, 20, 50)[0];
    EXPECT_LT(value, previous) << level;
    previous = value;
  }
  EXPECT_EQ(previous, 0);
}

// The last sweep of a staggered page feeds 90 rows less and prints its four
// lines on the bottom rows of the head: its blank top rows pass over lines
// printed before without printing them again.
TEST(RenderRaster, BlankSlotsDoNotPrintTheirLine) {
  StreamBuilder b;
  b.JobStart().RasterPageStart(Params(0x02, 0x00, 0x10, 0x00, 0x5D));
  PassSlots full(94, 5), tail(94, 5);
  for (uint32_t r = 0; r < 94; ++r) {
    for (int ink : {0, 3}) full.Set(r, ink, Bytes(8, 0x80));
  }
  for (uint32_t r = 90; r < 94; ++r) {
    for (int ink : {0, 3}) tail.Set(r, ink, Bytes(8, 0x80));
  }
  b.Feed(15040).Pass(full).Feed(15040 - 90 * 160).Pass(tail).FormFeed().JobEnd();
  const RenderedPage page = RenderOne(b.bytes);
  ASSERT_EQ(page.lines, 98u);
  for (uint32_t L = 0; L < page.lines; ++L) {
    EXPECT_EQ(page.colourHits[L], 1) << "line " << L;
    EXPECT_EQ(page.blackHits[L], 1) << "line " << L;
  }
}

// Pages longer than the drawing limit are cut, not drawn without bound.
TEST(RenderRaster, CutsPagesBeyondTheLengthLimit) {
  StreamBuilder b;
  b.JobStart().RasterPageStart(Params(0x02, 0x00, 0x10, 0x00, 0x5D));
  PassSlots slots(94, 5);
  slots.Set(0, 3, Bytes(8, 0xFF));
  b.Feed(15040).Pass(slots).Feed(70u * 24000).Pass(slots).FormFeed().JobEnd();
  RenderOptions options;
  options.maxPageInches = 10;
  const RenderedPage page = RenderOne(b.bytes, options);
  EXPECT_EQ(page.lines, 10u * 150);
  EXPECT_EQ(page.droppedDots, 64u);
  EXPECT_EQ(page.dots[kBlack], 64u);
  EXPECT_FALSE(page.note.empty());
}

TEST(RenderJpeg, DecodesTheImageOfAJpegPage) {
  const std::vector<uint8_t> rgb = test::GradientPixels(48, 32);
  const Bytes jpeg = test::EncodeJpeg(rgb, 48, 32);
  test::JpegPageParams p;
  p.width = 48;
  p.height = 32;
  StreamBuilder b;
  b.JobStart(0x02).JpegPageStart(p).JpegData(jpeg).JpegPageEnd().JobEnd();
  RenderOptions options;
  options.previewDpi = 600;  // full size
  const RenderedPage page = RenderOne(b.bytes, options);
  ASSERT_TRUE(page.drawn);
  ASSERT_EQ(page.previewWidth, 48u);
  ASSERT_EQ(page.previewHeight, 32u);
  ASSERT_EQ(page.preview.size(), rgb.size());
  for (size_t i = 0; i < rgb.size(); ++i) {
    ASSERT_NEAR(page.preview[i], rgb[i], 12) << i;
  }
  options.previewDpi = 75;  // an eighth
  const RenderedPage small = RenderOne(b.bytes, options);
  EXPECT_EQ(small.previewWidth, 6u);
  EXPECT_EQ(small.previewHeight, 4u);
}

bool IsPng(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  unsigned char sig[8] = {};
  const bool ok = std::fread(sig, 1, 8, f) == 8 && sig[0] == 0x89 && sig[1] == 'P' && sig[2] == 'N' &&
                  sig[3] == 'G';
  std::fclose(f);
  return ok;
}

TEST(RenderFiles, WritesOnePreviewPerPageAndOneImagePerInk) {
  char dir[] = "/tmp/kxunprint-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const Weave& w = kWeaves[3];
  Bytes stream = WeavePage(w, 200, [&](uint32_t L, int ink) { return DotLine(w, L, ink); });
  RenderOptions options;
  options.outDir = dir;
  options.inkImages = true;
  RenderSummary summary;
  FILE* log = std::fopen("/dev/null", "w");
  EXPECT_EQ(RenderStream(stream.data(), stream.size(), options, log, &summary), 0);
  std::fclose(log);
  ASSERT_EQ(summary.pages.size(), 1u);
  const std::string base = std::string(dir) + "/page-0001";
  const std::vector<std::string> expected = {base + ".png", base + "-cyan.png", base + "-magenta.png",
                                             base + "-yellow.png", base + "-black.png"};
  std::vector<std::string> files = summary.pages[0].files;
  std::sort(files.begin(), files.end());
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(files, sorted);
  for (const std::string& f : expected) {
    EXPECT_TRUE(IsPng(f)) << f;
    std::remove(f.c_str());
  }
  rmdir(dir);
}

// Truncated and corrupted streams are drawn as far as they go, with a fault.
TEST(RenderRaster, SurvivesDamagedStreams) {
  const Weave& w = kWeaves[3];
  const Bytes stream = WeavePage(w, 200, [&](uint32_t L, int ink) { return DotLine(w, L, ink); });
  uint32_t seed = 99;
  for (size_t cut = 4100; cut < stream.size(); cut += 613) {
    Bytes damaged(stream.begin(), stream.begin() + static_cast<long>(cut));
    seed = seed * 1103515245 + 12345;
    if (seed % 2 == 0 && !damaged.empty()) damaged[seed % damaged.size()] ^= 0x5A;
    RenderOptions options;
    options.keepPixels = true;
    RenderSummary summary;
    EXPECT_EQ(RenderStream(damaged.data(), damaged.size(), options, nullptr, &summary), 1) << cut;
  }
}

}  // namespace
}  // namespace unprint
