// kxfilter: reads the settings, then prints the job's pages.
#include <cerrno>
#include <cstdio>

#include "base/errors.h"
#include "job/filter_main.h"
#include "job/standard_streams.h"

int main(int argc, char** argv) {
  // Before anything is opened: no file of the job may become standard output.
  if (!SecureStandardDescriptors()) return ReportOutputFailure(errno);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  return FilterMain(argc, argv);
}
