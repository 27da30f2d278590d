#include "job/ink_extent.h"

#include <algorithm>
#include <cstring>

#include "job/print_context.h"

namespace {

// Finds the first byte in [p, p + n) that is not 0xFF; n when there is none.
size_t FirstNonWhiteByte(const uint8_t* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w != ~uint64_t{0}) break;
  }
  for (; i < n; ++i) {
    if (p[i] != 0xFF) return i;
  }
  return n;
}

// Finds the last byte in [p, p + n) that is not 0xFF; n when there is none.
size_t LastNonWhiteByte(const uint8_t* p, size_t n) {
  size_t i = n;
  for (; i >= 8; i -= 8) {
    uint64_t w;
    std::memcpy(&w, p + i - 8, 8);
    if (w != ~uint64_t{0}) break;
  }
  while (i > 0) {
    --i;
    if (p[i] != 0xFF) return i;
  }
  return n;
}

}  // namespace

// A pixel is white when its three bytes are all 0xFF. The band's last row
// and last column are not looked at. Rows are scanned one after another (the
// raster is stored row by row); the result is the first column that holds a
// non-white pixel in any row.
int16_t FindFirstInkedColumn(PrintContext* ctx, const BandBuffer* band) {
  const int32_t columns = std::max(band->width - 1, 0);
  int32_t best = columns;
  if (band->data != nullptr) {
    for (int32_t y = 0; y + 1 < band->rows && best > 0; ++y) {
      const uint8_t* row = band->data + static_cast<size_t>(y) * static_cast<size_t>(band->stride);
      const size_t b = FirstNonWhiteByte(row, static_cast<size_t>(best) * 3);
      best = std::min(best, static_cast<int32_t>(b / 3));
    }
  }
  if (best < columns) {
    ctx->inkFlags |= 1;
    return static_cast<int16_t>(best);
  }
  ctx->inkFlags &= static_cast<uint16_t>(~1u);
  return static_cast<int16_t>(band->width);
}

// As FindFirstInkedColumn, from the right: one past the last column that
// holds a non-white pixel; 0 when there is none.
int16_t FindLastInkedColumn(PrintContext* ctx, const BandBuffer* band) {
  const int32_t columns = std::max(band->width - 1, 0);
  int32_t best = -1;
  if (band->data != nullptr) {
    for (int32_t y = 0; y + 1 < band->rows && best < columns - 1; ++y) {
      const uint8_t* row = band->data + static_cast<size_t>(y) * static_cast<size_t>(band->stride);
      const int32_t from = best + 1;  // only columns right of the best so far matter
      const size_t n = static_cast<size_t>(columns - from) * 3;
      const size_t b = LastNonWhiteByte(row + static_cast<size_t>(from) * 3, n);
      if (b < n) best = from + static_cast<int32_t>(b / 3);
    }
  }
  if (best >= 0) {
    ctx->inkFlags |= 1;
    return static_cast<int16_t>(best + 1);
  }
  ctx->inkFlags &= static_cast<uint16_t>(~1u);
  return 0;
}
