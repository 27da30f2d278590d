// A JPEG page read and encoded a band at a time prints the same bytes as the
// page held whole. Uncollated copies keep the page whole in the copy file,
// so the job "one page, two uncollated copies" prints two sheets from whole
// pages; the job "the same page twice, collated" prints the same two sheets
// from streamed pages. The pages are large enough for several bands, the
// last one not a whole number of MCU rows. Every job runs single-threaded
// and with two threads (KXFILTER_THREADS=1 and =2), and all four streams
// must be equal.
#include <gtest/gtest.h>

#include <string>

#include "base/process_test_support.h"

namespace {

struct StreamCase {
  const char* name;
  const char* settings;
  int cutBytes;  // bytes taken off the end of the page
};

// 700 x 1100 pixels: bands of 496 rows, the last one of 108.
constexpr int kWidth = 700, kHeight = 1100;

std::string BusyPage() {
  const ProcessResult r = RunProcess(BuiltProgram("ppmgen"),
                                     {std::to_string(kWidth), std::to_string(kHeight), "1", "busy"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  return std::string(r.out.begin(), r.out.end());
}

ProcessResult RunJob(const std::string& dir, const std::string& settings, const std::string& input,
                     int threads) {
  const std::string paper = dir + "/paperinf", rc = dir + "/job.rc";
  WriteFile(paper, "A4:test\t" + std::to_string(kWidth) + "\t" + std::to_string(kHeight) + "\n");
  WriteFile(rc, "[KESTRIN-J530]\nPaperType=A4\nColorOrMono=Color\nJpegPrinting=SpeedPrior\nCopies=2\n" +
                    settings);
  ProcessOptions opts;
  opts.env.emplace_back("TMPDIR", dir);
  opts.env.emplace_back("KXFILTER_THREADS", std::to_string(threads));
  const ProcessResult r = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper, "-rc", rc}, input, opts);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

class JpegStreamTest : public testing::TestWithParam<StreamCase> {};

TEST_P(JpegStreamTest, StreamedPageEqualsWholePage) {
  const StreamCase& c = GetParam();
  const std::string dir = MakeTempDir(std::string("jpeg_stream_") + c.name);
  const std::string page = BusyPage();
  const std::string cut = page.substr(0, page.size() - static_cast<size_t>(c.cutBytes));
  // The rows a cut page misses print white: the padded page is the same sheet.
  const std::string padded = cut + std::string(static_cast<size_t>(c.cutBytes), '\xFF');
  const ProcessResult whole = RunJob(dir, std::string(c.settings) + "Collate=OFF\n", cut, 1);
  EXPECT_GT(whole.out.size(), 10000u);
  for (int threads = 1; threads <= 2; ++threads) {
    const ProcessResult runs[2] = {
        RunJob(dir, std::string(c.settings) + "Collate=OFF\n", cut, threads),
        RunJob(dir, std::string(c.settings) + "Collate=ON\n", padded + cut, threads)};
    for (const ProcessResult& r : runs) {
      EXPECT_TRUE(whole.out == r.out) << c.name << ", " << threads << " threads: " << whole.out.size()
                                      << " and " << r.out.size() << " bytes";
      EXPECT_EQ(whole.err, r.err);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, JpegStreamTest,
    testing::Values(StreamCase{"plain", "", 0}, StreamCase{"mirror", "MirrorPrint=True\n", 0},
                    StreamCase{"cut_in_last_band", "", 100000},
                    StreamCase{"cut_in_first_band", "", 2000000}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
