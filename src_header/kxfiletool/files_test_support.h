#pragma once
// Test fixture for the settings readers: owns the rc information the test
// reads into (or uses the record the derived fixture names), puts it to its
// defaults before each test, and writes settings files to the
// temporary directory under names unique to the running test and process,
// removing them afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "src_header/kxfiletool/kxfiletool.h"

class RcInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { InitRcInfo(info_, nullptr); }
  void TearDown() override {
    for (const std::string& path : files_) std::remove(path.c_str());
  }

  RcInfo* info() { return info_; }
  const char* Keyword(const char* key) { return LookupOptionKeyword(key, info_); }
  // Makes info() the record `record`, one the code under test reads into
  // (the options' rcInfo); called from the derived fixture's constructor.
  void UseRcInfo(RcInfo* record) { info_ = record; }

  std::string WriteFile(const std::string& name, const std::string& text) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = "kx_" + std::to_string(getpid()) + "_" + test->test_suite_name() + "_" +
                         test->name() + "_" + name;
    for (char& c : unique) {
      if (c == '/') c = '_';  // parameterised test names hold slashes
    }
    const std::string path = ::testing::TempDir() + unique;
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    if (file != nullptr) {
      EXPECT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
      std::fclose(file);
    }
    files_.push_back(path);
    return path;
  }

 private:
  RcInfo own_{};
  RcInfo* info_ = &own_;
  std::vector<std::string> files_;
};
