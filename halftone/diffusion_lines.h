#pragma once
// What the diffusion converters' line makers share (internal to halftone/):
// the call record, the per-call views of the noise table and the error
// rows, and the line makers: KernelLine (any kernel, called once per dot),
// OneInkLine (black-only, kernel arithmetic inlined; diffusion_lines.cpp)
// and FourInkLine (colour, four inks per SSE4.1 register;
// four_ink_line_sse41.cpp).
#include <cstddef>
#include <cstdint>

#include "halftone/diffusion_dot.h"
#include "halftone/halftone_state.h"
#include "halftone/line_span.h"
#include "halftone/pixel_cache.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace converters {

using diffusion::kEntriesPerDot;

// The ink of each channel record (the records run black, cyan, magenta,
// yellow): it names the channel's error buffer and its plane in a line,
// both in the order cyan, magenta, yellow, black.
constexpr int kInkOfChannel[4] = {INK_BLACK, INK_CYAN, INK_MAGENTA, INK_YELLOW};

// The noise table as the four-ink lines read it, made once per call: the
// entries from any start index onward without a wrap (three entries are
// repeated at the end), a quarter of each entry (the floor's shake), the
// clamped threshold offset each entry gives, and for every start index which
// of the four entries from it open the noise gate.
struct NoiseLanes {
  static constexpr uint32_t kEntries = 1024 + 3;
  int16_t quarter[kEntries];
  int16_t drawn[kEntries];      // narrow kernels
  int16_t drawnWide[kEntries];  // wide kernels
  uint8_t gates[1024];          // bit c: entry (i + c) mod 1024 is 80 or more

  explicit NoiseLanes(const int16_t* noise) {
    using namespace diffusion;
    for (uint32_t i = 0; i < kEntries; ++i) {
      const int n = noise[i & kNoiseMask];
      quarter[i] = static_cast<int16_t>(n / 4);
      drawn[i] = static_cast<int16_t>(DrawnOffset<kOffsetCap>(n));
      drawnWide[i] = static_cast<int16_t>(DrawnOffset<kWideOffsetCap>(n));
    }
    for (uint32_t i = 0; i < 1024; ++i) {
      uint32_t g = 0;
      for (uint32_t c = 0; c < 4; ++c) g |= (GateOpens(noise[(i + c) & kNoiseMask]) ? 1u : 0u) << c;
      gates[i] = static_cast<uint8_t>(g);
    }
  }
};

// The error rows of the four inks as the colour lines of one call hold them:
// for each of the three row slots, the entries of the four inks at a dot side
// by side (channel order), from two dots before the call's span to two dots
// after it. A dot then reads two groups of four entries and writes one,
// where the error buffers would give twelve entries in four places. The copy
// is taken from the error buffers when the call starts, and the slots its
// lines wrote go back to the buffers when it ends.
struct FourInkRows {
  static constexpr uint32_t kGuardDots = 2;
  int16_t* slot[3];       // dot d of the span (d from -2) at slot[s] + 4 * (d + 2)
  uint32_t written = 0;   // bit s: a line of this call wrote slot s
  // The ink values of the pixels of the line being made (pixel p of the
  // span at pixels + 8 * p) and their error floors (at + 4), in channel
  // order. A line converts its pixels before it makes its dots, so that the
  // dots run without waiting on the pixel cache.
  int16_t* pixels;
  // Whether `pixels` holds the values the row conversion gave the call's
  // last line (so a line given the very same values need not make them).
  bool pixelsFromRowInks = false;
};

// The copies between the error buffers and a call's three row slots. Take
// copies `dots` dots of all three slots from the four inks' buffers (from[c]
// at the first dot, channel order); Give copies `dots` dots of the slots in
// the mask `slots` (bit s: slot s) back. Entry 3 d + s of a buffer is entry
// 4 d + c of slot s. The plain forms (diffusion.cpp) and the SSE4.1 forms
// (four_ink_line_sse41.cpp; for the four-ink lines, which need SSE4.1
// anyway) write the same entries and nothing else.
void TakeInkRowsPlain(const int16_t* const from[4], uint32_t dots, int16_t* const slot[3]);
void GiveInkRowsPlain(int16_t* const to[4], uint32_t dots, const int16_t* const slot[3],
                      uint32_t slots);
void TakeInkRowsSse41(const int16_t* const from[4], uint32_t dots, int16_t* const slot[3]);
void GiveInkRowsSse41(int16_t* const to[4], uint32_t dots, const int16_t* const slot[3],
                      uint32_t slots);

// What the lines of one converter call share.
struct DiffusionCall {
  const PageSetup* page;
  HalftoneContext* ht;
  ColorContext* color;
  HalftoneState* state;
  Span span;
  uint32_t dotsPerByte;
  uint32_t bitsPerDot;
  uint32_t repeat;
  bool blackOnly;
  PixelCache cache;
  uint32_t indicator = 0;
  const NoiseLanes* noiseLanes = nullptr;  // for the four-ink lines
  FourInkRows* rows = nullptr;             // for the four-ink lines
};
// Writes the four output bytes (in channel order) to the planes of the line
// at byte `pos`; the first bytes holding a dot set the ink indicator.
inline void StoreBytes(DiffusionCall* call, uint8_t* line, uint32_t pos, const uint32_t* bytes) {
  const uint32_t stride = call->ht->planeStride;
  uint32_t any = 0;
  for (int c = 0; c < 4; ++c) {
    line[kInkOfChannel[c] * stride + pos] = static_cast<uint8_t>(bytes[c]);
    any |= bytes[c];
  }
  if (call->indicator == 0) call->indicator = any;
}

// Where a line starts: the first pixel, output byte and fill count, in the
// direction of travel.
struct LineStart {
  const uint8_t* px;
  std::ptrdiff_t pixelStep;
  uint32_t pos;
  uint32_t k;
};

inline LineStart StartLine(const DiffusionCall* call, const uint8_t* row, bool leftToRight) {
  const uint32_t dpb = call->dotsPerByte;
  if (leftToRight) return {row, 3, call->span.firstDot / dpb, call->span.firstDot % dpb};
  const uint32_t lastDot = call->span.firstDot + call->span.dots - 1;
  return {row + 3 * (call->span.pixels - 1), -3, lastDot / dpb, (dpb - 1) - lastDot % dpb};
}

// A partial last byte: its dots move into place, toward the high end on a
// left-to-right line and toward the low end on a right-to-left line.
inline uint32_t AlignPartialByte(uint32_t outByte, uint32_t shift, bool leftToRight) {
  return static_cast<uint8_t>(leftToRight ? outByte << shift : outByte >> shift);
}
// After a line every cursor stands one dot past its end. The rows turn (the
// before-previous row becomes the current one, to be overwritten) and the
// cursors step back one dot, onto the dot where the next line begins.
void RotateRowCursors(HalftoneState* s, bool leftToRight);

using LineFn = void (*)(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                        KernelFn kernel);
// Makes one output line from the pixels of `row` (the first converted
// pixel), left to right or right to left, calling the kernel once per dot,
// and turns the error rows. This serves any kernel.
void KernelLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                KernelFn kernel);

// The colour lines need SSE4.1, checked once at run time.
bool FourInkLinesAvailable();
// The build a call's lines run is the one its context's colourLineCode
// names (HalftoneContext).

// The colour line (four inks) of one of the six kernels of this stage;
// instantiated in four_ink_line_sse41.cpp for the six kernels.
template <int kBitsPerDot, bool kForward, int kCap>
void FourInkLine(DiffusionCall* call, const uint8_t* row, uint8_t* line, bool leftToRight,
                 KernelFn kernel);
extern template void FourInkLine<1, true, diffusion::kOffsetCap>(DiffusionCall*, const uint8_t*,
                                                                  uint8_t*, bool, KernelFn);
extern template void FourInkLine<1, false, diffusion::kOffsetCap>(DiffusionCall*, const uint8_t*,
                                                                   uint8_t*, bool, KernelFn);
extern template void FourInkLine<2, true, diffusion::kOffsetCap>(DiffusionCall*, const uint8_t*,
                                                                  uint8_t*, bool, KernelFn);
extern template void FourInkLine<2, false, diffusion::kOffsetCap>(DiffusionCall*, const uint8_t*,
                                                                   uint8_t*, bool, KernelFn);
extern template void FourInkLine<2, true, diffusion::kWideOffsetCap>(DiffusionCall*,
                                                                      const uint8_t*, uint8_t*,
                                                                      bool, KernelFn);
extern template void FourInkLine<2, false, diffusion::kWideOffsetCap>(DiffusionCall*,
                                                                       const uint8_t*, uint8_t*,
                                                                       bool, KernelFn);

// The kernels whose lines run fused, with their fused line makers for
// black-only (one ink) and colour (four inks) printing.
struct FusedKernel {
  KernelFn kernel;
  bool forward;
  LineFn oneInk;
  LineFn fourInks;
};
// The fused row of an installed kernel in its direction; null for a kernel
// this stage does not know (its lines call it through its pointer).
const FusedKernel* FindFused(KernelFn kernel, bool leftToRight);

}  // namespace converters
