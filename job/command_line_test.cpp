#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "base/process_test_support.h"
#include "job/command_line.h"
#include "settings/settings.h"

namespace {

struct ParseResult {
  int rc;
  std::string err;
  FilterOptions options;
};

ParseResult Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "kxfilter");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ParseResult r{};
  testing::internal::CaptureStderr();
  r.rc = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &r.options, nullptr);
  r.err = testing::internal::GetCapturedStderr();
  // The paths point into `args`, which is gone after return: keep only
  // whether they were set.
  return r;
}

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // A directory of this test program's own: ctest runs each test as a
    // process of its own, side by side, and one's TearDown must not remove
    // another's input.
    readable_ = MakeTempDir("cmdline") + "/input.ppm";
    FILE* f = std::fopen(readable_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  void TearDown() override { std::remove(readable_.c_str()); }
  std::string readable_;
};

TEST_F(CommandLineTest, MissingOptionsAreAnInvalidCommandLine) {
  // A trailing "-pi" or "-rc" gets a null value, so it ends at the same final check as an absent
  // option, and the message names no argument.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-rc", "a.rc"}, {"-pi", "p"}, {"-rc", "a.rc", "-pi"},
        {"-pi", "p", "-rc"}}) {
    ParseResult r = Parse(args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, "Error: invalid option !!\n");
  }
}

TEST_F(CommandLineTest, OptionsInAnyOrderAndTheLastOneWins) {
  std::vector<std::string> args = {"-rc", "first.rc", "-pi", "paper", "-rc", "-pi"};
  args.insert(args.begin(), "kxfilter");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  FilterOptions options{};
  ASSERT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), &options, nullptr), 0);
  // "-rc" consumed "-pi" as its value, whatever it begins with.
  EXPECT_STREQ(options.rcPath, "-pi");
  EXPECT_STREQ(options.paperInfoPath, "paper");
  EXPECT_EQ(options.input, stdin);
}

TEST_F(CommandLineTest, FirstOtherArgumentIsTheInputFile) {
  ParseResult r = Parse({"-pi", "p", "-rc", "r", readable_});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.options.input, stdin);
  EXPECT_NE(r.options.input, nullptr);
  std::fclose(r.options.input);
}

TEST_F(CommandLineTest, HyphenArgumentIsTakenAsInputFileName) {
  // Only an exact "-pi" or "-rc" is an option; this goes to fopen, hence code 1 and not 2.
  ParseResult r = Parse({"-pi", "p", "-rc", "r", "-x-no-such-file"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "Error: -x-no-such-file :cannot open file !!\n");
}

TEST_F(CommandLineTest, SecondInputFileIsAnInvalidOption) {
  ParseResult r = Parse({"-pi", "p", "-rc", "r", readable_, "second"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err, "Error: second :invalid option !!\n");
  // The second name is refused before it is opened, but the first stream is already in the options
  // and still needs closing.
  std::fclose(r.options.input);
}

// An input that cannot be read as a file fails before the settings are
// read, whatever makes it unreadable.
TEST_F(CommandLineTest, UnreadableInputFileFailsBeforeTheSettings) {
  const std::string unreadable = MakeTempDir("cmdline_unreadable") + "/unreadable.ppm";
  FILE* f = std::fopen(unreadable.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ::chmod(unreadable.c_str(), 0);
  // A superuser reads whatever the mode says: that case only counts for others.
  const bool modeBinds = ::geteuid() != 0;
  for (const std::string& path :
       {std::string("/no/such/page.ppm"), testing::TempDir(), std::string("/")}) {
    ParseResult r = Parse({"-pi", "p", "-rc", "r", path});
    EXPECT_EQ(r.rc, 1) << path;
    EXPECT_EQ(r.err, "Error: " + path + " :cannot open file !!\n");
  }
  if (modeBinds) {
    ParseResult r = Parse({"-pi", "p", "-rc", "r", unreadable});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "Error: " + unreadable + " :cannot open file !!\n");
  }
  ::unlink(unreadable.c_str());
}

}  // namespace
