// The filter run in-process with the caller's edges: the sheet notice
// reports every printed sheet with its page and copy.
#include "job/filter_main.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/message_test_support.h"
#include "base/process_test_support.h"

namespace {

using Sheets = std::vector<std::array<int, 3>>;
// `context` is the Sheets vector that the test hands over as sheetPrintedContext, so the entries
// keep the order of the calls.
void RecordSheet(void* context, int sheet, int page, int copyIndex) {
  static_cast<Sheets*>(context)->push_back({sheet, page, copyIndex});
}

// One binary PPM page of 16 x 8 pixels, 16 * 8 * 3 = 384 raster bytes all equal to `value`. The
// size must match the paper line the test writes, since the job reads its rows by the paper's
// raster size.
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
  // The case's lines follow PaperType, so they land in the same section.
  WriteFile(dir + "/job.rc", std::string("[KX-TEST]\nPaperType=A6\n") + GetParam().rc);
  // One page is all black and one all white; the blank page must be reported as a sheet too.
  WriteFile(dir + "/pages.ppm", Page('\0') + Page('\xFF'));
  // Named, non-const strings, because argv needs writable pointers that stay valid through the
  // run.
  std::string pi = dir + "/paperinf", rc = dir + "/job.rc", in = dir + "/pages.ppm";
  char arg0[] = "kxfilter", argPi[] = "-pi", argRc[] = "-rc";
  char* argv[] = {arg0, argPi, pi.data(), argRc, rc.data(), in.data(), nullptr};

  Sheets sheets;
  std::vector<uint8_t> out;
  JobCallbacks callbacks{};
  callbacks.output = VectorSink(&out);
  callbacks.sheetPrinted = RecordSheet;
  callbacks.sheetPrintedContext = &sheets;
  testing::internal::CaptureStderr();
  const int status = RunFilter(6, argv, callbacks);
  testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(sheets, GetParam().expected);
  // Checks the notices against the command stream itself: one raster page start for each reported
  // sheet.
  EXPECT_EQ(CountRasterPageStarts(out), static_cast<int>(GetParam().expected.size()));
}

// Uncollated copies are sheets of their own: with two copies, page 2's second copy is sheet 1 + (2
// - 1) * 2 + 1 = 4. Collated, each page goes out once, with copy index 0.
INSTANTIATE_TEST_SUITE_P(
    Copies, SheetNoticeTest,
    testing::Values(SheetCase{"", {{1, 1, 0}, {2, 2, 0}}},
                    SheetCase{"Copies=2\nCollate=OFF\n", {{1, 1, 0}, {2, 1, 1}, {3, 2, 0}, {4, 2, 1}}},
                    SheetCase{"Copies=2\nCollate=ON\n", {{1, 1, 0}, {2, 2, 0}}}));

}  // namespace

namespace {

// A job whose records cannot be had prints nothing and says so: status 9,
// "memory allocation failed", not a job taken for printed.
TEST(FilterJobSeams, RecordsThatCannotBeHadFailTheJob) {
  std::vector<uint8_t> out;
  MessageLog log;
  JobCallbacks callbacks{};
  callbacks.output = VectorSink(&out);
  callbacks.messages = log.sink;
  JobSeams seams;
  seams.failJobRecords = true;
  FilterJob job(callbacks, seams);
  EXPECT_FALSE(job.Start());
  EXPECT_FALSE(job.BeginPage());
  EXPECT_EQ(job.Finish(), 9);
  EXPECT_TRUE(out.empty());
  // One message for the whole failed run, though three calls reported failure; ASSERT stops here
  // before entries[0] is read from an empty log.
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].line, "Error: memory allocation failed !!");
  EXPECT_EQ(log.entries[0].code, 9);
}

}  // namespace
