// Replays every committed fuzz input (the seed corpora and every input that
// ever failed) through its harness in the normal build, so a fixed fault
// stays fixed. Under the sanitizer build this is the same check the fuzzer
// makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harnesses.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzReplay : public testing::TestWithParam<FuzzHarness> {};

TEST_P(FuzzReplay, EveryCommittedInputRunsCleanly) {
  const FuzzHarness& harness = GetParam();
  const fs::path root = fs::path(KX_SOURCE_DIR) / "fuzz";
  const std::vector<fs::path> corpus = FilesIn(root / "corpus" / harness.name);
  EXPECT_FALSE(corpus.empty()) << "no seed corpus for " << harness.name;
  std::vector<fs::path> inputs = corpus;
  for (const fs::path& p : FilesIn(root / "regressions" / harness.name)) inputs.push_back(p);
  for (const fs::path& path : inputs) {
    SCOPED_TRACE(path.string());
    const std::vector<uint8_t> bytes = Bytes(path);
    // The readers report refused settings on standard error; keep the test
    // output clean.
    testing::internal::CaptureStderr();
    const int result = harness.run(bytes.data(), bytes.size());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay, testing::ValuesIn(kFuzzHarnesses),
                         [](const testing::TestParamInfo<FuzzHarness>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
