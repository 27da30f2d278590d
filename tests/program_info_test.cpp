// Every program we ship answers --version and --help (as its only argument)
// with the project's version on standard output and status 0; kxfilter
// keeps its own command line otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process_test_support.h"

namespace {

std::string Text(const ProcessResult& r) { return std::string(r.out.begin(), r.out.end()); }

std::vector<std::string> ShippedPrograms() {
  std::vector<std::string> programs = {"kxfilter", "kxunprint", "kxcolortool"};
#ifdef KX_HAVE_CUPS_FILTER
  programs.push_back("rastertokestrin");
#endif
  return programs;
}

TEST(ProgramInfoTest, VersionAndHelpAsTheOnlyArgument) {
  for (const std::string& name : ShippedPrograms()) {
    SCOPED_TRACE(name);
    ProcessResult version = RunProcess(BuiltProgram(name), {"--version"}, "");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(Text(version), name + " " + KX_VERSION + "\n");
    EXPECT_EQ(version.err, "");

    ProcessResult help = RunProcess(BuiltProgram(name), {"--help"}, "");
    EXPECT_EQ(help.status, 0);
    const std::string text = Text(help);
    EXPECT_TRUE(text.rfind("usage: " + name, 0) == 0 || text.rfind("Usage: " + name, 0) == 0)
        << text;
    EXPECT_NE(text.find(name + " " + KX_VERSION), std::string::npos) << text;
    EXPECT_EQ(help.err, "");
  }
}

// Beside any other argument, "--version" and "--help" are the input file's
// name, as every argument that is not an option is.
TEST(ProgramInfoTest, KxfilterKeepsItsCommandLineOtherwise) {
  const std::string paper = std::string(KX_SOURCE_DIR) + "/samples/paperinf";
  const std::string rc = std::string(KX_SOURCE_DIR) + "/samples/kestrin.rc";
  ProcessResult asInput =
      RunProcess(BuiltProgram("kxfilter"), {"-pi", paper, "-rc", rc, "--version"}, "");
  EXPECT_EQ(asInput.status, 1);
  EXPECT_EQ(asInput.err, "Error: --version :cannot open file !!\n");
  EXPECT_TRUE(asInput.out.empty());

  ProcessResult withOther = RunProcess(BuiltProgram("kxfilter"), {"--help", "page.ppm"}, "");
  EXPECT_EQ(withOther.status, 1);
  EXPECT_EQ(withOther.err, "Error: --help :cannot open file !!\n");
  EXPECT_TRUE(withOther.out.empty());
}

}  // namespace
