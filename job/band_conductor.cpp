#include "job/band_conductor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/job_state.h"
#include "base/threads.h"
#include "base/work_ahead.h"
#include "base/termination.h"
#include "color/color.h"
#include "command/band_output.h"
#include "command/commands.h"
#include "halftone/halftone_setup.h"
#include "halftone/row_inks.h"
#include "jpeg/jpeg_band.h"
#include "page/page_setup.h"
#include "job/print_context.h"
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

namespace {

// The chunks of a band, halftoned on a helper (with two threads) while this
// thread encodes and sends the chunk before: the halftoning of a chunk
// continues the error rows and noise the chunk before left, so the helper
// makes the chunks one after another (a serial sequence) into two sets of
// dot lines, and only this thread writes output. Chunk c is made in set
// c % 2; its set goes back to the helper when chunk c + 1 is taken.
struct ChunkPipe {
  const PageSetup* page;
  HalftoneContext* ht;
  ColorContext* color;
  const BandBuffer* band;
  int rows, chunk, firstPixel, pixels;
  bool reverse;
  uint8_t* dotLines[2];
  uint32_t ink[2];  // the converter's result for the chunk in each set

  int RowsOf(int c) const { return std::min(chunk, rows - c * chunk); }
  // In reverse printing the band is worked from its last row up.
  int FirstOf(int c) const { return reverse ? std::max(rows - c * chunk - 1, 0) : c * chunk; }
  static void Make(void* data, int c, int set) {
    auto* p = static_cast<ChunkPipe*>(data);
    p->ht->halftoneWork = p->dotLines[set];
    p->ink[set] = p->ht->lineConverter(p->page, p->ht, p->color, p->FirstOf(c), p->band, p->RowsOf(c),
                                       p->firstPixel, p->pixels);
  }
};

// The second set of dot lines, cleared as ClearDotLines clears the first;
// null when memory is short (the band is then halftoned here).
uint8_t* SecondDotLines(HalftoneContext* ht) {
  if (ht->halftoneWorkAhead == nullptr) {
    ht->halftoneWorkAhead = static_cast<uint8_t*>(std::malloc(kHalftoneWorkBytes));
    if (ht->halftoneWorkAhead == nullptr) return nullptr;
  }
  std::memset(ht->halftoneWorkAhead, 0, kHalftoneWorkBytes);
  return ht->halftoneWorkAhead;
}

}  // namespace

StageStatus SendBandChunks(PrintContext* ctx, const BandBuffer* band) {
  if (ctx->chunkAhead == nullptr && FilterThreads() > 1) ctx->chunkAhead = new (std::nothrow) WorkAhead;
  // Without a helper (one thread, or memory short) every chunk is made here.
  WorkAhead* chunkPipe = ctx->chunkAhead;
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
  // threads); the helpers are stopped whenever the band ends, and the dot
  // lines are the first set again.
  uint8_t* const firstDotLines = ht->halftoneWork;
  struct HelperGuard {
    HalftoneContext* ht;
    uint8_t* dotLines;
    WorkAhead* chunkPipe;
    ~HelperGuard() {
      if (chunkPipe != nullptr) chunkPipe->Stop();
      converters::StopRowInksAhead(ht);
      ht->halftoneWork = dotLines;
    }
  } helperGuard{ht, firstDotLines, chunkPipe};
  if (bandHasInk) {
    converters::StartRowInksAhead(ht, band, rows, page->reversePrinting != 0, firstPixel, pixels);
  }
  ClearDotLines(ht);
  const int chunks = rows > 0 ? (rows + chunk - 1) / chunk : 0;
  ChunkPipe pipe{page, ht, color, band, rows, chunk, firstPixel, pixels, page->reversePrinting != 0,
                 {firstDotLines, nullptr}, {0, 0}};
  if (bandHasInk && chunks > 1 && chunkPipe != nullptr) {
    pipe.dotLines[1] = SecondDotLines(ht);
    if (pipe.dotLines[1] != nullptr) chunkPipe->Start(chunks, 2, ChunkPipe::Make, &pipe, true);
  }
  for (int c = 0; c < chunks; ++c) {
    const int n = pipe.RowsOf(c);
    // Colour and halftone: the line converter turns the chunk's rows into
    // dot lines, converting every new pixel value on the way, here or
    // ahead on the helper.
    int set = chunkPipe != nullptr ? chunkPipe->Take() : -1;
    if (set < 0) {
      set = 0;
      pipe.ink[0] = bandHasInk ? ht->lineConverter(page, ht, color, pipe.FirstOf(c), band, n, firstPixel, pixels)
                               : 0;
    }
    // Band output: the dot lines into passes, and the passes they complete.
    SendRasterBand(page, out, pipe.dotLines[set], n, band, pipe.ink[set]);
    RecordChunkInk(page, ht, pipe.ink[set], pipe.dotLines[set]);
    // Between chunks the stream is whole: a termination request stops the
    // band here and the job loop ends the job.
    if (StopRequested(out)) return StageStatus::kTerminated;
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
