#pragma once
// Test fixture of the band conductor: the job's PrintContext for one print
// mode with the memory the raster path uses (grey memory regions and pass
// storage as command's fixture sets them; error lines, halftone state and
// the colour work memory here), allocated the way the job's start does.
#include <cstdint>
#include <memory>
#include <vector>

#include "command/context_test_support.h"
#include "halftone/converter_test_support.h"
#include "job/print_context.h"

struct FreeTestPrintContext {
  void operator()(PrintContext* c) const { FreePrintContext(c); }
};

class JobTestContext : public BasicTestContext<PrintContext, FreeTestPrintContext> {
 public:
  JobTestContext(uint16_t printMode, uint8_t rasterLayout, int32_t width, int32_t rows)
      : BasicTestContext(printMode, rasterLayout, width, rows), halftone_(ctx(), width) {
    PrintContext* c = ctx();
    c->halftoneWork = dotLines();

    // Colour tables and curves, as the job work memory holds them.
    toneCurves_.assign(kToneCurveBytes, 0);
    c->toneCurves = toneCurves_.data();
    derivedCurves_.assign(kDerivedCurveBytes / 2, 0);
    c->derivedCurveArea = derivedCurves_.data();
    colorTables_.assign(kColorTableBufferBytes, 0);
    c->colorTableBuffer = colorTables_.data();
  }

  int16_t* errorLine(int i) { return halftone_.errorLine(i); }
  static constexpr uint32_t kGuard = halftone_test::HalftoneWorkMemory::kGuard;

 private:
  halftone_test::HalftoneWorkMemory halftone_;
  std::vector<uint8_t> toneCurves_;
  std::vector<uint16_t> derivedCurves_;
  std::vector<uint8_t> colorTables_;
};
