// The dither converter: each ink's value against the 128 x 128 dither
// matrix, one bit per dot, with no colour dot under a black dot.
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "halftone/converters.h"
#include "halftone/dither_bytes.h"
#include "halftone/line_span.h"
#include "halftone/pixel_cache.h"
#include "halftone/row_inks.h"
#include "halftone/tables.h"
#include "base/job_state.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace {

// Turns rows of pixels into four one-bit ink planes by comparing each ink value with a threshold
// fixed by the dot's row and column. DitherLines drives the work: it takes ink values for a whole
// row, or looks them up pixel by pixel, hands byte-aligned runs to a byte maker, shifts in the
// remaining dots singly and then masks colour with black. The byte maker is picked once per
// process. Both byte makers and the single-dot path must apply the same strict comparison, or the
// pattern would change within a line.
constexpr uint32_t kDitherDotsPerByte = 8;
// A multiple of the eight dots in a byte, so steps of one byte from an aligned column land exactly
// on the wrap to 0.
constexpr uint32_t kMatrixSize = 128;

}  // namespace

namespace converters {

// Needs a column that is a multiple of 8 below 128: only the byte step wraps it, so column + j
// would otherwise run past the matrix row. Reads 8 * bytes ink values, one per dot.
void DitherBytesPlain(const InkValues* inks, const uint8_t* matrixRow, uint32_t column,
                      uint32_t bytes, uint8_t* const planes[4]) {
  for (uint32_t b = 0; b < bytes; ++b, column = (column + kDitherDotsPerByte) % kMatrixSize) {
    for (int p = 0; p < kPlanes; ++p) {
      uint32_t acc = 0;
      for (uint32_t j = 0; j < kDitherDotsPerByte; ++j) {
        // The first dot ends in the high bit. A matrix entry of 100 gives the threshold 400: ink
        // 400 leaves the dot clear, 401 sets it.
        acc = acc << 1 | (inks[kDitherDotsPerByte * b + j].ink[p] > 4u * matrixRow[column + j] ? 1 : 0);
      }
      planes[p][b] = static_cast<uint8_t>(acc);
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Eight pixels: their four inks transposed into one vector per ink, each
// compared (unsigned) with 4 x the matrix entries, the dots reversed within
// each half so that the first lands in the high bit of the byte mask.
__attribute__((target("sse4.1"))) void DitherBytesVector(const InkValues* inks,
                                                         const uint8_t* matrixRow, uint32_t column,
                                                         uint32_t bytes, uint8_t* const planes[4]) {
  const __m128i reverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m128i one = _mm_set1_epi16(1);
  for (uint32_t b = 0; b < bytes; ++b, column = (column + kDitherDotsPerByte) % kMatrixSize) {
    const __m128i* px = reinterpret_cast<const __m128i*>(inks + kDitherDotsPerByte * b);
    const __m128i v0 = _mm_loadu_si128(px), v1 = _mm_loadu_si128(px + 1);
    const __m128i v2 = _mm_loadu_si128(px + 2), v3 = _mm_loadu_si128(px + 3);
    // Each load holds two pixels of four inks. Interleaving pixels 0 and 1 with 2 and 3 gives the
    // order 0, 2 and 1, 3 for each ink; the second round restores 0, 1, 2, 3, and the 64-bit
    // unpacks join both halves.
    const __m128i u0 = _mm_unpacklo_epi16(v0, v1), u1 = _mm_unpackhi_epi16(v0, v1);
    const __m128i u2 = _mm_unpacklo_epi16(v2, v3), u3 = _mm_unpackhi_epi16(v2, v3);
    const __m128i cmLow = _mm_unpacklo_epi16(u0, u1), ykLow = _mm_unpackhi_epi16(u0, u1);
    const __m128i cmHigh = _mm_unpacklo_epi16(u2, u3), ykHigh = _mm_unpackhi_epi16(u2, u3);
    const __m128i ink[4] = {_mm_unpacklo_epi64(cmLow, cmHigh), _mm_unpackhi_epi64(cmLow, cmHigh),
                            _mm_unpacklo_epi64(ykLow, ykHigh), _mm_unpackhi_epi64(ykLow, ykHigh)};
    // ink > 4 t exactly when ink >= 4 t + 1, that is max(ink, 4 t + 1) == ink.
    const __m128i entries = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(matrixRow + column));
    const __m128i reach = _mm_add_epi16(_mm_slli_epi16(_mm_cvtepu8_epi16(entries), 2), one);
    __m128i dots[4];
    for (int p = 0; p < kPlanes; ++p) dots[p] = _mm_cmpeq_epi16(_mm_max_epu16(ink[p], reach), ink[p]);
    // The signed pack keeps a 16-bit all-ones result as an all-ones byte, so one mask carries two
    // inks: the first in bits 0 to 7, the second in bits 8 to 15. Without the reversal pixel 0
    // would land in bit 0.
    const uint32_t cm = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_shuffle_epi8(_mm_packs_epi16(dots[0], dots[1]), reverse)));
    const uint32_t yk = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_shuffle_epi8(_mm_packs_epi16(dots[2], dots[3]), reverse)));
    planes[0][b] = static_cast<uint8_t>(cm);
    planes[1][b] = static_cast<uint8_t>(cm >> 8);
    planes[2][b] = static_cast<uint8_t>(yk);
    planes[3][b] = static_cast<uint8_t>(yk >> 8);
  }
}

}  // namespace

// The processor is asked once; null tells the caller to use the plain form.
DitherBytesFn DitherBytesSse41() {
  static const bool available = __builtin_cpu_supports("sse4.1");
  return available ? DitherBytesVector : nullptr;
}

#else

DitherBytesFn DitherBytesSse41() { return nullptr; }

#endif

DitherBytesFn BestDitherBytes() {
  static const DitherBytesFn best = DitherBytesSse41() != nullptr ? DitherBytesSse41() : DitherBytesPlain;
  return best;
}

}  // namespace converters

using converters::kPlanes;

// Returns the OR of all the plane bytes made, so nonzero means some dot was set. Zero comes back
// both for a blank result and for a span that does not fit.
uint32_t DitherLines(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                     int firstPixel, int pixels) {
  converters::Span span;
  if (!converters::FitSpan(ht, firstRow, band, rows, firstPixel, pixels, 1, kDitherDotsPerByte, false,
               &span)) {
    return 0;
  }
  const bool blackOnly = ht->halftoneState->blackOnly == 1;
  const converters::DitherBytesFn ditherBytes = converters::BestDitherBytes();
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
    // Stays on the cache's values when the row has no ready ink values, so each lookup below shows
    // through it.
    const uint16_t* ink = cache.ink;
    uint32_t r = 0;
    const uint32_t endDot = span.firstDot + span.dots;
    for (uint32_t d = span.firstDot; d < endDot; ++d) {
      // A span of 30 dots from dot 5 makes dots 5 to 7 singly, then 3 whole bytes from dot 8, then
      // dots 32 to 34 singly. Starting only at k == 0 keeps the column a multiple of 8, as the
      // byte makers need.
      if (k == 0 && repeat == 1 && inks != nullptr && endDot - d >= kDitherDotsPerByte) {
        // Whole bytes at one dot per pixel go at once; the dots of a byte
        // before and after them go one by one.
        const uint32_t whole = (endDot - d) / kDitherDotsPerByte;
        uint8_t* const at[kPlanes] = {planes[0] + pos, planes[1] + pos, planes[2] + pos,
                                      planes[3] + pos};
        ditherBytes(inks + pixel, thresholds, d % kMatrixSize, whole, at);
        d += whole * kDitherDotsPerByte;
        pixel += whole * kDitherDotsPerByte;
        px += 3 * whole * kDitherDotsPerByte;
        pos += whole;
        // Without this the code below would make one dot beyond the span.
        if (d == endDot) break;
      }
      if (r == 0) {
        if (inks != nullptr) {
          ink = inks[pixel].ink;
        } else {
          converters::LookUpPixel<LimitInkShared>(page, color, px, blackOnly, &cache);
        }
      }
      // The column follows the dot, not the pixel, so the repeated dots of one pixel meet
      // different thresholds.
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
        // The accumulators need no clearing: eight shifts push out all the old bits.
        for (int p = 0; p < kPlanes; ++p) planes[p][pos] = acc[p];
        ++pos;
        k = 0;
      }
    }
    if (k != 0) {
      for (int p = 0; p < kPlanes; ++p) {
        // With 3 dots left over the shift is 5, which puts the first of them in the high bit.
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
      // Black 0xF0 over cyan 0x3C leaves cyan 0x0C.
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
