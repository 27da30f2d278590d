// The filter as the spooler runs it: a separate process with settings
// files, pages on standard input, the command stream on standard output.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/process_test_support.h"
#include "base/text_test_support.h"
#include "unprint/report.h"

namespace {

// The A6 line of the test paper file is built from these two sizes, so generated pages match the
// paper. Two tests also spell the size out as text (the "99 99" replacement and the literal 64 40
// header), so a change here must reach them too.
constexpr int kWidth = 64;
constexpr int kHeight = 40;

// With 64 x 40 the header is 13 bytes and the raster 64 * 40 * 3 = 7680, so each page is 7693
// bytes. Tests that cut the input at a byte offset rely on this fixed length.
std::string Page(uint8_t value) {
  return "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" +
         std::string(static_cast<size_t>(kWidth * kHeight * 3), static_cast<char>(value));
}

// A page of `width` x `height` pixels of noise (the same for every seed),
// so that its stream is long.
std::string NoisePage(int width, int height, uint32_t seed) {
  std::string page = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const size_t header = page.size();
  page.resize(header + static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (size_t i = header; i < page.size(); ++i) {
    // The unsigned 32-bit arithmetic wraps by definition, so a given seed yields the same bytes in
    // each run.
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods,
    // which would make the noise easy to compress.
    page[i] = static_cast<char>(seed >> 24);
  }
  return page;
}

// Splits a stream into its raster sheets: from each page's mode select to
// the next one (the job start's mode select is not a sheet).
std::vector<std::vector<uint8_t>> Sheets(std::vector<uint8_t> s) {
  static const uint8_t kSel[] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
  // The job end (reset and 4096 zero bytes) belongs to no sheet.
  if (s.size() >= 4098 && s[s.size() - 4098] == 0x1B && s[s.size() - 4097] == 0x40) {
    // 4098 is the two reset bytes plus 4096 zeros. Left in place, they would be counted into the
    // last sheet, and equal copies would then compare as different.
    s.resize(s.size() - 4098);
  }
  std::vector<size_t> at;
  // Stepping one byte past each match lets the search find the next one; a failed search returns
  // the end iterator, which stops the loop before the increment.
  for (auto it = s.begin(); (it = std::search(it, s.end(), std::begin(kSel), std::end(kSel))) != s.end(); ++it) {
    at.push_back(static_cast<size_t>(it - s.begin()));
  }
  std::vector<std::vector<uint8_t>> sheets;
  // Index 0 is the job start, so the sheets begin at index 1. With matches at 0, 100 and 500 in a
  // trimmed stream of 900 bytes, the sheets are [100, 500) and [500, 900). Fewer than two matches
  // give an empty result.
  for (size_t i = 1; i < at.size(); ++i) {
    const size_t end = i + 1 < at.size() ? at[i + 1] : s.size();
    sheets.emplace_back(s.begin() + static_cast<ptrdiff_t>(at[i]), s.begin() + static_cast<ptrdiff_t>(end));
  }
  return sheets;
}

// Gives each test its own settings files and its own temporary directory. The latter is separate
// from the settings, so whatever is listed in tmp_ was put there by the filter.
class FilterProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("job");
    tmp_ = MakeTempDir("job_tmp");
    paper_ = dir_ + "/paperinf";
    rc_ = dir_ + "/job.rc";
    // Fields after the name are separated by tabs: width, then height, in pixels. A4 and A5 serve
    // the tests that need longer sheets.
    WriteFile(paper_, "# test papers\nA6:small test sheet\t" + std::to_string(kWidth) + "\t" +
                          std::to_string(kHeight) + "\nA4:A4\t400\t3200\nA5:A5\t480\t800\n");
    SetRc("");
  }
  // Replaces the whole file and puts the options after the defaults. Tests that need another paper
  // or mono output repeat the key, and so count on the later line taking effect.
  void SetRc(const std::string& options) {
    WriteFile(rc_, "[KX-TEST]\nColorOrMono=Color\nPaperType=A6\n" + options);
  }
  // The options are taken by value, so adding TMPDIR does not change the caller's copy. A test
  // that needs a different TMPDIR or other arguments calls RunProcess itself.
  ProcessResult Run(const std::string& input, ProcessOptions opts = {}) {
    opts.env.emplace_back("TMPDIR", tmp_);
    return RunProcess(BuiltProgram("kxfilter"), {"-pi", paper_, "-rc", rc_}, input, opts);
  }
  std::string dir_, tmp_, paper_, rc_;
};

TEST_F(FilterProcessTest, EmptyInputFindsNoPages) {
  ProcessResult r = Run("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: No pages found!\n");
  EXPECT_TRUE(r.out.empty());
}

TEST_F(FilterProcessTest, BadFirstHeaderIsAPrintPhaseError) {
  ProcessResult r = Run("P3 1 1 255\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: error occurred at print phase !!\nERROR: No pages found!\n");
  EXPECT_TRUE(r.out.empty());
}

// The third page is valid but must not be printed: after a bad header the filter cannot know where
// the next page begins. One good page is enough for status 0, unlike a bad header at the very
// start.
TEST_F(FilterProcessTest, BadLaterHeaderEndsTheJobNormally) {
  ProcessResult r = Run(Page(0) + "P5 1 1 255\n" + Page(0));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Error: error occurred at print phase !!\nINFO: The printer is ready to print.\n");
  EXPECT_EQ(CountRasterPageStarts(r.out), 1);
  // The job still ends with a reset and 4096 zero bytes.
  ASSERT_GE(r.out.size(), 4098u);
  EXPECT_EQ(r.out[r.out.size() - 4098], 0x1B);
  EXPECT_EQ(r.out[r.out.size() - 4097], 0x40);
}

TEST_F(FilterProcessTest, PagesAreReadWithThePaperGeometry) {
  // Headers that disagree with the paper information do not matter; the
  // input ends exactly after the last raster.
  std::string page = Page(0x80);
  // Offset 3 is just after "P6\n", and the new text has the same five characters, so the raster
  // still starts at byte 13. If the header were obeyed, 99 * 99 * 3 = 29403 bytes would be wanted
  // and the second page would be swallowed as pixels.
  page.replace(3, 5, "99 99");
  ProcessResult r = Run(page + Page(0xFF));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n");
  EXPECT_EQ(CountRasterPageStarts(r.out), 2);
}

TEST_F(FilterProcessTest, InputEndingInsideARasterPrintsTheSheet) {
  // 20 bytes are the 13 of the header and 7 of the raster, so the sheet has been started with data
  // and must be finished.
  ProcessResult r = Run(Page(0).substr(0, 20));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(CountRasterPageStarts(r.out), 1);
  EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n");
  // Here no raster byte follows the header at all. That is reported as a read failure, yet the job
  // still ends normally with status 0.
  ProcessResult nothing = Run("P6 64 40 255\n");
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.err, "ERROR:   Reading pixels failed\nINFO: The printer is ready to print.\n");
}

struct CopiesCase {
  std::string rc;
  // Sheets expected in the stream for a job of two pages, so 6 means three copies of each.
  int sheets;
  bool uncollated;  // each page printed three times in a row
};

class CopiesTest : public FilterProcessTest, public testing::WithParamInterface<CopiesCase> {};

TEST_P(CopiesTest, PrintsEverySheetInOrderAndLeavesNoCopyFile) {
  // Dither: the same raster always gives the same dots (error diffusion
  // carries its noise position on from sheet to sheet).
  SetRc("HalfTone=Dither\nColorMatch=Vivid\n" + GetParam().rc);
  // A black and a white page, so that sheets of different pages can be told apart.
  ProcessResult r = Run(Page(0x00) + Page(0xFF));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n");
  const auto sheets = Sheets(r.out);
  // This must be an ASSERT: the comparisons below index up to sheet 5 and would read past the end
  // if sheets were lacking.
  ASSERT_EQ(static_cast<int>(sheets.size()), GetParam().sheets);
  if (GetParam().uncollated) {
    // Uncollated order is page 1 three times (sheets 0 to 2), then page 2 three times (3 to 5).
    EXPECT_EQ(sheets[0], sheets[1]);
    EXPECT_EQ(sheets[0], sheets[2]);
    EXPECT_EQ(sheets[3], sheets[4]);
    EXPECT_EQ(sheets[3], sheets[5]);
  }
  EXPECT_TRUE(ListDir(tmp_).empty());
}

// Only Collate=OFF with more than one copy multiplies the sheets here: 2 pages * 3 copies = 6.
// With Collate=ON the stream carries each page once, and counts of zero or below behave like one
// copy.
INSTANTIATE_TEST_SUITE_P(Settings, CopiesTest,
                         testing::Values(CopiesCase{"Copies=3\nCollate=OFF\n", 6, true},
                                         CopiesCase{"Copies=3\nCollate=ON\n", 2, false},
                                         CopiesCase{"Copies=0\n", 2, false},
                                         CopiesCase{"Copies=-4\n", 2, false},
                                         CopiesCase{"Copies=1\n", 2, false},
                                         // The tail of a long comment is no setting.
                                         CopiesCase{
                                             Spread("#", 1022, 'c', "Copies=3\nCollate=OFF\n"),
                                             2, false}));

// Shows that equality between copies means something: the two pages must yield different sheets.
// There is no Collate line, so the four sheets also fix the default as uncollated.
TEST_F(FilterProcessTest, UncollatedCopiesOfDifferentPagesDiffer) {
  SetRc("ColorOrMono=Mono\nHalfTone=Dither\nColorMatch=Vivid\nCopies=2\n");
  ProcessResult r = Run(Page(0x00) + Page(0xFF));
  const auto sheets = Sheets(r.out);
  ASSERT_EQ(sheets.size(), 4u);
  EXPECT_EQ(sheets[0], sheets[1]);
  EXPECT_EQ(sheets[2], sheets[3]);
  EXPECT_NE(sheets[0], sheets[2]);
}

TEST_F(FilterProcessTest, CopyFileIsPrivateAndNamedByTheTime) {
  SetRc("Copies=2\n");
  struct Probe {
    std::string page, tmp;
    std::vector<std::string> names;
    // Stays 0 unless the feeder finds exactly one file and stat succeeds, so the check for 0600
    // cannot pass by accident.
    mode_t mode = 0;
  } probe{Page(0x40), tmp_, {}, 0};
  ProcessOptions opts;
  opts.feederArg = &probe;
  // The copy file exists only while the job runs, so it has to be inspected from the feeder.
  // Holding back the second half of the page keeps the filter waiting in the middle of the raster
  // meanwhile.
  opts.feeder = [](const FeederIo& io, void* arg) {
    const int fd = io.stdinFd;
    auto* p = static_cast<Probe*>(arg);
    const size_t half = p->page.size() / 2;
    (void)!::write(fd, p->page.data(), half);
    // The filter must have started and created its copy file within this pause; otherwise the
    // listing is empty and the test fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    p->names = ListDir(p->tmp);
    struct stat st{};
    if (p->names.size() == 1 && ::stat((p->tmp + "/" + p->names[0]).c_str(), &st) == 0) {
      p->mode = st.st_mode & 0777;
    }
    (void)!::write(fd, p->page.data() + half, p->page.size() - half);
  };
  ProcessResult r = Run("", opts);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(probe.names.size(), 1u);
  EXPECT_EQ(probe.names[0].size(), 13u);
  EXPECT_EQ(probe.names[0].find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(probe.mode, 0600u);
  // One page with two copies: the second sheet comes from the copy file, which must be gone once
  // the job is over.
  EXPECT_EQ(CountRasterPageStarts(r.out), 2);
  EXPECT_TRUE(ListDir(tmp_).empty());
}

TEST_F(FilterProcessTest, MissingCopyFileSkipsThatPagesCopiesAndGoesOn) {
  SetRc("Copies=3\n");
  ProcessOptions opts;
  // Run would append the fixture's TMPDIR after this one, hence the direct call to RunProcess
  // below.
  opts.env.emplace_back("TMPDIR", dir_ + "/no/such/dir");
  ProcessResult r = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper_, "-rc", rc_},
                               Page(0) + Page(0xFF), opts);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "ERROR: Unable to create a temporay file\nERROR: Unable to create a temporay file\n"
            "INFO: The printer is ready to print.\n");
  // Three copies of two pages were asked for, but without a copy file each page is printed once.
  // The error appears once per page, and the status remains 0.
  EXPECT_EQ(CountRasterPageStarts(r.out), 2);
}

TEST_F(FilterProcessTest, TerminationEndsTheSheetWithAFormFeedAndTheJobWithItsEnd) {
  SetRc("Copies=2\n");
  struct Feed {
    std::string page;
  } feed{Page(0x10)};
  ProcessOptions opts;
  opts.feederArg = &feed;
  // The spooler sends part of a page, stops sending and terminates the job.
  opts.feeder = [](const FeederIo& io, void* arg) {
    const int fd = io.stdinFd;
    const int pid = io.pid;
    auto* f = static_cast<Feed*>(arg);
    (void)!::write(fd, f->page.data(), f->page.size() / 3);
    // Gives the filter time to start the sheet with the 2564 bytes it has received (7693 / 3), so
    // that the signal arrives inside a sheet and not before the first one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGTERM);
    // Leaves the filter time to act on the signal before the feeder returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  ProcessResult r = Run("", opts);
  EXPECT_EQ(r.status, 0);
  // The form feed ends the sheet, then the job end leaves the printer
  // ready: reset and 4096 zero bytes, as after a normal job.
  std::vector<uint8_t> end = {0x0C, 0x1B, 0x40};
  end.resize(end.size() + 4096, 0x00);
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_TRUE(std::equal(end.begin(), end.end(), r.out.end() - static_cast<ptrdiff_t>(end.size())));
  // Two copies were set, but termination also cancels the replay, so only the sheet already begun
  // is in the stream.
  EXPECT_EQ(CountRasterPageStarts(r.out), 1);
  // A terminated job prints no "ready" message, which distinguishes it from one that ran to its
  // end.
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ListDir(tmp_).empty());
}

TEST_F(FilterProcessTest, TerminationBetweenSheetsIsIgnored) {
  struct Feed {
    std::string pages;
  } feed{Page(0x10) + Page(0x20)};
  ProcessOptions opts;
  opts.feederArg = &feed;
  opts.feeder = [](const FeederIo& io, void* arg) {
    const int fd = io.stdinFd;
    const int pid = io.pid;
    auto* f = static_cast<Feed*>(arg);
    // Both pages have the same length, so half of the input is exactly one page and the signal
    // falls on the boundary between them.
    const size_t one = f->pages.size() / 2;
    (void)!::write(fd, f->pages.data(), one);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ::kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)!::write(fd, f->pages.data() + one, f->pages.size() - one);
  };
  ProcessResult r = Run("", opts);
  EXPECT_EQ(r.status, 0);
  // The second page is sent after the signal and still gets printed, followed by the usual
  // message.
  EXPECT_EQ(CountRasterPageStarts(r.out), 2);
  EXPECT_EQ(r.err, "INFO: The printer is ready to print.\n");
}

struct SettingsErrorCase {
  const char* label;
  std::string rc;     // empty: keep the fixture's
  std::string paper;  // empty: keep the fixture's
  int status;
  std::string err;
};

class SettingsErrorTest : public FilterProcessTest,
                          public testing::WithParamInterface<SettingsErrorCase> {};

TEST_P(SettingsErrorTest, ReportedBeforeAnythingIsPrinted) {
  const SettingsErrorCase& c = GetParam();
  // An empty string leaves the file from SetUp in place, so each case spoils only one of the two
  // settings files.
  if (!c.rc.empty()) WriteFile(rc_, c.rc);
  if (!c.paper.empty()) WriteFile(paper_, c.paper);
  ProcessResult r = Run(Page(0));
  EXPECT_EQ(r.status, c.status) << c.label;
  EXPECT_EQ(r.err, c.err) << c.label;
  // Settings are checked before the first byte goes out, so a rejected job leaves the printer
  // untouched.
  EXPECT_TRUE(r.out.empty()) << c.label;
}

// The malformed case has a space where a tab belongs and a correct A6 line after it: the first
// line for the paper decides. The range cases guard against 16-bit narrowing: 65600 - 65536 = 64
// would look like a valid width, and 40000 does not fit a signed 16-bit height.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsErrorTest,
    testing::Values(
        SettingsErrorCase{"two sections", "[KX-A]\nCopies=2\n[KX-B]\n", "", 5,
                          "Error: invalid printer name at rc-file !!\n"},
        SettingsErrorCase{"option before section", "Copies=2\n[KX-A]\n", "", 5,
                          "Error: invalid printer name at rc-file !!\n"},
        SettingsErrorCase{"paper missing", "", "A4:a\t1\t1\n", 7,
                          "Error: A6: paper info not found in paperinf !!\n"},
        SettingsErrorCase{"paper line malformed", "", "A6:a\t64 40\nA6:b\t64\t40\n", 6,
                          "Error: A6 :invalid format found in paperinf !!\n"},
        SettingsErrorCase{"raster too wide", "", "A6:a\t6000\t40\n", 12,
                          "Error: A6 :out of setting range !!\n"},
        SettingsErrorCase{"raster height wraps", "", "A6:a\t64\t40000\n", 12,
                          "Error: A6 :out of setting range !!\n"},
        SettingsErrorCase{"paper width would wrap to 64", "", "A6:a\t65600\t40\n", 12,
                          "Error: A6 :out of setting range !!\n"},
        SettingsErrorCase{"comment tail is no paper line", "",
                          Spread("#", 1022, '-', "A6:a\t64\t40\n"), 7,
                          "Error: A6: paper info not found in paperinf !!\n"}));

TEST_F(FilterProcessTest, UnreadableSettingsFiles) {
  // The message must repeat the path just as it was given on the command line, and name the file
  // that failed, whichever of the two it is.
  ProcessResult r = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper_, "-rc", dir_ + "/none.rc"},
                               Page(0));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: " + dir_ + "/none.rc :cannot open file !!\n");
  r = RunProcess(BuiltProgram("kxfilter"), {"-pi", dir_ + "/none", "-rc", rc_}, Page(0));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: " + dir_ + "/none :cannot open file !!\n");
  EXPECT_TRUE(r.out.empty());
  // A directory opens but cannot be read as a file.
  r = RunProcess(BuiltProgram("kxfilter"), {"-pi", paper_, "-rc", dir_}, Page(0));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: " + dir_ + " :cannot open file !!\n");
  EXPECT_TRUE(r.out.empty());
  r = RunProcess(BuiltProgram("kxfilter"), {"-pi", dir_, "-rc", rc_}, Page(0));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: " + dir_ + " :cannot open file !!\n");
  EXPECT_TRUE(r.out.empty());
}

TEST_F(FilterProcessTest, BadCommandLine) {
  ProcessResult r = RunProcess(BuiltProgram("kxfilter"), {}, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Error: invalid option !!\n");
  EXPECT_TRUE(r.out.empty());
}

// ---- a printer that takes no more bytes --------------------------------------

struct OutputFailureCase {
  const char* label;
  ChildStdout to;
  size_t readBytes;  // a pipe's reader takes this many bytes, then goes away
  bool childIgnoresSigpipe;
  const char* rc;
  // The A4 test paper is 400 x 3200, and at 150 dpi the pages fed are 100 x 800, a quarter in each
  // direction.
  bool holdPages;  // 150 dpi A4 pages: the tail of each is held
  const char* cause;
};

class OutputFailureTest : public FilterProcessTest,
                          public testing::WithParamInterface<OutputFailureCase> {};

TEST_P(OutputFailureTest, StopsAtOnceWithItsMessageAndStatusAndNoCopyFile) {
  const OutputFailureCase& c = GetParam();
  SetRc(c.rc);
  std::string input;
  // Far more output than any pipe holds, so the job cannot finish unseen.
  for (int i = 0; i < (c.holdPages ? 24 : 200); ++i) {
    // The totals are about 5.8 MB for 24 held pages and 1.5 MB for 200 small ones. Noise keeps the
    // output from shrinking to a size that would fit in a pipe.
    input += c.holdPages ? NoisePage(100, 800, static_cast<uint32_t>(i))
                         : NoisePage(kWidth, kHeight, static_cast<uint32_t>(i));
  }
  ProcessOptions opts;
  opts.stdoutTo = c.to;
  opts.pipeReadBytes = c.readBytes;
  opts.childIgnoresSigpipe = c.childIgnoresSigpipe;
  ProcessResult r = Run(input, opts);
  // Status 13 is expected for each kind of output failure, including a broken pipe with SIGPIPE at
  // its default, where an unprepared process would be killed by the signal instead.
  EXPECT_EQ(r.status, 13) << c.label;
  EXPECT_EQ(r.err, std::string("ERROR: Writing to the printer failed: ") + c.cause + "\n") << c.label;
  EXPECT_TRUE(ListDir(tmp_).empty()) << c.label;
  // No further pages: the filter stopped reading long before the input's end.
  EXPECT_GE(r.inputConsumed, 0) << c.label;
  // For the small pages a quarter is 384650 bytes, or 50 pages. A filter that noticed the failure
  // only at the end of the job would have consumed everything.
  EXPECT_LT(static_cast<size_t>(r.inputConsumed), input.size() / 4) << c.label;
  if (c.to == ChildStdout::kPipe) {
    EXPECT_EQ(r.out.size(), c.readBytes) << c.label;
  }
}

// In the closed cases descriptor 1 is free, and POSIX open returns the lowest free number. A copy
// file opened then could become standard output and take the printer's bytes without an error, so
// "Bad file descriptor" is expected with copies too.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputFailureTest,
    testing::Values(
        OutputFailureCase{"full device", ChildStdout::kDevFull, 0, false, "", false,
                          "No space left on device"},
        OutputFailureCase{"full device, uncollated copies", ChildStdout::kDevFull, 0, false,
                          "Copies=2\nCollate=OFF\n", false, "No space left on device"},
        OutputFailureCase{"full device, JPEG pages", ChildStdout::kDevFull, 0, false,
                          "JpegPrinting=SpeedPrior\n", false, "No space left on device"},
        OutputFailureCase{"closed", ChildStdout::kClosed, 0, false, "", false,
                          "Bad file descriptor"},
        // The copy file must not become standard output.
        OutputFailureCase{"closed, uncollated copies", ChildStdout::kClosed, 0, false,
                          "Copies=2\nCollate=OFF\n", false, "Bad file descriptor"},
        OutputFailureCase{"reader gone, SIGPIPE ignored", ChildStdout::kPipe, 10000, true, "",
                          false, "Broken pipe"},
        OutputFailureCase{"reader gone, SIGPIPE default", ChildStdout::kPipe, 10000, false, "",
                          false, "Broken pipe"},
        OutputFailureCase{"reader gone, uncollated copies", ChildStdout::kPipe, 100000, false,
                          "Copies=2\nCollate=OFF\n", false, "Broken pipe"},
        OutputFailureCase{"reader gone, JPEG pages", ChildStdout::kPipe, 10000, true,
                          "JpegPrinting=SpeedPrior\n", false, "Broken pipe"},
        OutputFailureCase{"reader gone, held page tails", ChildStdout::kPipe, 100000, false,
                          "PaperType=A4\nRResolution=150x150dpi\n", true, "Broken pipe"}));

// ---- termination at chosen moments -------------------------------------------

// Where the job is when SIGTERM comes: the feeder has written `inputBytes`
// of the input and read `outputBytes` of the stream, and the filter is
// blocked (waiting for input, or for the reader to take its output).
struct Moment {
  size_t inputBytes;
  size_t outputBytes;
};

// Feeds and drains the filter up to the moment, then terminates it.
void FeedUntilBlockedAndTerminate(const FeederIo& io, void* arg) {
  const auto* feed = static_cast<const std::pair<std::string, Moment>*>(arg);
  const std::string& input = feed->first;
  const Moment& m = feed->second;
  // A small output pipe: the filter blocks close to the chosen byte.
  ::fcntl(io.stdoutFd, F_SETPIPE_SZ, 4096);
  ::fcntl(io.stdinFd, F_SETFL, ::fcntl(io.stdinFd, F_GETFL) | O_NONBLOCK);
  // Counts only bytes the pipe accepted. The input pipe is non-blocking because a blocking write
  // could deadlock: the filter may itself be waiting for this loop to read its output.
  size_t written = 0;
  // Only quiet rounds of 2 ms count, so the loop gives up after about 40 seconds of idling and
  // sends the signal anyway.
  for (int idle = 0; idle < 20000;) {
    const bool wantWrite = written < m.inputBytes;
    const bool wantRead = io.out->size() < m.outputBytes;
    // A direction that has reached its limit asks for no events, but poll reports a hang-up
    // regardless, so the filter's exit is still noticed.
    pollfd fds[2] = {{io.stdinFd, static_cast<short>(wantWrite ? POLLOUT : 0), 0},
                     {io.stdoutFd, static_cast<short>(wantRead ? POLLIN : 0), 0}};
    const int ready = ::poll(fds, 2, 2);
    if ((fds[0].revents & POLLOUT) != 0) {
      const ssize_t n = ::write(io.stdinFd, input.data() + written,
                                std::min<size_t>(m.inputBytes - written, 65536));
      if (n > 0) written += static_cast<size_t>(n);
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      // The size is capped so that reading never passes the chosen byte: for a limit of 70000 the
      // first read takes at most 65536, and the rest is what remains.
      if (ReadChildOutput(io, std::min<size_t>(m.outputBytes - io.out->size(), 65536)) == 0) {
        return;  // the filter ended before the moment
      }
    }
    // Something happened in this round, so the filter may still be working; the test for a blocked
    // process waits for a quiet one.
    if (ready != 0) continue;
    ++idle;
    // Nothing moves: the filter waits for what the feeder holds back.
    int pending = 0;
    ::ioctl(io.stdinFd, FIONREAD, &pending);
    // Sleeping alone is not enough. While input is still due, an empty pipe means the filter just
    // wants more of it; unread bytes in the pipe show that it is stuck on its output. Once all the
    // input due is written, any sleep is the wanted moment.
    if ((!wantWrite || pending > 0) && ChildSleeps(io.pid)) break;
  }
  ::kill(io.pid, SIGTERM);
}

enum class When { kBeforeFirstPage, kInRead, kMidSheet, kEndOfSheet };

struct TerminationCase {
  const char* label;
  const char* rc;
  When when;
  int index;  // the page (kInRead) or sheet (kMidSheet, kEndOfSheet), from 1
};

class TerminationTest : public FilterProcessTest,
                        public testing::WithParamInterface<TerminationCase> {};

TEST_P(TerminationTest, EveryStreamIsACompleteJobAndNoCopyFileRemains) {
  const TerminationCase& c = GetParam();
  SetRc(c.rc);
  // The page size must fit the paper and resolution in the settings, so it is chosen by looking
  // for the 150 dpi text in them.
  const bool hold = std::string(c.rc).find("150x150") != std::string::npos;
  std::vector<size_t> pageEnds;
  std::string input;
  for (uint32_t i = 0; i < 3; ++i) {
    input += hold ? NoisePage(100, 800, i) : NoisePage(480, 800, i);
    pageEnds.push_back(input.size());
  }
  // The job without termination gives the offsets of its sheets.
  const ProcessResult whole = Run(input);
  ASSERT_EQ(whole.status, 0);
  std::vector<size_t> sheetStarts;
  static const uint8_t kSel[] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
  for (auto it = whole.out.begin();
       (it = std::search(it, whole.out.end(), std::begin(kSel), std::end(kSel))) != whole.out.end(); ++it) {
    sheetStarts.push_back(static_cast<size_t>(it - whole.out.begin()));
  }
  // Closes the list so that entry i + 1 is the end of sheet i, for the last sheet too. Entry 0 is
  // the job start, which makes sheet numbers start at 1.
  sheetStarts.push_back(whole.out.size() - 4098);  // the job end
  // By default all input is sent and output is read without limit; each case below lowers just one
  // of the two.
  Moment m{input.size(), SIZE_MAX};
  switch (c.when) {
    case When::kBeforeFirstPage:
      m.inputBytes = 0;
      break;
    case When::kInRead:  // the page's header and a third of its raster are sent
      // For page 3 of the 480 x 800 pages this is 2 * 1152015 + 1000 = 2305030 bytes: two full
      // pages, the 15-byte header and 985 bytes of raster.
      m.inputBytes = (c.index > 1 ? pageEnds[static_cast<size_t>(c.index - 2)] : 0) + 1000;
      break;
    case When::kMidSheet: {
      const size_t a = sheetStarts[static_cast<size_t>(c.index)];
      const size_t b = sheetStarts[static_cast<size_t>(c.index + 1)];
      // For a sheet from 1000 to 4000 the reader stops at 2000. The filter can run ahead by what
      // the output pipe holds, so the sheets must be much longer than that.
      m.outputBytes = a + (b - a) / 3;
      break;
    }
    case When::kEndOfSheet:
      // The pipe holds 4096 bytes beyond what was read. If the next sheet starts at 50000, reading
      // stops at 45903 and the full pipe reaches 49999, so the last byte of this sheet is still
      // unwritten when the signal comes.
      m.outputBytes = sheetStarts[static_cast<size_t>(c.index + 1)] - 4097;
      break;
  }
  std::pair<std::string, Moment> feed{input, m};
  ProcessOptions opts;
  opts.stdoutTo = ChildStdout::kPipe;
  opts.feeder = FeedUntilBlockedAndTerminate;
  opts.feederArg = &feed;
  ProcessResult r = Run("", opts);
  EXPECT_TRUE(ListDir(tmp_).empty()) << c.label;
  if (c.when == When::kBeforeFirstPage) {
    // Nothing has gone to the printer yet: SIGTERM has its default action.
    EXPECT_EQ(r.status, 128 + SIGTERM) << c.label;
    EXPECT_TRUE(r.out.empty()) << c.label;
    return;
  }
  EXPECT_EQ(r.status, 0) << c.label;
  EXPECT_EQ(r.err, "") << c.label;
  FILE* sinkFile = std::fopen("/dev/null", "w");
  // The stream check wants a file for its report; only the result matters here, and 0 is the value
  // required of a complete stream.
  EXPECT_EQ(unprint::CheckStream(r.out.data(), r.out.size(), sinkFile), 0) << c.label;
  std::fclose(sinkFile);
  // The job stopped early: fewer sheets than the whole job.
  EXPECT_LT(r.out.size(), whole.out.size()) << c.label;
}

constexpr const char* kThreePages = "PaperType=A5\nHalfTone=Dither\n";
// Sheets 1 and 2 are page 1, sheets 3 and 4 are page 2. Sheet 4 is therefore a replay from the
// copy file, and the end of sheet 3 lies between two copies of one page.
constexpr const char* kTwoCopies = "PaperType=A5\nHalfTone=Dither\nCopies=2\nCollate=OFF\n";
// The test recognises these settings by the text 150x150, so a different spelling of the
// resolution would make it feed pages of the wrong size.
constexpr const char* kHeld = "PaperType=A4\nRResolution=150x150dpi\n";

INSTANTIATE_TEST_SUITE_P(
    Moments, TerminationTest,
    testing::Values(
        TerminationCase{"three pages, before the first page", kThreePages, When::kBeforeFirstPage, 0},
        TerminationCase{"three pages, reading page 1", kThreePages, When::kInRead, 1},
        TerminationCase{"three pages, reading page 3", kThreePages, When::kInRead, 3},
        TerminationCase{"three pages, middle of page 2", kThreePages, When::kMidSheet, 2},
        TerminationCase{"three pages, end of page 2", kThreePages, When::kEndOfSheet, 2},
        TerminationCase{"two copies, before the first page", kTwoCopies, When::kBeforeFirstPage, 0},
        TerminationCase{"two copies, reading page 2", kTwoCopies, When::kInRead, 2},
        TerminationCase{"two copies, middle of a replayed copy", kTwoCopies, When::kMidSheet, 4},
        TerminationCase{"two copies, between copies", kTwoCopies, When::kEndOfSheet, 3},
        TerminationCase{"hold mode, reading page 2", kHeld, When::kInRead, 2},
        TerminationCase{"hold mode, releasing the tail of page 1", kHeld, When::kEndOfSheet, 1},
        TerminationCase{"hold mode, middle of page 2", kHeld, When::kMidSheet, 2},
        TerminationCase{"hold mode, end of page 2", kHeld, When::kEndOfSheet, 2}));

}  // namespace
