// Per-pixel colour conversion: tone curves and the colour grid, then the
// output curves and the total ink limit. Integer arithmetic and table
// look-ups only; the tables are prepared once per job (color_tables.cpp).
#include <array>

#include "color/color.h"
#include "color/color_tables.h"
#include "color/interpolation.h"
#include "color/color_context.h"
#include "page/page_context.h"

namespace {

constexpr int kCurveStride = 1024;  // entries per channel of the output curves
constexpr int kMaxInk = 1023;

inline InkValues Store(InkValues* out, uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
  out->ink[INK_CYAN] = c;
  out->ink[INK_MAGENTA] = m;
  out->ink[INK_YELLOW] = y;
  out->ink[INK_BLACK] = k;
  return *out;
}

// Node and fraction of a curved channel value: 16 steps per node, with 255
// standing for node 16 (cell 15, fraction 16).
inline void Cell(int value, int* cell, int* fraction) {
  if (value == 255) {
    *cell = 15;
    *fraction = 16;
  } else {
    *cell = value >> 4;
    *fraction = value & 15;
  }
}

}  // namespace

InkValues ConvertPixel(const uint8_t* rgb, InkValues* out, const PageSetup* page, ColorContext* color) {
  const uint8_t* tone = color->toneCurves;
  int r, g, b;
  if (page->colorMode != 2) {
    int grey = (30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100;
    if (IsBlackOnlyJob(page)) {
      // Black-only printing: the caller takes the black amount from the
      // grey ink curve; darknessIndex is left as it is.
      int v = 255 - grey;
      if (v != 0) v = tone[TONE_GREY * kToneCurveEntries + v];
      return Store(out, v, v, v, v);
    }
    r = g = b = grey;  // no tone curves on this path
  } else if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255) {
    r = g = b = 255;  // paper white is never moved by the tone curves
  } else {
    r = tone[TONE_RED * kToneCurveEntries + rgb[0]];
    g = tone[TONE_GREEN * kToneCurveEntries + rgb[1]];
    b = tone[TONE_BLUE * kToneCurveEntries + rgb[2]];
  }

  int brightest = r > g ? (r > b ? r : b) : (g > b ? g : b);
  int darkness = 4 * (255 - brightest);
  color->darknessIndex = static_cast<int16_t>(darkness > 1019 ? 1023 : darkness);

  const uint16_t* grid = color->colorGrid;
  int sum = r + g + b;
  if (sum == 0) return Store(out, grid[0], grid[1], grid[2], grid[3]);
  if (sum == 765) {
    const uint16_t* white = grid + kWhiteCorner;
    return Store(out, white[0], white[1], white[2], white[3]);
  }

  int ri, gi, bi, fr, fg, fb;
  Cell(r, &ri, &fr);
  Cell(g, &gi, &fg);
  Cell(b, &bi, &fb);
  const CornerWeights& w = kCornerWeights[(fb * kFractionSteps + fg) * kFractionSteps + fr];
  const uint16_t* cell = grid + ri * kRedStride + gi * kGreenStride + bi * kBlueStride;
  uint32_t s[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    const uint16_t* p = cell + w.offset[j];
    for (int k = 0; k < 4; ++k) s[k] += w.weight[j] * uint32_t{p[k]};
  }
  uint16_t v[4];
  for (int k = 0; k < 4; ++k) v[k] = static_cast<uint16_t>((s[k] * w.magic) >> kMagicShift);

  // Dither prints a neutral with black alone (colour is cleared under
  // black), so a neutral keeps all four channels equal.
  if (page->halftoneSelector == 1 && r == g && g == b) {
    v[INK_MAGENTA] = v[INK_YELLOW] = v[INK_CYAN];
    if (v[INK_BLACK] < v[INK_CYAN]) v[INK_BLACK] = v[INK_CYAN];
  }
  return Store(out, v[0], v[1], v[2], v[3]);
}

InkValues LimitInkSeparate(const InkValues* in, InkValues* out, const ColorContext* color) {
  uint16_t a[4];
  for (int k = 0; k < 4; ++k) {
    int v = static_cast<int16_t>(in->ink[k] + color->darknessCurves[kCurveStride * k + color->darknessIndex]);
    v = v > kMaxInk ? kMaxInk : (v < 0 ? 0 : v);
    a[k] = color->inkCurves[kCurveStride * k + v];
  }
  uint32_t limit = color->inkLimit;
  uint16_t total = static_cast<uint16_t>(a[0] + a[1] + a[2] + a[3]);
  if (total <= limit) return Store(out, a[0], a[1], a[2], a[3]);
  uint32_t black = a[INK_BLACK];
  if (black >= limit) return Store(out, 0, 0, 0, static_cast<uint16_t>(limit));
  // Scale the colour inks into the room that black leaves under the limit.
  uint32_t scale = (limit - black) * 256 / (total - black);
  for (int k = 0; k < 3; ++k) a[k] = static_cast<uint16_t>(a[k] * scale / 256);
  return Store(out, a[0], a[1], a[2], a[3]);
}

InkValues LimitInkShared(const InkValues* in, InkValues* out, const ColorContext* color) {
  // Dither prints colour only where black is not printed, so each colour
  // ink counts only above black, and black once.
  uint16_t a[4];
  for (int k = 0; k < 4; ++k) a[k] = color->inkCurves[kCurveStride * k + in->ink[k]];
  uint32_t black = a[INK_BLACK];
  uint32_t excess[3];
  for (int k = 0; k < 3; ++k) {
    if (a[k] < black) a[k] = static_cast<uint16_t>(black);
    excess[k] = a[k] - black;
  }
  uint32_t limit = color->inkLimit;
  uint16_t total = static_cast<uint16_t>(excess[0] + excess[1] + excess[2] + black);
  if (total <= limit) return Store(out, a[0], a[1], a[2], a[3]);
  if (black >= limit) return Store(out, 0, 0, 0, static_cast<uint16_t>(limit));
  uint32_t scale = (limit - black) * 256 / (total - black);
  for (int k = 0; k < 3; ++k) a[k] = static_cast<uint16_t>(black + excess[k] * scale / 256);
  return Store(out, a[0], a[1], a[2], a[3]);
}
