// The threaded and the single-threaded filter print the same bytes: every
// job below runs with KXFILTER_THREADS=1 and =2 on busy photograph-like
// pages (ppmgen busy), and the two streams must be equal byte for byte.
// The jobs cover what carries state from row to row, band to band, page to
// page and copy to copy: several pages, uncollated copies replayed from the
// copy file, hold mode, reverse and mirror printing, dither, two lines per
// row, a last page cut short by the end of the input, and JPEG pages
// (several pages and copies, reverse and mirror, glossy at 1200 dpi, a page
// cut short).
#include <gtest/gtest.h>

#include <string>

#include "base/process_test_support.h"

namespace {

struct ThreadsCase {
  const char* name;
  const char* settings;
  int scale;      // page size divisor (the paper is 400 x 240 at 600 dpi)
  int pages;
  int cutBytes;   // bytes taken off the end of the input
};

std::string BusyPages(int w, int h, int pages) {
  const ProcessResult r = RunProcess(BuiltProgram("ppmgen"),
                                     {std::to_string(w), std::to_string(h), std::to_string(pages), "busy"}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  return std::string(r.out.begin(), r.out.end());
}

class ThreadsTest : public testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsTest, ThreadedStreamEqualsSingleThreaded) {
  const ThreadsCase& c = GetParam();
  const std::string dir = MakeTempDir(std::string("threads_") + c.name);
  const std::string paper = dir + "/paperinf", rc = dir + "/job.rc";
  WriteFile(paper, "A4:test\t400\t240\n");
  WriteFile(rc, std::string("[KESTRIN-J530]\nPaperType=A4\n") + c.settings);
  std::string input = BusyPages(400 / c.scale, 240 / c.scale, c.pages);
  input.resize(input.size() - static_cast<size_t>(c.cutBytes));
  ProcessResult runs[2];
  for (int threads = 1; threads <= 2; ++threads) {
    ProcessOptions opts;
    opts.env.emplace_back("KXFILTER_THREADS", std::to_string(threads));
    opts.env.emplace_back("TMPDIR", dir);
    runs[threads - 1] = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper, "-rc", rc}, input, opts);
    EXPECT_EQ(runs[threads - 1].status, 0) << runs[threads - 1].err;
  }
  EXPECT_GT(runs[0].out.size(), 1000u);
  EXPECT_TRUE(runs[0].out == runs[1].out) << c.name << ": " << runs[0].out.size() << " and "
                                          << runs[1].out.size() << " bytes";
  EXPECT_EQ(runs[0].err, runs[1].err);
  // The same pages named as the input file instead of piped: the same
  // bytes.
  const std::string file = dir + "/pages.ppm";
  WriteFile(file, input);
  ProcessOptions opts;
  opts.env.emplace_back("TMPDIR", dir);
  const ProcessResult fromFile = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper, "-rc", rc, file}, "", opts);
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_TRUE(fromFile.out == runs[1].out) << c.name << " from the file: " << fromFile.out.size() << " bytes";
  EXPECT_EQ(fromFile.err, runs[1].err);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ThreadsTest,
    testing::Values(
        ThreadsCase{"pages_diffusion", "ColorOrMono=Color\n", 1, 3, 0},
        ThreadsCase{"copies_uncollated", "ColorOrMono=Color\nCopies=3\nCollate=OFF\n", 1, 2, 0},
        ThreadsCase{"hold_150", "ColorOrMono=Color\nRResolution=150x150dpi\n", 4, 3, 0},
        ThreadsCase{"reverse_mirror", "ColorOrMono=Color\nReversePrinting=ON\nMirrorPrint=True\n", 1, 2, 0},
        ThreadsCase{"dither_copies", "ColorOrMono=Color\nHalfTone=Dither\nCopies=2\nCollate=OFF\n", 1, 2, 0},
        ThreadsCase{"mono", "ColorOrMono=Mono\n", 1, 2, 0},
        ThreadsCase{"doubled_1200", "ColorOrMono=Color\nRResolution=1200x1200dpi\n", 1, 2, 0},
        ThreadsCase{"short_last_page", "ColorOrMono=Color\nCopies=2\nCollate=OFF\n", 1, 2, 100000},
        ThreadsCase{"jpeg_pages_copies", "ColorOrMono=Color\nJpegPrinting=SpeedPrior\nCopies=2\nCollate=OFF\n", 1, 3, 0},
        ThreadsCase{"jpeg_reverse_mirror", "ColorOrMono=Color\nJpegPrinting=SpeedPrior\nReversePrinting=ON\nMirrorPrint=True\n", 1, 2, 0},
        ThreadsCase{"jpeg_glossy_1200", "ColorOrMono=Color\nRResolution=1200x1200dpi\nMedia=KestrinGlossy\n", 1, 2, 0},
        ThreadsCase{"jpeg_short_last_page", "ColorOrMono=Color\nJpegPrinting=SpeedPrior\n", 1, 2, 100000}),
    [](const testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
