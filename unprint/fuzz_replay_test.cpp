// Replays the inputs kept in unprint/fuzz/regressions (inputs that once
// crashed or hung the decoder, and hand-made hostile streams) through every
// command of kxunprint.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "unprint/render.h"
#include "unprint/report.h"

namespace unprint {
namespace {

// KX_SOURCE_DIR is a string macro that the build has to define.
std::string RegressionDir() { return std::string(KX_SOURCE_DIR) + "/unprint/fuzz/regressions"; }

// Returns an empty list when the directory cannot be opened. Names that start with a dot are
// skipped, which also drops "." and "..".
std::vector<std::string> RegressionFiles() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(RegressionDir().c_str())) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(dir);
  }
  // readdir gives no fixed order; sorting keeps the order of the test cases the same from run to
  // run.
  std::sort(names.begin(), names.end());
  return names;
}

// An unreadable file gives an empty vector, so the test would then run on a stream of zero bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, DecodesWithoutFault) {
  const std::vector<uint8_t> bytes = ReadFile(RegressionDir() + "/" + GetParam());
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  const int listed = ListStream(bytes.data(), bytes.size(), sink, true);
  const int checked = CheckStream(bytes.data(), bytes.size(), sink);
  // Both calls read the same bytes, so they must agree on the result.
  EXPECT_EQ(listed, checked);
  RenderOptions options;
  // Together these two turn on the ink planes; outDir stays empty, so the drawing code runs
  // without creating files.
  options.keepPixels = true;
  options.inkImages = true;
  RenderSummary summary;
  (void)RenderStream(bytes.data(), bytes.size(), options, sink, &summary);
  std::fclose(sink);
}

INSTANTIATE_TEST_SUITE_P(Regressions, FuzzReplay, ::testing::ValuesIn(RegressionFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           // GoogleTest accepts letters, digits and underscores here: "a-b.bin"
                           // becomes "a_b_bin". Two files that map to the same name would clash,
                           // since test names must be unique.
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace unprint
