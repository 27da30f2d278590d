/*
 * Runs three steps on one shared FilterOptions; the first nonzero result ends the run and is
 * returned.
 */
#include "job/filter_main.h"

#include "job/command_line.h"
#include "job/job_loop.h"
#include "settings/settings.h"

int FilterMain(int argc, char** argv) {
  FilterOptions options{};
  if (int rc = ParseCommandLine(argc, argv, &options); rc != 0) return rc;
  if (int rc = ReadSettings(&options); rc != 0) return rc;
  return PrintJob(&options);
}
