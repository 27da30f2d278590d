#pragma once
// The dot range of a converter call and the checks that keep every write in
// bounds: the dots must fit the plane lines, the lines halftoneWork, the
// rows and columns the band, and (for diffusion) the dots with their guard
// positions the error buffers. The halftone set-up and the job size all of
// these to fit; a call that does not fit is a fault of this program and
// stops the filter (FailInvariant) rather than write past a buffer or print
// the chunk white.
#include <cstdint>

struct BandBuffer;
struct ColorContext;
struct HalftoneContext;
struct PageSetup;

namespace converters {

constexpr int kPlanes = 4;  // cyan, magenta, yellow, black
// Two guard dots before a line and two after, in error buffer entries.
constexpr uint32_t kGuardEntries = 12;

struct Span {
  uint32_t pixels;
  uint32_t firstDot;  // D0
  uint32_t dots;      // N
};

// The span of a call of `rows` rows from `firstRow` and `pixels` pixels from
// `firstPixel`, giving `linesPerRow` output lines per row. False (nothing to
// convert) for a call without rows or pixels; a call that does not fit its
// buffers stops the filter.
[[nodiscard]] bool FitSpan(const HalftoneContext* ht, int firstRow, const BandBuffer* band, int rows,
                           int firstPixel, int pixels, uint32_t linesPerRow, uint32_t dotsPerByte,
                           bool diffusion, Span* span);

}  // namespace converters
