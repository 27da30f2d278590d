/*
 * Tests the raster limit twice: directly on hand-filled options, and through the whole settings
 * path from rc and paper file text. The direct cases reach values the paper file reader would
 * already refuse, such as negative sizes.
 */
#include "settings/raster_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "settings/settings_test_support.h"

namespace {

TEST(CheckRasterLimits, WidthAndHeightBoundaries) {
  struct Case {
    int16_t resolution, pixels, rows;
    int status;
  };
  // Widths are tried at the limit and one above it. Negative sizes need their own refusal, as -1
  // would pass a test against the maximum alone; rows have no upper limit here, so INT16_MAX is
  // accepted.
  const Case cases[] = {
      {2, 5440, 6814, 0},  {2, 5441, 6814, 12}, {3, 5440, 100, 0},   {3, 5441, 100, 12},
      {4, 5441, 100, 12},  {5, 5440, 100, 0},   {5, 5441, 100, 12},  {1, 2720, 100, 0},
      {1, 2721, 100, 12},  {0, 2720, 100, 0},   {0, 2721, 100, 12},  {2, 0, 0, 0},
      {0, 0, 100, 0},      {2, 100, 0, 0},      {2, -1, 100, 12},    {2, 100, -1, 12},
      {1, -12768, 100, 12}, {2, 100, INT16_MAX, 0}, {2, INT16_MAX, 1, 12}, {2, INT16_MIN, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "resolution " << c.resolution << ", " << c.pixels << " x "
                                    << c.rows);
    FilterOptions options{};
    options.resolution = c.resolution;
    options.pixelsPerRow = c.pixels;
    options.rowsPerPage = c.rows;
    // Capture starts anew for each case and must be ended by GetCapturedStderr before the next
    // one, since only one stderr capture can be active.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckRasterLimits(&options, "Legal"), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.status == 0 ? "" : "Error: Legal :out of setting range !!\n");
  }
}

// Through ReadSettings: the limit applies to the raster at the job
// resolution, after the paper file's numbers are scaled; a number outside
// 0..32767 is refused whatever the resolution.
using RasterLimitsSettings = SettingsTest;

TEST_F(RasterLimitsSettings, PaperFileNumbers) {
  struct Case {
    const char* resolution;
    const char* line;
    int status;
  };
  // Scaling truncates, so the largest accepted file width is above the exact multiple: 5441 / 2
  // and 10883 / 4 both give 2720, while 5442 and 10884 give 2721.
  const Case cases[] = {
      {"600x600dpi", "A4:x\t5440\t6814\n", 0},
      {"600x600dpi", "A4:x\t5441\t6814\n", 12},
      {"1200x2400dpi", "A4:x\t5441\t6814\n", 12},
      {"300x300dpi", "A4:x\t5441\t6814\n", 0},    // 2720 pixels
      {"300x300dpi", "A4:x\t5442\t6814\n", 12},   // 2721
      {"150x150dpi", "A4:x\t10883\t6814\n", 0},   // 2720
      {"150x150dpi", "A4:x\t10884\t6814\n", 12},  // 2721
      {"600x600dpi", "A4:x\t40000\t6814\n", 12},
      {"150x150dpi", "A4:x\t40000\t6814\n", 12},  // 10000 after scaling, still refused
      {"600x600dpi", "A4:x\t4760\t40000\n", 12},
      {"300x300dpi", "A4:x\t4760\t65535\n", 12},  // would wrap to -1, halved to 0 rows
      {"600x600dpi", "A4:x\t70000\t6814\n", 12},  // would wrap to 4464
      {"600x600dpi", "A4:x\t65636\t6814\n", 12},  // would wrap to 100
      {"150x150dpi", "A4:x\t4760\t32768\n", 12},
      {"150x150dpi", "A4:x\t4760\t32767\n", 0},
      {"600x600dpi", "A4:x\t0\t0\n", 0},
      {"600x600dpi", "A4:x\t4760\t32767\n", 0},
      {"600x600dpi", "A4:x\t-4760\t6814\n", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.resolution) + " " + c.line);
    ResetRcInfo(info());
    // A mismatch is recorded without leaving the test, so the remaining rows still run.
    EXPECT_EQ(Load(std::string("PaperType=A4\nRResolution=") + c.resolution + "\n", c.line),
              c.status);
    // The paper file reader and the raster check report the same code and text, so 40000, refused
    // on reading, and 5441 at 600 dpi, refused after scaling, look alike here.
    EXPECT_EQ(messages, c.status == 0 ? "" : "Error: A4 :out of setting range !!\n");
  }
}

}  // namespace
