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
  const PageSetup* page = ctx;
  SendPrintModeCommand(page, static_cast<CommandContext*>(ctx));
  StartPageHalftone(page, static_cast<HalftoneContext*>(ctx), band);
}

StageStatus SendBandChunks(PrintContext* ctx, const BandBuffer* band) {
  // Each stage sees the page setup and its own record.
  const PageSetup* page = ctx;
  HalftoneContext* ht = ctx;
  ColorContext* color = ctx;
  CommandContext* out = ctx;
  const int chunk = ChunkRows(page);
  const bool last = IsLastBand(page);
  const int rows = last ? page->lastBandHeight : band->rows;
  const bool bandHasInk = (page->inkFlags & 1) != 0 && ht->lineConverter != nullptr;
  const int firstPixel = page->inkStart;
  const int pixels = page->inkEnd - page->inkStart;
  // The rows' ink values are made ahead on the other core (with two
  // threads); the helper is stopped whenever the band ends.
  struct AheadGuard {
    ~AheadGuard() { converters::StopRowInksAhead(); }
  } aheadGuard;
  if (bandHasInk) {
    converters::StartRowInksAhead(ht, band, rows, page->reversePrinting != 0, firstPixel, pixels);
  }
  ClearDotLines(ht);
  for (int done = 0; done < rows;) {
    const int n = std::min(chunk, rows - done);
    // In reverse printing the band is worked from its last row up.
    const int first = page->reversePrinting != 0 ? std::max(rows - done - 1, 0) : done;
    // Colour and halftone: the line converter turns the chunk's rows into
    // dot lines, converting every new pixel value on the way.
    const uint32_t ink =
        bandHasInk ? ht->lineConverter(page, ht, color, first, band, n, firstPixel, pixels) : 0;
    // Band output: the dot lines into passes, and the passes they complete.
    SendRasterBand(page, out, ht->halftoneWork, n, band, ink);
    RecordChunkInk(page, ht, ink);
    done += n;
    // Between chunks the stream is whole: a termination request stops the
    // band here and the job loop ends the job.
    if (TerminationRequested()) return StageStatus::kTerminated;
  }
  if (last) EndPageOutput(page, out, band);
  ctx->inkFlags = 0;
  return StageStatus::kDone;
}

StageStatus SendRasterBandData(PrintContext* ctx, const BandBuffer* band) {
  if (ctx->bandIndex == 0) {
    // Page start: the page's halftoning is decided once, the pass state and
    // the page's ink start afresh.
    DecidePageHalftone(ctx);
    StartPageOutput(ctx, static_cast<CommandContext*>(ctx));
    StartPageInk(ctx);
  }
  HalftoneContext* ht = ctx;
  if ((ctx->inkFlags & 1) != 0) ClearDotLines(ht);
  SetupBandHalftone(ctx, band);
  PrepareColorTables(ctx, static_cast<ColorContext*>(ctx));
  converters::PrepareRowInks(ctx, ht, ctx, static_cast<uint32_t>(band->width));
  return SendBandChunks(ctx, band);
}

StageStatus SendJpegBand(PrintContext* ctx, const BandBuffer* band) {
  const StageStatus status = SendJpegBandData(ctx, ctx, ctx, band);
  if (status == StageStatus::kDone) ctx->inkFlags = 0;
  return status;
}
