#include "job/band_conductor.h"

#include <algorithm>

#include "base/job_state.h"
#include "base/termination.h"
#include "color/color.h"
#include "command/band_output.h"
#include "command/commands.h"
#include "halftone/halftone_setup.h"
#include "halftone/row_inks.h"
#include "jpeg/jpeg_band.h"
#include "page/page_setup.h"
#include "page/print_mode.h"

namespace {

// Rows per chunk: the mode's, or 1 when printing in reverse.
int ChunkRows(const PageSetup* page) {
  if (page->reversePrinting != 0) return 1;
  return PrintModeFactsOf(page->printMode).chunkRows;
}

bool IsLastBand(const PageSetup* page) { return page->bandIndex + 1 == page->bandCount; }

}  // namespace

void SetupBandHalftone(PrintContext* ctx, const BandBuffer* band) {
  SendPrintModeCommand(ctx, ctx);
  StartPageHalftone(ctx, ctx, band);
}

StageStatus SendBandChunks(PrintContext* ctx, const BandBuffer* band) {
  const int chunk = ChunkRows(ctx);
  const bool last = IsLastBand(ctx);
  const int rows = last ? ctx->lastBandHeight : band->rows;
  const bool bandHasInk = (ctx->inkFlags & 1) != 0 && ctx->lineConverter != nullptr;
  // The rows' ink values are made ahead on the other core (with two
  // threads); the helper is stopped whenever the band ends.
  struct AheadGuard {
    ~AheadGuard() { converters::StopRowInksAhead(); }
  } aheadGuard;
  if (bandHasInk) {
    converters::StartRowInksAhead(ctx, band, rows, ctx->reversePrinting != 0,
                                  ctx->inkStart, ctx->inkEnd - ctx->inkStart);
  }
  ClearDotLines(ctx);
  for (int done = 0; done < rows;) {
    const int n = std::min(chunk, rows - done);
    // In reverse printing the band is worked from its last row up.
    const int first = ctx->reversePrinting != 0 ? std::max(rows - done - 1, 0) : done;
    uint32_t ink = 0;
    if (bandHasInk) {
      ink = ctx->lineConverter(ctx, ctx, ctx, first, band, n, ctx->inkStart,
                               ctx->inkEnd - ctx->inkStart);
    }
    SendRasterBand(ctx, ctx, ctx->halftoneWork, n, band, ink);
    RecordChunkInk(ctx, ctx, ink);
    done += n;
    // Between chunks the stream is whole: a termination request stops the
    // band here and the job loop ends the job.
    if (TerminationRequested()) return StageStatus::kTerminated;
  }
  if (last) EndPageOutput(ctx, ctx, band);
  ctx->inkFlags = 0;
  return StageStatus::kDone;
}

StageStatus SendRasterBandData(PrintContext* ctx, const BandBuffer* band) {
  if (ctx->bandIndex == 0) {
    DecidePageHalftone(ctx);
    StartPageOutput(ctx, ctx);
    StartPageInk(ctx);
  }
  if ((ctx->inkFlags & 1) != 0) ClearDotLines(ctx);
  SetupBandHalftone(ctx, band);
  PrepareColorTables(ctx, ctx);
  converters::PrepareRowInks(ctx, ctx, ctx, static_cast<uint32_t>(band->width));
  return SendBandChunks(ctx, band);
}

StageStatus SendJpegBand(PrintContext* ctx, const BandBuffer* band) {
  const StageStatus status = SendJpegBandData(ctx, ctx, ctx, band);
  if (status == StageStatus::kDone) ctx->inkFlags = 0;
  return status;
}
