#include "job/termination.h"

#include <csignal>

#include "base/termination.h"
#include "command/commands.h"
#include "command/stdout_sink.h"
#include "job/driver.h"
#include "job/print_context.h"

namespace {

extern "C" void OnSigterm(int) { RecordTerminationRequest(); }

}  // namespace

void InstallSigtermHandler() {
  struct sigaction sa{};
  sa.sa_handler = OnSigterm;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a read that waits for page data returns, so the job
  // ends promptly even when the spooler stops sending.
  sa.sa_flags = 0;
  sigaction(SIGTERM, &sa, nullptr);
  ArmTermination();
}

void IgnoreSigterm() {
  DisarmTermination();
  std::signal(SIGTERM, SIG_IGN);
}

void EndTerminatedJob(PrintContext* ctx, bool sheetEnded) {
  DisarmTermination();
  // The form feed ends the sheet, unless its page end already went out
  // (the request came after the last band); from here SIGTERM is ignored.
  if (sheetEnded) {
    std::signal(SIGTERM, SIG_IGN);
  } else {
    (void)gDriverOps.pfnAbortJob();
  }
  // Then the job end of every job, so the printer is ready for the next:
  // in hold mode the held tail of the last sheet goes out first.
  EndJobCommands(ctx);
  (void)gDriverOps.pfnEndJob();
  ctx->outputFlags = 0;
  StdoutFlush();
}
