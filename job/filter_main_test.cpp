// The filter run in-process, as the CUPS raster filter runs it: the sheet
// notice reports every printed sheet with its page and copy.
#include "job/filter_main.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "job/job_loop.h"
#include "command/capture_test_support.h"
#include "base/process_test_support.h"

namespace {

// RecordSheet has no parameter for a destination, so the notices collect here, and each case has
// to clear the list first.
std::vector<std::array<int, 3>> sheets;
void RecordSheet(int sheet, int page, int copyIndex) { sheets.push_back({sheet, page, copyIndex}); }

// One 16 x 8 page with three bytes per pixel, each set to `value`: '\0' gives a black page and
// '\xFF' a white one.
std::string Page(char value) {
  return "P6\n16 8\n255\n" + std::string(16 * 8 * 3, value);
}

struct SheetCase {
  const char* rc;
  std::vector<std::array<int, 3>> expected;  // sheet, page, copy index
};

class SheetNoticeTest : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetNoticeTest, ReportsEverySheetInPrintOrder) {
  const std::string dir = MakeTempDir("filter_main");
  WriteFile(dir + "/paperinf", "A6:test\t16\t8\n");
  WriteFile(dir + "/job.rc", std::string("[KX-TEST]\nPaperType=A6\n") + GetParam().rc);
  WriteFile(dir + "/pages.ppm", Page('\0') + Page('\xFF'));
  std::string pi = dir + "/paperinf", rc = dir + "/job.rc", in = dir + "/pages.ppm";
  char arg0[] = "kxfilter", argPi[] = "-pi", argRc[] = "-rc";
  // The closing null is not counted in the argc of 6.
  char* argv[] = {arg0, argPi, pi.data(), argRc, rc.data(), in.data(), nullptr};

  sheets.clear();
  int status = -1;
  std::vector<uint8_t> out;
  SetSheetPrintedHook(RecordSheet);
  {
    Capture capture;
    testing::internal::CaptureStderr();
    status = FilterMain(6, argv);
    testing::internal::GetCapturedStderr();
    // The bytes are copied out while the capture still exists, since it ends with this block.
    out = capture.bytes;
  }
  // Unset so that sheets printed by later tests are not recorded.
  SetSheetPrintedHook(nullptr);

  EXPECT_EQ(status, 0);
  EXPECT_EQ(sheets, GetParam().expected);
  EXPECT_EQ(CountRasterPageStarts(out), static_cast<int>(GetParam().expected.size()));
}

// Uncollated copies come page by page, so the second copy of page 2 is sheet 4. With Collate=ON
// each page is printed once, whatever Copies says.
INSTANTIATE_TEST_SUITE_P(
    Copies, SheetNoticeTest,
    testing::Values(SheetCase{"", {{1, 1, 0}, {2, 2, 0}}},
                    SheetCase{"Copies=2\nCollate=OFF\n", {{1, 1, 0}, {2, 1, 1}, {3, 2, 0}, {4, 2, 1}}},
                    SheetCase{"Copies=2\nCollate=ON\n", {{1, 1, 0}, {2, 2, 0}}}));

}  // namespace
