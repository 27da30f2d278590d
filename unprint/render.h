#pragma once
// The "render" command of kxunprint: draws every page of a stream as the
// printer would put it on paper. Raster pages are drawn by the head's
// geometry alone (paper feed, nozzle rows 1/150 inch apart, the black column
// half a row below the colour rows, interleaved passes, masked repeats), so
// a fault in the filter's line distribution shows in the picture; JPEG pages
// are decoded with libjpeg.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "unprint/decoder.h"

namespace unprint {

struct RenderOptions {
  std::string outDir;             // where the PNG files go; empty: draw in memory only
  uint32_t previewDpi = 100;      // pixels per inch of the colour preview
  bool inkImages = false;         // also one full-resolution image per ink
  bool keepPixels = false;        // keep previews, ink planes and line counts (tests)
  uint32_t maxPages = 1000;       // pages drawn; later pages are only checked
  uint32_t maxPageInches = 60;    // longest page drawn; dots further down are left out
  uint32_t maxPasses = 200000;    // passes of one page drawn
  uint64_t maxPreviewPixels = 4u << 20;
  uint64_t maxInkPixels = 1u << 30;        // per ink image
  uint64_t maxJpegPixels = 256u << 20;     // JPEG images larger than this are not drawn
  uint64_t maxJpegBytes = 512u << 20;      // JPEG data of one page kept for decoding
};

struct RenderedPage {
  uint32_t index = 0;
  PageKind kind = PageKind::kRaster;
  bool drawn = false;
  std::string note;               // what was left out, or why nothing was drawn
  // Raster pages. A raster line is one step of the paper feed (feedUnit);
  // `repeats` lines (masked repeats) print one halftoned line, which is one
  // row of the ink planes.
  uint32_t widthDots = 0;
  uint32_t lines = 0;
  uint32_t planeRows = 0;
  uint32_t repeats = 1;
  uint32_t feedUnit = 0;
  uint32_t dotsPerInch = 0;
  int64_t firstInkLine = -1, lastInkLine = -1;
  uint64_t dots[kInkCount] = {};
  uint64_t droppedDots = 0;       // dots outside the drawn page
  // With keepPixels: slot records of sent passes landing on each raster line
  // (cyan slots, black slots; blank slots print nothing and are not
  // counted) and the dot darkness (0 none .. 255 largest drop) of each ink
  // plane, planeRows x widthDots.
  std::vector<uint8_t> colourHits, blackHits;
  std::vector<uint8_t> planes[kInkCount];
  // The colour preview (RGB, row by row; kept with keepPixels).
  uint32_t previewWidth = 0, previewHeight = 0, previewDpi = 0;
  std::vector<uint8_t> preview;
  std::vector<std::string> files;
};

struct RenderSummary {
  DecodeSummary decode;
  std::vector<RenderedPage> pages;
  uint32_t failures = 0;          // pages or files that could not be drawn or written
};

// Decodes and draws the stream. Faults and what was written go to `log`
// (may be null). Returns 0 when the stream has no fault and every page was
// drawn, 1 otherwise.
[[nodiscard]] int RenderStream(const uint8_t* data, size_t size, const RenderOptions& options,
                               FILE* log, RenderSummary* summary = nullptr);

}  // namespace unprint
