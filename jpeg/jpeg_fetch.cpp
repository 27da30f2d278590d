// The MCU row: colour conversion in place and the block fetch. Each MCU row
// is laid out once as one plane per component, padded to whole MCUs so that
// every block reads its 8 x 8 samples straight from the plane:
// - columns beyond the right edge repeat the last sample of their row;
// - below the last row, every sample of a block repeats the last sample
//   written into that block (its bottom-right one after replication);
// - a block whose first column or first row lies outside the image is 128;
// - a chrominance plane below the largest sampling factors takes every
//   hMax-th pixel of every vMax-th row (decimation, no averaging).
#include <cstring>

#include "jpeg/jpeg_encoder.h"
#include "jpeg/jpeg_stages.h"

namespace {

// Fills the part of a plane that lies outside the image, `validCols` by
// `validRows` samples (both at least 1) being inside.
void PadPlane(uint8_t* plane, uint32_t stride, uint32_t validCols, uint32_t validRows,
              uint32_t planeRows) {
  const uint32_t lastBlock = (validCols - 1) / 8;  // the last block with a column inside
  const uint32_t outsideStart = (lastBlock + 1) * 8;
  const uint32_t outsideBytes = stride - outsideStart;
  const uint8_t* lastRow = plane + (validRows - 1) * stride;
  for (uint32_t r = 0; r < planeRows; ++r) {
    uint8_t* row = plane + r * stride;
    if (r < validRows) {
      std::memset(row + validCols, row[validCols - 1], outsideStart - validCols);
    } else if ((r & ~7u) < validRows) {
      for (uint32_t b = 0; b <= lastBlock; ++b) std::memset(row + 8 * b, lastRow[8 * b + 7], 8);
    } else {
      std::memset(row, 128, outsideStart);
    }
    std::memset(row + outsideStart, 128, outsideBytes);
  }
}

}  // namespace

namespace {

// Lays out `rows` rows `step` bytes apart from `first`, converting them in
// place when kInPlace and leaving them as they are otherwise.
template <bool kInPlace>
void LoadRows(const JpegEncoder* e, uint8_t* const* planes, const uint8_t* first, ptrdiff_t step,
              uint32_t rows) {
  const uint32_t width = e->width;
  const uint32_t hMax = e->hMax, vMax = e->vMax;
  for (uint32_t r = 0; r < rows; ++r) {
    uint8_t* luma = planes[0] + r * e->planeStride[0];
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    if (r % vMax == 0) {
      cb = planes[1] + (r / vMax) * e->planeStride[1];
      cr = planes[2] + (r / vMax) * e->planeStride[2];
    }
    const uint8_t* row = first + step * static_cast<ptrdiff_t>(r);
    if (kInPlace) {
      e->convert(const_cast<uint8_t*>(row), width, luma, cb, cr, hMax);
    } else {
      e->convertFrom(row, width, luma, cb, cr, hMax);
    }
  }
  PadPlane(planes[0], e->planeStride[0], width, rows, 8 * vMax);
  const uint32_t chromaCols = (width + hMax - 1) / hMax;
  const uint32_t chromaRows = (rows + vMax - 1) / vMax;
  PadPlane(planes[1], e->planeStride[1], chromaCols, chromaRows, 8);
  PadPlane(planes[2], e->planeStride[2], chromaCols, chromaRows, 8);
}

}  // namespace

void LoadMcuRow(JpegEncoder* e, uint8_t* input, uint32_t rows) {
  LoadRows<true>(e, e->planes, input, ptrdiff_t{e->width} * 3, rows);
}

void LoadMcuRowFrom(JpegEncoder* e, const uint8_t* first, ptrdiff_t step, uint32_t rows) {
  LoadRows<false>(e, e->planes, first, step, rows);
}

void LoadMcuRowInto(const JpegEncoder* e, uint8_t* const* planes, const uint8_t* first,
                    ptrdiff_t step, uint32_t rows) {
  LoadRows<false>(e, planes, first, step, rows);
}
