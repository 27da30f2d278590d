#include "job/print_context.h"

#include <new>

#include "base/job_state.h"
#include "base/work_ahead.h"
#include "jpeg/jpeg_band.h"
#include "page/page_setup.h"

void SetupPrintContext(JobState* job) {
  PrintContext* ctx = job->context;
  FillPageSetup(job, ctx);
  ctx->colorGrid = nullptr;
}

void SetupHoldMode(PrintContext* ctx) {
  ctx->outputFlags = HoldModeFlags(ctx);
  ctx->holdLimit = 0;
}

PrintContext* AllocPrintContext() { return new (std::nothrow) PrintContext{}; }

void FreePrintContext(PrintContext* ctx) {
  if (ctx == nullptr) return;
  delete ctx->chunkAhead;  // stops and joins its helper
  converters::ReleaseRowInksAhead(ctx);  // before the rows it reads go
  FreeHalftoneWork(ctx);
  ReleaseJpegPage(ctx);  // a JPEG page the job left unfinished
  delete ctx;
}
