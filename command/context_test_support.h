#pragma once
// Test fixture: a context for one print mode with the memory the band
// output uses (grey memory regions and pass storage), allocated here the
// way the job's start allocates it. BasicTestContext sets the page setup
// and the command stream's record of any context composed of them (the
// job's tests use it for the whole PrintContext); TestContext is the
// command stream's own, with the dot lines a chunk hands to band output.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/job_state.h"
#include "command/command_context.h"
#include "command/raster_format.h"
#include "page/page_context.h"
#include "page/print_mode.h"

// The page setup and the command stream's record, with the dot lines that
// the halftone stage would hand to band output.
struct CommandTestContext : PageSetup, CommandContext {
  uint8_t* dotLines;
};

template <class Ctx, class Free = std::default_delete<Ctx>>
class BasicTestContext {
 public:
  // A context for `printMode` and `rasterLayout` with a band of `width`
  // pixels and `rows` rows, one band per page, 600 dpi unless the mode's
  // class says otherwise.
  BasicTestContext(uint16_t printMode, uint8_t rasterLayout, int32_t width, int32_t rows)
      : ctx_(new Ctx{}), grey_(kGrayMemoryBytes, 0xEE) {
    Ctx* c = ctx_.get();
    c->printMode = printMode;
    c->rasterLayout = rasterLayout;
    c->resolutionDpi = RasterDpiOf(printMode);
    c->compressionMethod = 2;
    c->colorMode = (printMode & MODE_MONO) != 0 ? 1 : 2;
    c->twoBitLowRes = 1;
    c->halftoneMethod = 2;
    c->feedCode = 7;
    c->recordBuffer = grey_.data() + kRecordBufferOffset;
    c->scratchBuffer = grey_.data() + kScratchBufferOffset;

    // Pass storage as the job allocates it for the mode.
    c->passStorageBytes =
        PrintModeFactsOf(printMode).widePlanes ? kPassStorageLarge : kPassStorageSmall;
    const uint16_t passes = LookupRasterFormat(c);
    storage_.resize(static_cast<size_t>(passes) * c->passStorageBytes);
    for (uint16_t i = 0; i < passes; ++i) {
      PassBuffer& pb = c->passBuffers[i];
      pb.start = storage_.data() + static_cast<size_t>(i) * c->passStorageBytes;
      pb.write = pb.start;
      pb.end = pb.start + c->passStorageBytes;
    }

    band_.width = width;
    band_.rows = rows;
    band_.pixelCount = width * rows;
    rgb_.assign(static_cast<size_t>(width) * rows * 3, 0xFF);
    band_.data = rgb_.data();
    band_.cursor = rgb_.data();
    band_.stride = width * 3;
    band_.format = BAND_FORMAT_RGB;
    c->bandCount = 1;
    c->bandIndex = 0;
    c->bandHeight = static_cast<uint16_t>(rows);
    c->lastBandHeight = static_cast<uint16_t>(rows);
  }

  Ctx* ctx() { return ctx_.get(); }
  BandBuffer* band() { return &band_; }
  // The halftoned lines of a chunk, where the job's grey memory holds them.
  uint8_t* dotLines() { return grey_.data() + kHalftoneWorkOffset; }

 private:
  std::unique_ptr<Ctx, Free> ctx_;
  std::vector<uint8_t> grey_;
  std::vector<uint8_t> storage_;
  BandBuffer band_{};
  std::vector<uint8_t> rgb_;
};

class TestContext : public BasicTestContext<CommandTestContext> {
 public:
  TestContext(uint16_t printMode, uint8_t rasterLayout, int32_t width, int32_t rows)
      : BasicTestContext(printMode, rasterLayout, width, rows) {
    ctx()->dotLines = dotLines();
  }
};
