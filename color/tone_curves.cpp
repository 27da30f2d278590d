// The tone curves of the user's colour enhancement settings and the output
// curves derived from the job's curve set.
#include "color/color_tables.h"
#include "color/color_context.h"
#include "page/page_context.h"
#include "page/print_mode.h"

namespace {

// A value taken as a 16-bit signed number, limited to 0..255.
uint8_t ClampTone(int value) {
  // The narrowing comes before the limits, so a value past 32767 wraps: 40000 becomes -25536 and
  // yields 0, not 255.
  int16_t v = static_cast<int16_t>(value);
  return static_cast<uint8_t>(v <= 0 ? 0 : (v > 255 ? 255 : v));
}

constexpr uint32_t kCurveEntries = 256;
constexpr int kOutputEntries = 1024;

}  // namespace

void BuildToneCurves(const PageSetup* page, ColorContext* color) {
  uint8_t* t0 = color->toneCurves + TONE_BRIGHTNESS * kToneCurveEntries;
  uint8_t* t1 = color->toneCurves + TONE_CONTRAST * kToneCurveEntries;
  for (int i = 0; i < 256; ++i) {
    t0[i] = ClampTone(i + page->brightness * 255 / 128);
    // Contrast pivots on 128, which stays fixed: at contrast 64, 192 becomes 224 and 64 becomes
    // 32.
    t1[i] = ClampTone(i + (i - 128) * page->contrast / 128);
  }
  // Brightness first, then the key of the channel, then contrast.
  const int16_t keys[3] = {page->redKey, page->greenKey, page->blueKey};
  for (int c = 0; c < 3; ++c) {
    uint8_t* curve = color->toneCurves + (TONE_RED + c) * kToneCurveEntries;
    for (int i = 0; i < 256; ++i) {
      int v = t0[i];
      // The key scales the level, so 0 stays 0 and key 64 turns 100 into 150. Clamping before the
      // lookup keeps the index inside t1.
      curve[i] = t1[ClampTone(v + v * keys[c] / 128)];
    }
  }
  uint8_t* grey = color->toneCurves + TONE_GREY * kToneCurveEntries;
  for (int i = 0; i < 256; ++i) grey[i] = t1[t0[i]];
}

// Spreads i = 0..1023 over the n source entries and interpolates linearly between neighbours,
// scaling 65535 to 1023 and dropping the fraction. At i = 1023 the position is the last entry, and
// the e + 1 test keeps the read inside the source.
uint16_t ResampleCurve(int n, const uint16_t* source, int i) {
  double p = (static_cast<double>(i) / 1023) * (n - 1);
  int e = static_cast<int>(p);
  double d = p - e;
  double level = d == 0 || e + 1 >= n ? source[e] : d * source[e + 1] + (1 - d) * source[e];
  return static_cast<uint16_t>(1023 * level / 65535);
}

// Samples are reinterpreted as signed before interpolation, since blending raw words across zero
// would give wrong levels. The divisor stays 65535, so results span -511..511.
int16_t ResampleSignedCurve(int n, const uint16_t* source, int i) {
  double p = (static_cast<double>(i) / 1023) * (n - 1);
  int e = static_cast<int>(p);
  double d = p - e;
  double s0 = static_cast<int16_t>(source[e]);
  double level = d == 0 || e + 1 >= n ? s0 : d * static_cast<int16_t>(source[e + 1]) + (1 - d) * s0;
  return static_cast<int16_t>(1023 * level / 65535);
}

// Reads color->curveSource, which must be set first. Black-only jobs leave inkCurves and
// darknessCurves untouched.
void BuildOutputCurves(const PageSetup* page, ColorContext* color) {
  const uint16_t* source = color->curveSource;
  if (!IsBlackOnlyJob(page)) {
    for (int k = 0; k < 4; ++k) {
      const uint16_t* ink = source + (CURVE_INK + k) * kCurveEntries;
      const uint16_t* darkness = source + (CURVE_DARKNESS + k) * kCurveEntries;
      for (int i = 0; i < kOutputEntries; ++i) {
        color->inkCurves[kOutputEntries * k + i] = ResampleCurve(kCurveEntries, ink, i);
        color->darknessCurves[kOutputEntries * k + i] = ResampleSignedCurve(kCurveEntries, darkness, i);
      }
    }
  }
  const uint16_t* blackOnly = source + CURVE_BLACK_ONLY * kCurveEntries;
  // Only rescaled, not resampled: the grey curve keeps 256 entries.
  for (uint32_t i = 0; i < kCurveEntries; ++i)
    color->greyInkCurve[i] = static_cast<uint16_t>(blackOnly[i] * 1023u / 65535u);
}
