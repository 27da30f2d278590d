/*
 * Turns a call's pixel range into a dot range by scaling with the context's dot repeat, writing
 * the span only once the band, plane line, work area and error row checks have passed.
 */
#include "halftone/line_span.h"

#include "base/invariant.h"
#include "halftone/diffusion_dot.h"
#include "base/job_state.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace converters {

using diffusion::kEntriesPerDot;

bool FitSpan(const HalftoneContext* ht, int firstRow, const BandBuffer* band, int rows,
             int firstPixel, int pixels, uint32_t linesPerRow, uint32_t dotsPerByte, bool diffusion,
             Span* span) {
  // An empty call returns before any check, leaving `span` unwritten.
  if (rows <= 0 || pixels <= 0) return false;
  if (firstRow < 0 || firstPixel < 0) FailInvariant("converter call before the band's start");
  // Summed in 64 bits, since the two ints could overflow.
  if (static_cast<int64_t>(firstRow) + rows > band->rows) FailInvariant("chunk rows past the band");
  if (static_cast<int64_t>(firstPixel) + pixels > band->width) {
    FailInvariant("chunk pixels past the band");
  }
  const uint64_t repeat = ht->dotRepeat;
  // A zero repeat would make `dots - 1` below wrap, and a zero `dotsPerByte` would divide by zero.
  if (repeat == 0 || dotsPerByte == 0 || ht->planeStride == 0) {
    FailInvariant("no dot geometry installed");
  }
  const uint64_t firstDot = static_cast<uint64_t>(firstPixel) * repeat;
  const uint64_t dots = static_cast<uint64_t>(pixels) * repeat;
  // Tests the last dot's byte: pixels 10 to 14 at repeat 2 end at dot 29, which with 8 dots per
  // byte is byte 3, so the stride must be at least 4.
  if ((firstDot + dots - 1) / dotsPerByte >= ht->planeStride) {
    FailInvariant("dots past the plane line");
  }
  if (static_cast<uint64_t>(rows) * linesPerRow * kPlanes * ht->planeStride > kHalftoneWorkBytes) {
    FailInvariant("chunk lines past the halftone work area");
  }
  // Counts from the line's start, so the skipped dots before `firstDot` need entries too.
  if (diffusion && kEntriesPerDot * (firstDot + dots) + kGuardEntries > ht->errorLineEntries) {
    FailInvariant("dots past the error rows");
  }
  span->pixels = static_cast<uint32_t>(pixels);
  span->firstDot = static_cast<uint32_t>(firstDot);
  span->dots = static_cast<uint32_t>(dots);
  return true;
}

}  // namespace converters
