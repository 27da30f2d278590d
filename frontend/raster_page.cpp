#include "frontend/raster_page.h"

#include <cstring>

#include "job/filter_job.h"

namespace {

// The number in an enumerated field of a raster header. The field holds
// whatever 32 bits the stream had, often no value of the enumeration, so it
// is never read as the enumeration itself.
template <typename Enum>
unsigned RawField(const Enum& field) {
  static_assert(sizeof(Enum) == sizeof(unsigned));
  unsigned value;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

// Converts `count` pixels of a line, from pixel `first`, into RGB at `out`.
void ConvertPixels(LineLayout layout, const uint8_t* line, uint32_t first, uint32_t count,
                   uint8_t* out) {
  switch (layout) {
    case LineLayout::kRgb8:
      std::memcpy(out, line + static_cast<size_t>(first) * 3, static_cast<size_t>(count) * 3);
      break;
    case LineLayout::kWhite8:
      for (uint32_t i = 0; i < count; ++i, out += 3) out[0] = out[1] = out[2] = line[first + i];
      break;
    case LineLayout::kBlack8:
      for (uint32_t i = 0; i < count; ++i, out += 3) {
        out[0] = out[1] = out[2] = static_cast<uint8_t>(255 - line[first + i]);
      }
      break;
    case LineLayout::kBlack1:
      for (uint32_t i = 0; i < count; ++i, out += 3) {
        const uint32_t x = first + i;
        const bool black = (line[x >> 3] & (0x80 >> (x & 7))) != 0;
        out[0] = out[1] = out[2] = black ? 0 : 255;
      }
      break;
  }
}

uint32_t BitsPerPixel(LineLayout layout) {
  switch (layout) {
    case LineLayout::kRgb8: return 24;
    case LineLayout::kWhite8:
    case LineLayout::kBlack8: return 8;
    case LineLayout::kBlack1: return 1;
  }
  return 24;
}

}  // namespace

bool PageFormatOf(const cups_page_header2_t& h, RasterPageFormat* format, std::string* error) {
  const unsigned space = RawField(h.cupsColorSpace);
  const bool chunky = RawField(h.cupsColorOrder) == CUPS_ORDER_CHUNKED;
  bool known = chunky;
  LineLayout layout = LineLayout::kRgb8;
  if (known && h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 24 &&
      (space == CUPS_CSPACE_RGB || space == CUPS_CSPACE_SRGB || space == CUPS_CSPACE_ADOBERGB)) {
    layout = LineLayout::kRgb8;
  } else if (known && h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 8 &&
             (space == CUPS_CSPACE_W || space == CUPS_CSPACE_SW)) {
    layout = LineLayout::kWhite8;
  } else if (known && h.cupsBitsPerColor == 8 && h.cupsBitsPerPixel == 8 && space == CUPS_CSPACE_K) {
    layout = LineLayout::kBlack8;
  } else if (known && h.cupsBitsPerColor == 1 && h.cupsBitsPerPixel == 1 && space == CUPS_CSPACE_K) {
    layout = LineLayout::kBlack1;
  } else {
    known = false;
  }
  if (!known) {
    *error = "an unsupported raster format (colour space " + std::to_string(space) + ", " +
             std::to_string(h.cupsBitsPerColor) + " bits per colour, " +
             std::to_string(h.cupsBitsPerPixel) + " bits per pixel, order " +
             std::to_string(RawField(h.cupsColorOrder)) +
             "); only 8-bit RGB, 8-bit grey and 1-bit black are printed";
    return false;
  }
  // Widths are unsigned 32-bit numbers: the line length is checked in 64
  // bits, so that no product wraps.
  const uint64_t need = (static_cast<uint64_t>(h.cupsWidth) * BitsPerPixel(layout) + 7) / 8;
  if (h.cupsBytesPerLine < need) {
    *error = "a malformed raster header (" + std::to_string(h.cupsBytesPerLine) +
             " bytes per line for " + std::to_string(h.cupsWidth) + " pixels)";
    return false;
  }
  *format = RasterPageFormat{layout, h.cupsWidth, h.cupsHeight, h.cupsBytesPerLine};
  return true;
}

RasterPage::RasterPage(FilterJob* job, const RasterPageFormat& format, int32_t rasterWidth,
                       int32_t rasterHeight)
    : job_(job),
      format_(format),
      rasterWidth_(rasterWidth),
      rasterHeight_(rasterHeight),
      // Centred: the page's middle on the raster's middle, the odd pixel of
      // a difference to the right and bottom.
      offsetX_((static_cast<int64_t>(format.width) - rasterWidth) / 2),
      offsetY_((static_cast<int64_t>(format.height) - rasterHeight) / 2) {}

template <class Fill>
bool RasterPage::PutRow(Fill fill) {
  const size_t rowBytes = static_cast<size_t>(rasterWidth_) * 3;
  size_t room = 0;
  uint8_t* dest = job_->PageSpace(&room);
  // The job's bands hold whole rows; a page that wants no more rows (or a
  // band that could not be had) takes none.
  if (dest == nullptr || room < rowBytes) {
    ++rowsOut_;
    return !job_->StopRequested();
  }
  fill(dest);
  ++rowsOut_;
  if (!job_->PageFilled(rowBytes)) {
    stopped_ = true;
    return false;
  }
  return true;
}

bool RasterPage::WriteLine(const uint8_t* line) {
  if (stopped_) return false;
  const int64_t y = linesIn_++;
  const int64_t r = y - offsetY_;
  if (r < 0 || r >= rasterHeight_) return !job_->StopRequested();  // cropped
  const size_t rowBytes = static_cast<size_t>(rasterWidth_) * 3;
  // Rows above the page (a page shorter than the raster) are white.
  while (rowsOut_ < r) {
    if (!PutRow([&](uint8_t* dest) { std::memset(dest, 0xFF, rowBytes); })) return false;
  }
  // Raster columns [dst0, dst0 + count) take page columns from src0.
  const int64_t dst0 = offsetX_ < 0 ? -offsetX_ : 0;
  const int64_t src0 = offsetX_ > 0 ? offsetX_ : 0;
  int64_t count = rasterWidth_ - dst0;
  if (static_cast<int64_t>(format_.width) - src0 < count) count = format_.width - src0;
  if (count < 0) count = 0;
  return PutRow([&](uint8_t* dest) {
    const size_t left = static_cast<size_t>(dst0) * 3;
    const size_t middle = static_cast<size_t>(count) * 3;
    std::memset(dest, 0xFF, left);
    if (count > 0) {
      ConvertPixels(format_.layout, line, static_cast<uint32_t>(src0), static_cast<uint32_t>(count),
                    dest + left);
    }
    std::memset(dest + left + middle, 0xFF, rowBytes - left - middle);
  });
}

bool RasterPage::Finish() {
  if (stopped_) return false;
  const size_t rowBytes = static_cast<size_t>(rasterWidth_) * 3;
  while (rowsOut_ < rasterHeight_) {
    if (!PutRow([&](uint8_t* dest) { std::memset(dest, 0xFF, rowBytes); })) return false;
  }
  return true;
}
