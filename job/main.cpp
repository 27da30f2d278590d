// kxfilter: reads the settings, then prints the job's pages.
#include <cerrno>
#include <cstdio>

#include "base/errors.h"
#include "job/command_line.h"
#include "job/job_loop.h"
#include "job/standard_streams.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  // Before anything is opened: no file of the job may become standard output.
  if (!SecureStandardDescriptors()) return ReportOutputFailure(errno);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  FilterOptions options{};
  if (int rc = ParseCommandLine(argc, argv, &options); rc != 0) return rc;
  if (int rc = ReadSettings(&options); rc != 0) return rc;
  return PrintJob(&options);
}
