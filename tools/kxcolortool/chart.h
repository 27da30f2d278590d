#pragma once
// Placing a measuring chart (an image made by ArgyllCMS' printtarg) on the
// page that the filter prints, at the page's raster size and resolution.
#include <cstdint>
#include <string>
#include <vector>

namespace kxcolor {

struct RgbImage {
  uint32_t width = 0, height = 0;
  double dpi = 0;            // 0 when the file does not say
  std::vector<uint8_t> rgb;  // row by row, three bytes a pixel
};

// An 8-bit RGB chart image: TIFF (as printtarg -t writes it; only when built
// with libtiff) or binary PPM ("P6", maximum value 255). False with the
// problem sentence otherwise.
bool ReadChartImage(const std::string& path, RgbImage* image, std::string* problem);

// The page of `pageWidth` x `pageHeight` pixels at `pageDpi`: white, with the
// chart's content (its white border trimmed) scaled from `chartDpi` (the
// page's when 0) to the page's pixels by whole pixels, and centred. False
// when the chart does not fit.
bool PlaceChart(const RgbImage& chart, double chartDpi, uint32_t pageWidth, uint32_t pageHeight,
                uint32_t pageDpi, RgbImage* page, std::string* problem);

}  // namespace kxcolor
