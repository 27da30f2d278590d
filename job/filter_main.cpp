#include "job/filter_main.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "job/command_line.h"
#include "job/standard_streams.h"
#include "job/termination.h"
#include "settings/settings.h"

namespace {

// Writes every byte to standard output, retrying when a signal interrupts
// the write, so that a termination request never tears a command apart.
// EPIPE comes back as an error because SIGPIPE is ignored.
int WriteStdout(void*, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return errno;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// Standard output was closed when the process started (descriptor 1 holds
// /dev/null only to keep other files off it): nothing can reach it.
int ClosedStdout(void*, const uint8_t*, size_t) { return EBADF; }

}  // namespace

JobCallbacks StandardCallbacks(const StandardStreams& streams) {
  JobCallbacks callbacks{};
  callbacks.output = streams.stdoutClosedAtStart ? OutputSink{ClosedStdout, nullptr, nullptr, true}
                                                 : OutputSink{WriteStdout, nullptr, nullptr, false};
  callbacks.cancel = CancelCheck{SigtermCancelCheck, nullptr};
  callbacks.sheetGuard = SigtermSheetGuard;
  return callbacks;
}

int RunFilter(int argc, char** argv, const JobCallbacks& callbacks) {
  FilterJob job(callbacks);
  FilterOptions* options = job.options();
  if (int rc = ParseCommandLine(argc, argv, options, job.messages()); rc != 0) {
    if (options->input != nullptr && options->input != stdin) std::fclose(options->input);
    return rc;
  }
  // The input file named on the command line is the run's to close.
  struct InputCloser {
    FilterOptions* options;
    ~InputCloser() {
      if (options->input != nullptr && options->input != stdin) std::fclose(options->input);
    }
  } closer{options};
  if (int rc = ReadSettings(options); rc != 0) return rc;
  return job.PrintPpm(options->input);
}

int FilterMain(int argc, char** argv, const StandardStreams& streams) {
  return RunFilter(argc, argv, StandardCallbacks(streams));
}
