// rastertokestrin as the scheduler runs it: a process with the queue's PPD
// ($PPD), the paper file ($KESTRIN_PAPERINF), CUPS raster on standard
// input and the command stream on standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

#include "base/process_test_support.h"
#include "unprint/report.h"

namespace {

ssize_t AppendBytes(void* context, unsigned char* data, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), length);
  return static_cast<ssize_t>(length);
}

// A compressed RGB stream of one page of `width` x `height` at 150 dpi, of
// which `lines` are written.
std::string RasterPage(unsigned width, unsigned height, unsigned lines) {
  std::string bytes;
  cups_raster_t* r = cupsRasterOpenIO(AppendBytes, &bytes, CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t h{};
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 24;
  h.cupsBytesPerLine = width * 3;
  h.cupsColorSpace = CUPS_CSPACE_RGB;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.HWResolution[0] = h.HWResolution[1] = 150;
  EXPECT_TRUE(cupsRasterWriteHeader2(r, &h));
  std::vector<uint8_t> line(h.cupsBytesPerLine);
  for (unsigned y = 0; y < lines; ++y) {
    for (size_t b = 0; b < line.size(); ++b) line[b] = static_cast<uint8_t>(b * 7 + y * 13);
    EXPECT_EQ(cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
  }
  cupsRasterClose(r);
  return bytes;
}

class FilterProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KX_TEST_PPD).empty()) GTEST_SKIP() << "ppdc is not installed";
    dir_ = MakeTempDir("rastertokestrin");
    tmp_ = MakeTempDir("rastertokestrin_tmp");
    paper_ = dir_ + "/paperinf";
    // The PPD's default paper (Letter) at 64 x 40 pixels at 150 dpi.
    WriteFile(paper_, "Letter:test sheet\t256\t160\n");
  }
  ProcessResult Run(const std::string& options, ProcessOptions opts) {
    opts.env.emplace_back("PPD", KX_TEST_PPD);
    opts.env.emplace_back("KESTRIN_PAPERINF", paper_);
    opts.env.emplace_back("TMPDIR", tmp_);
    return RunProcess(BuiltProgram("rastertokestrin"), {"1", "user", "title", "1", options}, "",
                      opts);
  }
  std::string dir_, tmp_, paper_;
};

// Writes the input, waits until the filter has taken all of it and sleeps
// (it waits for the rest of the page), then sends SIGTERM as the scheduler
// cancels a job; the input stays open until the filter has ended, so that
// only the cancel can end it.
void FeedThenCancel(const FeederIo& io, void* arg) {
  const std::string& input = *static_cast<const std::string*>(arg);
  ASSERT_EQ(::write(io.stdinFd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  siginfo_t info{};
  for (;;) {
    // A filter that ended before it took its input fails the test by what
    // it gave.
    info.si_pid = 0;
    ::waitid(P_PID, static_cast<id_t>(io.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (info.si_pid != 0) return;
    int pending = 0;
    ::ioctl(io.stdinFd, FIONREAD, &pending);
    if (pending == 0 && ChildSleeps(io.pid)) break;
    ::usleep(1000);
  }
  ::kill(io.pid, SIGTERM);
  ::waitid(P_PID, static_cast<id_t>(io.pid), &info, WEXITED | WNOWAIT);
}

// A cancel while the filter waits for the raster lines of a page ends the
// job at once: the sheet's form feed, then the job end (reset and 4096
// zero bytes), a stream the decoder takes as whole, and status 0.
TEST_F(FilterProcessTest, CancelWhileWaitingForTheRestOfAPageEndsTheJob) {
  // The header and 10 of the 40 lines: the filter then waits for more.
  std::string input = RasterPage(64, 40, 10);
  ProcessOptions opts;
  opts.feeder = FeedThenCancel;
  opts.feederArg = &input;
  const ProcessResult r = Run("Resolution=150x150dpi", opts);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<uint8_t> end = {0x0C, 0x1B, 0x40};
  end.resize(end.size() + 4096, 0x00);
  ASSERT_GE(r.out.size(), end.size());
  EXPECT_TRUE(std::equal(end.begin(), end.end(), r.out.end() - static_cast<ptrdiff_t>(end.size())));
  EXPECT_EQ(CountRasterPageStarts(r.out), 1);
  FILE* sink = std::fopen("/dev/null", "w");
  EXPECT_EQ(unprint::CheckStream(r.out.data(), r.out.size(), sink), 0);
  std::fclose(sink);
  EXPECT_NE(r.err.find("INFO: Printing page 1\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ERROR: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("PAGE: "), std::string::npos) << r.err;
}

}  // namespace
