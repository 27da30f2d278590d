// Placing a measuring chart on the page.
#include "tools/kxcolortool/chart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/process_test_support.h"

namespace kxcolor {
namespace {

// A chart of `w` x `h` pixels, white but for a block of red and blue
// pixels at x 2..5, y 2..3 (red on the left half, blue on the right).
RgbImage Chart(uint32_t w, uint32_t h) {
  RgbImage c;
  c.width = w;
  c.height = h;
  c.rgb.assign(size_t{w} * h * 3, 255);
  for (uint32_t y = 2; y < 4; ++y)
    for (uint32_t x = 2; x < 6; ++x) {
      uint8_t* p = &c.rgb[3 * (size_t{y} * w + x)];
      // Left pixels become 255, 0, 0 and right ones 0, 0, 255. The two colours make a mirrored or
      // shifted copy visible.
      p[0] = x < 4 ? 255 : 0;
      p[1] = 0;
      p[2] = x < 4 ? 0 : 255;
    }
  return c;
}

TEST(Chart, ContentIsTrimmedScaledAndCentred) {
  RgbImage page;
  std::string problem;
  // 4 x 2 content at 300 dpi on a 20 x 10 page at 600 dpi: 8 x 4 pixels
  // from (6, 3).
  ASSERT_TRUE(PlaceChart(Chart(10, 6), 300, 20, 10, 600, &page, &problem)) << problem;
  ASSERT_EQ(page.rgb.size(), 20u * 10 * 3);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 20; ++x) {
      const uint8_t* p = &page.rgb[3 * (y * 20 + x)];
      std::string want = "white";
      // Doubling turns the two red columns into x 6..9 and the two blue ones into x 10..13.
      // Everything around them must have stayed white.
      if (y >= 3 && y < 7 && x >= 6 && x < 14) want = x < 10 ? "red" : "blue";
      std::string got = p[0] == 255 && p[1] == 255 && p[2] == 255 ? "white"
                        : p[0] == 255 && p[2] == 0                ? "red"
                        : p[0] == 0 && p[2] == 255                ? "blue"
                                                                  : "other";
      EXPECT_EQ(got, want) << x << "," << y;
    }
}

TEST(Chart, RefusesWhatCannotBePlaced) {
  RgbImage page;
  std::string problem;
  // From 150 to 600 dpi the scale is 4, so the 4 x 2 content needs 16 x 8 pixels. The height fits
  // into 10, but the width is one more than 15.
  EXPECT_FALSE(PlaceChart(Chart(10, 6), 150, 15, 10, 600, &page, &problem));
  EXPECT_NE(problem.find("more than the page's 15 x 10"), std::string::npos) << problem;
  RgbImage white = Chart(10, 6);
  white.rgb.assign(white.rgb.size(), 255);
  // A chart resolution of 0 means scale 1, so size cannot be the cause here.
  EXPECT_FALSE(PlaceChart(white, 0, 20, 10, 600, &page, &problem));
  EXPECT_EQ(problem, "is white all over");
}

TEST(Chart, ReadsBinaryPpmAndRefusesOtherFiles) {
  const std::string dir = MakeTempDir("chart");
  // The destructor removes the directory even when an ASSERT leaves the test early. It holds only
  // a reference, so the path has to be declared before it.
  struct Removed {
    const std::string& path;
    ~Removed() { std::filesystem::remove_all(path); }
  } removed{dir};
  RgbImage chart = Chart(10, 6);
  WriteFile(dir + "/chart.ppm", "P6\n# printtarg chart\n10 6\n255\n" +
                                    std::string(chart.rgb.begin(), chart.rgb.end()));
  // The header promises 10 x 6 x 3 = 180 bytes of pixels and only 30 follow.
  WriteFile(dir + "/short.ppm", "P6\n10 6\n255\n" + std::string(30, '\0'));
  // Two bytes a sample make 360, so the pixel data is complete and the maximum value alone causes
  // the refusal.
  WriteFile(dir + "/deep.ppm", "P6\n10 6\n65535\n" + std::string(360, '\0'));
  WriteFile(dir + "/text.txt", "not an image\n");
  RgbImage read;
  std::string problem;
  ASSERT_TRUE(ReadChartImage(dir + "/chart.ppm", &read, &problem)) << problem;
  EXPECT_EQ(read.width, 10u);
  EXPECT_EQ(read.height, 6u);
  // Equality of all pixels also shows that the comment was skipped and that exactly one byte was
  // taken after the 255.
  EXPECT_EQ(read.rgb, chart.rgb);
  const struct {
    const char* file;
    const char* problem;
  } refused[] = {{"short.ppm", "ends before its pixels do"},
                 {"deep.ppm", "is not an 8-bit binary PPM image"},
                 {"text.txt", "is neither a TIFF nor a binary PPM image"},
                 {"missing.ppm", "cannot be read"}};
  for (const auto& r : refused) {
    EXPECT_FALSE(ReadChartImage(dir + "/" + r.file, &read, &problem)) << r.file;
    EXPECT_EQ(problem, r.problem) << r.file;
  }
}

}  // namespace
}  // namespace kxcolor
