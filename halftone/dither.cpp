// The dither converter: each ink's value against the 128 x 128 dither
// matrix, one bit per dot, with no colour dot under a black dot.
#include <cstddef>

#include "halftone/converters.h"
#include "halftone/line_span.h"
#include "halftone/pixel_cache.h"
#include "halftone/row_inks.h"
#include "halftone/tables.h"
#include "base/job_state.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace {

constexpr uint32_t kDitherDotsPerByte = 8;
constexpr uint32_t kMatrixSize = 128;

}  // namespace

using converters::kPlanes;

uint32_t DitherLines(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                     int firstPixel, int pixels) {
  converters::Span span;
  if (!converters::FitSpan(ht, firstRow, band, rows, firstPixel, pixels, 1, kDitherDotsPerByte, false,
               &span)) {
    return 0;
  }
  const bool blackOnly = ht->halftoneState->blackOnly == 1;
  const uint32_t repeat = ht->dotRepeat;
  const uint32_t stride = ht->planeStride;
  // The matrix row follows the page row, so chunks and bands join up.
  uint32_t m =
      (static_cast<uint32_t>(page->bandIndex) * page->bandHeight + static_cast<uint32_t>(firstRow)) %
      kMatrixSize;
  converters::PixelCache cache;
  converters::ForgetRowInks(ht);
  uint32_t indicator = 0;
  const uint8_t* row = band->data + static_cast<std::ptrdiff_t>(firstRow) * band->stride +
                       static_cast<std::ptrdiff_t>(firstPixel) * 3;
  uint8_t* line = ht->halftoneWork;
  const uint32_t firstByte = span.firstDot / kDitherDotsPerByte;
  for (int i = 0; i < rows; ++i) {
    uint8_t* planes[kPlanes];
    for (int p = 0; p < kPlanes; ++p) planes[p] = line + p * stride + firstByte;
    const uint8_t* thresholds = DitherMatrix[m];
    uint8_t acc[kPlanes] = {0, 0, 0, 0};  // cyan, magenta, yellow, black
    uint32_t k = span.firstDot % kDitherDotsPerByte;
    uint32_t pos = 0;
    const uint8_t* px = row;
    const InkValues* const inks = converters::SpanInks(ht, row, span.pixels, true, &cache);
    uint32_t pixel = 0;  // in the span
    const uint16_t* ink = cache.ink;
    uint32_t r = 0;
    for (uint32_t d = span.firstDot; d < span.firstDot + span.dots; ++d) {
      if (r == 0) {
        if (inks != nullptr) {
          ink = inks[pixel].ink;
        } else {
          converters::LookUpPixel<LimitInkShared>(page, color, px, blackOnly, &cache);
        }
      }
      const uint32_t t = 4u * thresholds[d % kMatrixSize];
      for (int p = 0; p < kPlanes; ++p) {
        acc[p] = static_cast<uint8_t>(acc[p] << 1 | (ink[p] > t ? 1 : 0));
      }
      if (++r == repeat) {
        r = 0;
        px += 3;
        ++pixel;
      }
      if (++k == kDitherDotsPerByte) {
        for (int p = 0; p < kPlanes; ++p) planes[p][pos] = acc[p];
        ++pos;
        k = 0;
      }
    }
    if (k != 0) {
      for (int p = 0; p < kPlanes; ++p) {
        planes[p][pos] = static_cast<uint8_t>(acc[p] << (kDitherDotsPerByte - k));
      }
    }
    // Black removal: no colour dot under a black dot. The indicator counts
    // the bytes as they were made.
    const uint32_t bytes = (span.dots + 7 + span.firstDot % kDitherDotsPerByte) / 8;
    uint8_t* const cyan = planes[INK_CYAN];
    uint8_t* const magenta = planes[INK_MAGENTA];
    uint8_t* const yellow = planes[INK_YELLOW];
    const uint8_t* const black = planes[INK_BLACK];
    for (uint32_t b = 0; b < bytes; ++b) {
      indicator |= black[b] | cyan[b] | magenta[b] | yellow[b];
      const uint8_t keep = static_cast<uint8_t>(~black[b]);
      cyan[b] &= keep;
      magenta[b] &= keep;
      yellow[b] &= keep;
    }
    row += band->stride;
    line += kPlanes * static_cast<std::ptrdiff_t>(stride);
    m = (m + 1) % kMatrixSize;
  }
  return indicator;
}
