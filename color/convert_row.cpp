// Row colour conversion: table preparation, the portable row code and the
// choice of code. The arithmetic is that of convert.cpp with every per-pixel
// decision turned into a selection:
//   - paper white (255, 255, 255) skips the tone curves: its curved values
//     are selected, not branched to;
//   - a curved value of 255 stands for node 16: the prepared node tables
//     hold 256 there, so cell = min(v >> 4, 15) and fraction = v - 16 cell;
//   - black (sum 0) and white (sum 765) need no case of their own: their
//     weight records put the whole weight on one corner, and the exact
//     reciprocal returns that corner's value; only the neutral rule of
//     dither leaves them out;
//   - the limiters compute their scale for every pixel (256 when the total
//     is under the limit, 0 when black alone reaches it).
#include "color/convert_row.h"

#include <algorithm>

#include "color/color_tables.h"
#include "color/interpolation.h"
#include "color/color_context.h"
#include "page/page_context.h"

namespace {

constexpr int kCurveEntries = 1024;
constexpr int kMaxInk = 1023;

// Darkness index of the brightest curved channel (node values, 256 = 255).
inline int DarknessIndex(int brightestNode) {
  const int darkness = 4 * (255 - std::min(brightestNode, 255));
  return darkness > 1019 ? 1023 : darkness;
}

// The colour-ink scale of both limiters: 256 (unchanged) when the total is
// under the limit, 0 when black alone reaches it, else the room black
// leaves over the colour total, in 256ths.
inline uint32_t LimitScale(uint32_t total, uint32_t black, uint32_t limit) {
  const bool over = total > limit;
  const bool blackFull = black >= limit;
  const uint32_t room = blackFull ? 0 : (limit - black) * 256;
  const uint32_t colourTotal = over && !blackFull ? total - black : 1;
  const uint32_t scaled = room / colourTotal;
  return over ? scaled : 256;
}

template <RowFinish kFinish>
inline void ConvertColourPixel(const RowConversion& c, const uint8_t* px, InkValues* out) {
  const bool white = (px[0] & px[1] & px[2]) == 255;
  const int r = white ? 256 : c.node[0][px[0]];
  const int g = white ? 256 : c.node[1][px[1]];
  const int b = white ? 256 : c.node[2][px[2]];
  const int cr = std::min(r >> 4, 15), cg = std::min(g >> 4, 15), cb = std::min(b >> 4, 15);
  const int fr = r - 16 * cr, fg = g - 16 * cg, fb = b - 16 * cb;
  const CornerWeights& w = kCornerWeights[(fb * kFractionSteps + fg) * kFractionSteps + fr];
  const uint16_t* cell = c.grid + cr * kRedStride + cg * kGreenStride + cb * kBlueStride;
  uint32_t s[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j) {
    const uint16_t* p = cell + w.offset[j];
    for (int k = 0; k < 4; ++k) s[k] += w.weight[j] * uint32_t{p[k]};
  }
  uint32_t v[4];
  for (int k = 0; k < 4; ++k) v[k] = static_cast<uint32_t>((s[k] * w.magic) >> kMagicShift);
  // Black and paper white keep their grid values (their corner is returned
  // before the neutral rule).
  const bool neutral = c.neutralAsBlack != 0 && r == g && g == b && r != 0 && r != 256;
  v[INK_MAGENTA] = neutral ? v[INK_CYAN] : v[INK_MAGENTA];
  v[INK_YELLOW] = neutral ? v[INK_CYAN] : v[INK_YELLOW];
  v[INK_BLACK] = neutral ? std::max(v[INK_BLACK], v[INK_CYAN]) : v[INK_BLACK];

  uint32_t a[4];
  const uint32_t limit = c.inkLimit;
  if constexpr (kFinish == RowFinish::kBlackOnly) {
    out->ink[INK_CYAN] = out->ink[INK_MAGENTA] = out->ink[INK_YELLOW] = 0;
    out->ink[INK_BLACK] = static_cast<uint16_t>(c.greyInk[v[INK_BLACK] & 0xFF]);
    return;
  } else if constexpr (kFinish == RowFinish::kLimitSeparate) {
    const int di = DarknessIndex(std::max(r, std::max(g, b)));
    for (int k = 0; k < 4; ++k) {
      const int sum = static_cast<int16_t>(v[k] + static_cast<uint32_t>(c.darkness[k][di]));
      a[k] = static_cast<uint32_t>(c.ink[k][std::clamp(sum, 0, kMaxInk)]);
    }
    const uint32_t black = a[INK_BLACK];
    const uint32_t total = (a[0] + a[1] + a[2] + a[3]) & 0xFFFF;
    const uint32_t scale = LimitScale(total, black, limit);
    for (int k = 0; k < 3; ++k) out->ink[k] = static_cast<uint16_t>(a[k] * scale / 256);
    out->ink[INK_BLACK] = static_cast<uint16_t>(total > limit && black >= limit ? limit : black);
  } else {
    for (int k = 0; k < 4; ++k) a[k] = static_cast<uint32_t>(c.ink[k][std::min<uint32_t>(v[k], kMaxInk)]);
    const uint32_t black = a[INK_BLACK];
    uint32_t excess[3];
    for (int k = 0; k < 3; ++k) excess[k] = std::max(a[k], black) - black;
    const uint32_t total = (excess[0] + excess[1] + excess[2] + black) & 0xFFFF;
    const uint32_t scale = LimitScale(total, black, limit);
    const bool cleared = total > limit && black >= limit;
    for (int k = 0; k < 3; ++k)
      out->ink[k] = static_cast<uint16_t>(cleared ? 0 : black + excess[k] * scale / 256);
    out->ink[INK_BLACK] = static_cast<uint16_t>(cleared ? limit : black);
  }
}

template <RowFinish kFinish>
void ConvertColourRow(const RowConversion& c, const uint8_t* rgb, uint32_t pixels, InkValues* out) {
  for (uint32_t i = 0; i < pixels; ++i) ConvertColourPixel<kFinish>(c, rgb + 3 * i, out + i);
}

// Grey jobs: the grey level of ConvertPixel, then the prepared result.
void ConvertGreyRow(const RowConversion& c, const uint8_t* rgb, uint32_t pixels, InkValues* out) {
  for (uint32_t i = 0; i < pixels; ++i, rgb += 3)
    out[i] = c.grey[(30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100];
}

bool DetectAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace

InkValues ConvertPixelAndFinish(const PageSetup* page, ColorContext* color, const uint8_t* rgb, RowFinish finish) {
  InkValues raw, ink{};
  ConvertPixel(rgb, &raw, page, color);
  if (finish == RowFinish::kBlackOnly)
    ink.ink[INK_BLACK] = color->greyInkCurve[raw.ink[INK_BLACK] & 0xFF];
  else if (finish == RowFinish::kLimitSeparate)
    LimitInkSeparate(&raw, &ink, color);
  else
    LimitInkShared(&raw, &ink, color);
  return ink;
}

bool RowCodeAvx2Available() {
  static const bool available = DetectAvx2() && Avx2RowFunction(RowFinish::kLimitSeparate, true) != nullptr;
  return available;
}

ConvertRowFn PortableRowFunction(RowFinish finish, bool colour) {
  if (!colour) return ConvertGreyRow;
  switch (finish) {
    case RowFinish::kLimitSeparate: return ConvertColourRow<RowFinish::kLimitSeparate>;
    case RowFinish::kLimitShared: return ConvertColourRow<RowFinish::kLimitShared>;
    case RowFinish::kBlackOnly: return ConvertColourRow<RowFinish::kBlackOnly>;
  }
  return nullptr;
}

bool PrepareRowConversion(const PageSetup* page, ColorContext* color, RowFinish finish, RowCode code, RowConversion* conv) {
  if (color->toneCurves == nullptr || color->greyInkCurve == nullptr)
    return false;
  const bool colour = page->colorMode == 2;
  // Grey jobs printed in black alone never read the grid or the limiter.
  const bool greyBlackOnly = !colour && IsBlackOnlyJob(page);
  // (The limiters would read a darkness index that ConvertPixel leaves as
  // it is on that path, and the curves they need are not built.)
  if (greyBlackOnly && finish != RowFinish::kBlackOnly) return false;
  if (!greyBlackOnly && (color->colorGrid == nullptr || color->inkCurves == nullptr || color->darknessCurves == nullptr))
    return false;
  const bool avx2 = code == RowCode::kAvx2 || (code == RowCode::kBest && RowCodeAvx2Available());
  if (avx2 && !RowCodeAvx2Available()) return false;

  conv->colour = colour ? 1 : 0;
  conv->grid = color->colorGrid;
  conv->inkLimit = color->inkLimit;
  conv->neutralAsBlack = page->halftoneSelector == 1 ? 1 : 0;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) {
      const int v = color->toneCurves[(TONE_RED + c) * kToneCurveEntries + i];
      conv->node[c][i] = v == 255 ? 256 : v;
    }
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < kCurveEntries; ++i) {
      conv->darkness[k][i] = greyBlackOnly ? 0 : color->darknessCurves[kCurveEntries * k + i];
      conv->ink[k][i] = greyBlackOnly ? 0 : color->inkCurves[kCurveEntries * k + i];
    }
  for (int i = 0; i < 256; ++i) {
    conv->greyInk[i] = color->greyInkCurve[i];
    const int di = DarknessIndex(i);
    for (int pair = 0; pair < 2; ++pair)
      conv->darknessPairs[pair][i] = static_cast<int32_t>(
          static_cast<uint32_t>(static_cast<uint16_t>(conv->darkness[2 * pair][di])) |
          static_cast<uint32_t>(static_cast<uint16_t>(conv->darkness[2 * pair + 1][di])) << 16);
  }
  if (!colour) {
    // Every grey level through the per-pixel functions; (g, g, g) has grey
    // level g, as (30 + 59 + 11) g / 100 = g.
    const int16_t darknessIndex = color->darknessIndex;
    for (int level = 0; level < 256; ++level) {
      const uint8_t rgb[3] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level)};
      conv->grey[level] = ConvertPixelAndFinish(page, color, rgb, finish);
    }
    color->darknessIndex = darknessIndex;
  }
  conv->convert = avx2 ? Avx2RowFunction(finish, colour) : PortableRowFunction(finish, colour);
  return conv->convert != nullptr;
}
