// kxfilter: reads the settings, then prints the job's pages.
#include <cstdio>

#include "job/command_line.h"
#include "job/job_loop.h"
#include "settings/settings.h"

int main(int argc, char** argv) {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  FilterOptions options{};
  if (int rc = ParseCommandLine(argc, argv, &options); rc != 0) return rc;
  if (int rc = ReadSettings(&options); rc != 0) return rc;
  return PrintJob(&options);
}
