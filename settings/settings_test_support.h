#pragma once
// Test fixture: reads an rc file and a paper information file given as text
// through ReadSettings, keeping what was written to standard error. info()
// is the rc information of the options, the record ReadSettings fills.
#include <gtest/gtest.h>

#include <string>

#include "base/job_state.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/files_test_support.h"

// A paper file with the A4 line of the usual example.
inline const char* const kA4PaperInfo = "A4:A4 210 x 297 mm\t4760\t6814\n";

class SettingsTest : public RcInfoTest {
 protected:
  SettingsTest() { UseRcInfo(&options.rcInfo); }

  // The rc text gets a section header in front of it.
  int Load(const std::string& rcOptions, const std::string& paperInfo = kA4PaperInfo) {
    return LoadFiles(WriteFile("kestrin.rc", "[KESTRIN-J530]\n" + rcOptions),
                     WriteFile("paperinf", paperInfo));
  }
  // The options report to `sink` (null: standard error).
  int LoadFiles(const std::string& rcPath, const std::string& paperInfoPath,
                const MessageSink* sink = nullptr) {
    rcPath_ = rcPath;
    paperInfoPath_ = paperInfoPath;
    options = FilterOptions{};
    options.rcInfo.messages = sink;
    options.rcPath = rcPath_.c_str();
    options.paperInfoPath = paperInfoPath_.c_str();
    ::testing::internal::CaptureStderr();
    const int status = ReadSettings(&options);
    messages = ::testing::internal::GetCapturedStderr();
    return status;
  }
  // BuildDeviceSettings on what Load read.
  void Build() {
    job = JobState{};
    device = DeviceSettings{};
    job.device = &device;
    BuildDeviceSettings(&options, &job);
  }

  FilterOptions options{};
  JobState job{};
  DeviceSettings device{};
  std::string messages;

 private:
  std::string rcPath_;
  std::string paperInfoPath_;
};
