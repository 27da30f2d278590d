#include "job/termination.h"

#include <csignal>

#include "base/termination.h"
#include "command/commands.h"
#include "command/output_writer.h"
#include "job/job_resources.h"
#include "job/print_context.h"

namespace {

extern "C" void OnSigterm(int) { RecordSigtermRequest(); }

}  // namespace

void GuardSheet(JobResources* res, bool printing) {
  if (printing) {
    // The caller's guard first, so that a request cannot slip in between.
    if (res->sheetGuard != nullptr) res->sheetGuard(res->sheetGuardContext, true);
    ArmTermination(res->termination);
  } else {
    DisarmTermination(res->termination);
    if (res->sheetGuard != nullptr) res->sheetGuard(res->sheetGuardContext, false);
  }
}

void EndTerminatedJob(JobState* job, bool sheetEnded) {
  JobResources* res = job->resources;
  PrintContext* ctx = job->context;
  GuardSheet(res, false);
  // The form feed ends the sheet, unless its page end already went out
  // (the request came after the last band).
  if (!sheetEnded) (void)res->ops.pfnAbortJob(job);
  // Then the job end of every job, so the printer is ready for the next:
  // in hold mode the held tail of the last sheet goes out first.
  EndJobCommands(ctx);
  (void)res->ops.pfnEndJob(job);
  ctx->outputFlags = 0;
  SinkFlush(ctx->output);
}

void SigtermSheetGuard(void*, bool printing) {
  if (!printing) {
    std::signal(SIGTERM, SIG_IGN);
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSigterm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGTERM, &sa, nullptr);
}

bool SigtermCancelCheck(void*) { return SigtermRequested(); }
