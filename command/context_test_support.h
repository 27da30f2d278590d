#pragma once
// Test fixture: a PrintContext for one print mode with the memory the band
// path uses (grey memory regions, pass storage, error lines, halftone
// state), allocated here the way the job's start allocates it.
#include <cstdint>
#include <memory>
#include <vector>

#include "command/raster_format.h"
#include "halftone/halftone_state.h"
#include "base/job_state.h"
#include "page/print_context.h"
#include "page/print_mode.h"

class TestContext {
 public:
  // A context for `printMode` and `rasterLayout` with a band of `width`
  // pixels and `rows` rows, one band per page, 600 dpi unless the mode's
  // class says otherwise.
  TestContext(uint16_t printMode, uint8_t rasterLayout, int32_t width, int32_t rows)
      : ctx_(AllocPrintContext()), grey_(kGrayMemoryBytes, 0xEE) {
    PrintContext* c = ctx_.get();
    c->printMode = printMode;
    c->rasterLayout = rasterLayout;
    const PrintModeCode resClass = ModeClass(printMode);
    c->resolutionDpi = resClass == MODE_CLASS_150 ? 150 : resClass == MODE_CLASS_300 ? 300 : 600;
    c->compressionMethod = 2;
    c->colorMode = (printMode & MODE_MONO) != 0 ? 1 : 2;
    c->twoBitLowRes = 1;
    c->halftoneMethod = 2;
    c->feedCode = 7;
    c->recordBuffer = grey_.data() + kRecordBufferOffset;
    c->scratchBuffer = grey_.data() + kScratchBufferOffset;
    c->halftoneWork = grey_.data() + kHalftoneWorkOffset;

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

    // Error lines of 3 x (dots + 24) entries, as the job sizes them.
    uint32_t dots = static_cast<uint32_t>(width) * 4;
    c->errorLineEntries = 3 * (dots + 24);
    for (int i = 0; i < 4; ++i) {
      errorLines_[i].assign(c->errorLineEntries + kGuard, 0);
      c->errorLine[i] = errorLines_[i].data();
    }
    state_ = std::make_unique<HalftoneState>();
    c->halftoneState = state_.get();

    // Colour tables and curves, as the job work memory holds them.
    toneCurves_.assign(kToneCurveBytes, 0);
    c->toneCurves = toneCurves_.data();
    derivedCurves_.assign(kDerivedCurveBytes / 2, 0);
    c->derivedCurveArea = derivedCurves_.data();
    colorTables_.assign(kColorTableBufferBytes, 0);
    c->colorTableBuffer = colorTables_.data();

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

  PrintContext* ctx() { return ctx_.get(); }
  BandBuffer* band() { return &band_; }
  int16_t* errorLine(int i) { return errorLines_[i].data(); }
  // Entries past errorLineEntries that nothing may write.
  static constexpr uint32_t kGuard = 64;

 private:
  struct Free {
    void operator()(PrintContext* c) const { FreePrintContext(c); }
  };
  std::unique_ptr<PrintContext, Free> ctx_;
  std::vector<uint8_t> grey_;
  std::vector<uint8_t> storage_;
  std::vector<int16_t> errorLines_[4];
  std::unique_ptr<HalftoneState> state_;
  std::vector<uint8_t> toneCurves_;
  std::vector<uint16_t> derivedCurves_;
  std::vector<uint8_t> colorTables_;
  BandBuffer band_{};
  std::vector<uint8_t> rgb_;
};
