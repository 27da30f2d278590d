#pragma once
// The pixel cache of the line converters: the last pixel converted in a call
// and its four ink values. Pixels go through the colour conversion once per
// run of equal pixels; the cache is reset to white with no ink at every
// call, so leading white costs nothing.
#include <cstdint>

#include "color/color.h"
#include "color/color_context.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace converters {

constexpr uint16_t kMaxInk = 1023;
constexpr uint32_t kWhite = 0xFFFFFF;

// The last pixel converted in this call and its four ink values (cyan,
// magenta, yellow, black).
struct PixelCache {
  uint32_t rgb = kWhite;
  uint16_t ink[4] = {0, 0, 0, 0};
};

inline uint32_t PixelKey(const uint8_t* px) {
  return static_cast<uint32_t>(px[0]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[2];
}

// Converts the pixel unless the cache already holds it. In black-only
// printing black comes from the grey ink curve and the colours stay empty.
// Values are held to 0..1023, the range the kernels index their floor by.
// Returns whether the cache changed.
template <InkValues (*kLimit)(const InkValues*, InkValues*, const ColorContext*)>
inline bool LookUpPixel(const PageSetup* page, ColorContext* color, const uint8_t* px, bool blackOnly, PixelCache* cache) {
  const uint32_t rgb = PixelKey(px);
  if (rgb == cache->rgb) return false;
  InkValues raw;
  ConvertPixel(px, &raw, page, color);
  InkValues ink{};
  if (blackOnly) {
    ink.ink[INK_BLACK] = color->greyInkCurve[raw.ink[INK_BLACK] & 0xFF];
  } else {
    kLimit(&raw, &ink, color);
  }
  for (int k = 0; k < 4; ++k) cache->ink[k] = ink.ink[k] < kMaxInk ? ink.ink[k] : kMaxInk;
  cache->rgb = rgb;
  return true;
}

}  // namespace converters
