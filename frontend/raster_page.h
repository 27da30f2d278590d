#pragma once
// One raster page of a document (a CUPS or PWG raster page, or a page PAPPL
// renders from an image or a PDF) fed to the job as rows of the paper's
// raster: each line is converted to RGB where it lands, the page is centred
// on the paper's raster (cropped evenly where it is larger, padded with
// white where it is smaller), so that both front ends place a page alike.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cups/raster.h>

class FilterJob;

// How a page's lines are laid out.
enum class LineLayout {
  kRgb8,    // 24 bits a pixel, red first
  kWhite8,  // 8-bit luminance (W, sW)
  kBlack8,  // 8-bit black (K): 255 is full black
  kBlack1,  // 1 bit a pixel, most significant first; 1 is black
};

struct RasterPageFormat {
  LineLayout layout;
  uint32_t width;         // pixels a line
  uint32_t height;        // lines
  uint32_t bytesPerLine;  // at least what `width` pixels take
};

// The layout of a raster header, or false (with `error` naming what the
// page is) for a page that is none of the four, or whose line length does
// not hold its width.
[[nodiscard]] bool PageFormatOf(const cups_page_header2_t& header, RasterPageFormat* format,
                                std::string* error);

class RasterPage {
 public:
  // A page of `format` onto a paper raster of `rasterWidth` x `rasterHeight`
  // pixels (the job's options: pixelsPerRow, rowsPerPage), into `job`'s
  // page begun by the caller.
  RasterPage(FilterJob* job, const RasterPageFormat& format, int32_t rasterWidth,
             int32_t rasterHeight);

  // The page's next line (lines come in order, `bytesPerLine` bytes each).
  // False when the job stops.
  [[nodiscard]] bool WriteLine(const uint8_t* line);
  // Lines of the page received so far.
  [[nodiscard]] uint32_t lines() const { return linesIn_; }
  // The rest of the paper's raster as white. False when the job stops.
  [[nodiscard]] bool Finish();

 private:
  // Hands the next raster row to `fill` (which writes bytesPerRow bytes);
  // false when the job stops.
  template <class Fill>
  bool PutRow(Fill fill);

  FilterJob* job_;
  RasterPageFormat format_;
  int32_t rasterWidth_;
  int32_t rasterHeight_;
  int64_t offsetX_;  // page column of the raster's column 0 (negative: padding)
  int64_t offsetY_;
  int32_t rowsOut_ = 0;
  uint32_t linesIn_ = 0;
  bool stopped_ = false;
};
