// kxfilter: reads the settings, then prints the job's pages.
#include <cerrno>
#include <cstdio>

#include "base/errors.h"
#include "base/program_info.h"
#include "job/filter_main.h"
#include "job/standard_streams.h"

namespace {

constexpr const char* kUsage =
    "usage: kxfilter -pi PAPERINF -rc RCFILE [INPUT]\n"
    "Prints the PPM pages of INPUT (or standard input) with the settings of RCFILE\n"
    "and the raster sizes of PAPERINF; the command stream goes to standard output.\n";

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: no file of the job may become standard output.
  StandardStreams streams;
  if (!SecureStandardDescriptors(&streams)) return ReportOutputFailure(nullptr, errno);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  // Only as the sole argument: with -pi and -rc any other argument is the
  // input file, whatever its name.
  if (AnswerProgramInfo(argc, argv, "kxfilter", kUsage)) return 0;
  return FilterMain(argc, argv, streams);
}
