// Jobs are objects: two different jobs run at the same time on two threads
// of one process, and each prints exactly the bytes kxfilter prints for it
// alone (nothing of a job is shared: options, output, copy file, helpers).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/message_test_support.h"
#include "base/process_test_support.h"
#include "job/filter_main.h"

namespace {

struct Job {
  const char* name;
  const char* settings;
  int width, height, pages;  // of the page images
  int scale;                 // the paper's 600-dpi raster over the page images
};

// Pairs of jobs that differ in what carries state: the output path (raster
// or JPEG), halftoning, copies from the copy file, hold mode, resolution.
const Job kJobs[][2] = {
    {{"diffusion", "ColorOrMono=Color\n", 400, 240, 2, 1},
     {"jpeg_copies", "ColorOrMono=Color\nJpegPrinting=SpeedPrior\nCopies=2\nCollate=OFF\n", 400, 240, 2, 1}},
    {{"dither_copies", "ColorOrMono=Color\nHalfTone=Dither\nCopies=3\nCollate=OFF\n", 400, 240, 2, 1},
     {"hold_150", "ColorOrMono=Color\nRResolution=150x150dpi\n", 100, 60, 3, 4}},
    {{"mono", "ColorOrMono=Mono\n", 400, 240, 2, 1},
     {"doubled_1200", "ColorOrMono=Color\nRResolution=1200x1200dpi\nReversePrinting=ON\n", 400, 240, 2, 1}},
};

struct Prepared {
  std::vector<std::string> args;  // kxfilter's arguments, the input file last
  std::vector<uint8_t> expected;  // what kxfilter writes
};

Prepared Prepare(const std::string& dir, const Job& job) {
  Prepared p;
  const std::string base = dir + "/" + job.name;
  WriteFile(base + ".paperinf", "A4:test\t" + std::to_string(job.width * job.scale) + "\t" +
                                    std::to_string(job.height * job.scale) + "\n");
  WriteFile(base + ".rc", std::string("[KESTRIN-J530]\nPaperType=A4\n") + job.settings);
  const ProcessResult pages = RunProcess(
      BuiltProgram("ppmgen"),
      {std::to_string(job.width), std::to_string(job.height), std::to_string(job.pages), "busy"}, "");
  EXPECT_EQ(pages.status, 0) << pages.err;
  WriteFile(base + ".ppm", std::string(pages.out.begin(), pages.out.end()));
  p.args = {"kxfilter", "-pi", base + ".paperinf", "-rc", base + ".rc", base + ".ppm"};
  ProcessOptions opts;
  opts.env.emplace_back("TMPDIR", dir);
  const ProcessResult alone = RunProcess(BuiltProgram("kxfilter"),
                                         {p.args.begin() + 1, p.args.end()}, "", opts);
  EXPECT_EQ(alone.status, 0) << alone.err;
  p.expected = alone.out;
  return p;
}

// Runs kxfilter's job in this process with its output in `out`.
int RunInProcess(const Prepared& p, std::vector<uint8_t>* out, MessageLog* log) {
  std::vector<std::string> args = p.args;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  JobCallbacks callbacks{};
  callbacks.output = VectorSink(out);
  callbacks.messages = log->sink;
  return RunFilter(static_cast<int>(args.size()), argv.data(), callbacks);
}

TEST(JobsInProcess, TwoJobsOnTwoThreadsPrintWhatEachPrintsAlone) {
  const std::string dir = MakeTempDir("jobs_in_process");
  setenv("TMPDIR", dir.c_str(), 1);
  for (const auto& pair : kJobs) {
    const Prepared a = Prepare(dir, pair[0]);
    const Prepared b = Prepare(dir, pair[1]);
    ASSERT_GT(a.expected.size(), 1000u);
    ASSERT_GT(b.expected.size(), 1000u);
    ASSERT_NE(a.expected, b.expected);
    // A few rounds, so that the two jobs meet at different points.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string(pair[0].name) + " beside " + pair[1].name + ", round " +
                   std::to_string(round));
      std::vector<uint8_t> outA, outB;
      MessageLog logA, logB;
      int statusA = -1, statusB = -1;
      std::thread other([&] { statusB = RunInProcess(b, &outB, &logB); });
      statusA = RunInProcess(a, &outA, &logA);
      other.join();
      EXPECT_EQ(statusA, 0);
      EXPECT_EQ(statusB, 0);
      EXPECT_TRUE(outA == a.expected) << pair[0].name << ": " << outA.size() << " bytes, alone "
                                      << a.expected.size();
      EXPECT_TRUE(outB == b.expected) << pair[1].name << ": " << outB.size() << " bytes, alone "
                                      << b.expected.size();
      // Each job's messages are its own: the closing line, once.
      ASSERT_EQ(logA.entries.size(), 1u);
      ASSERT_EQ(logB.entries.size(), 1u);
      EXPECT_EQ(logA.entries[0].line, "INFO: The printer is ready to print.");
    }
  }
  // No copy file is left behind: the directory holds the jobs' files only.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    EXPECT_TRUE(ext == ".rc" || ext == ".ppm" || ext == ".paperinf") << entry.path();
  }
}

}  // namespace
