#pragma once
// The largest raster the filter's fixed buffers hold, and the check that
// refuses a paper whose raster would not fit before anything is printed.
#include <cstdint>

struct FilterOptions;

// Widest raster row, in pixels at the job resolution.
//
// Every plane line of a halftoned row must fit the dot-line planes of the
// work area (1544 bytes, 3088 where the 1200-dpi modes double the dots), and
// a pass must fit its pass storage (586815 bytes) even when compression
// gains nothing: a "G" record of a line of n bytes takes at most
// 3 + n + ceil(n / 7) bytes (a control byte before every 7 literals), and a
// pass holds 94 nozzle rows of 4 such records and one blank slot. That
// bounds a plane line to 1360 bytes. A 600-dpi row prints one dot per pixel
// at 2 bits per dot, so 1360 bytes hold 5440 pixels (680 bytes of
// 1-bit-per-pixel data); a 300-dpi row prints 2 dots per pixel at 2 bits,
// and a 150-dpi row 4 dots per pixel at 1 bit, so both hold 2720 pixels.
// The 1200-dpi modes take the 600-dpi raster.
constexpr uint32_t kMaxPlaneLineBytes = 1360;
constexpr uint32_t kPassNozzleRows = 94;
constexpr uint32_t kPlanesPerNozzleRow = 4;

constexpr uint32_t WorstRecordBytes(uint32_t lineBytes) {
  return 3 + lineBytes + (lineBytes + 6) / 7;
}

// Pixels of a plane line of kMaxPlaneLineBytes at a resolution index 0..5.
constexpr int16_t MaxPixelsPerRow(int resolutionIndex) {
  const uint32_t lineBits = kMaxPlaneLineBytes * 8;
  switch (resolutionIndex) {
    case 0: return static_cast<int16_t>(lineBits / (4 * 1));  // 150 dpi: 4 dots of 1 bit
    case 1: return static_cast<int16_t>(lineBits / (2 * 2));  // 300 dpi: 2 dots of 2 bits
    default: return static_cast<int16_t>(lineBits / (1 * 2)); // 600 dpi and up: 1 dot of 2 bits
  }
}

static_assert(MaxPixelsPerRow(0) == 2720 && MaxPixelsPerRow(1) == 2720);
static_assert(MaxPixelsPerRow(2) == 5440 && MaxPixelsPerRow(5) == 5440);
// The widest row, three bytes per pixel, still fits a 16-bit byte count.
static_assert(3 * MaxPixelsPerRow(2) <= INT16_MAX);

// 0 when the raster of `options` (already scaled to the job resolution)
// fits; otherwise reports code 12 with the paper keyword to
// options->rcInfo.messages and returns it.
// A negative width or height is refused (the paper file reader already
// refuses numbers outside 0..32767; this guards every other way of filling
// the options); a width or height of 0 is accepted.
[[nodiscard]] int CheckRasterLimits(const FilterOptions* options, const char* paperKeyword);
