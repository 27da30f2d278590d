#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/color.h"
#include "color/color_tables.h"
#include "fuzz/harnesses.h"
#include "color/color_context.h"

namespace {

constexpr int16_t kMediaKinds[] = {MEDIA_PLAIN,          MEDIA_INKJET,           MEDIA_GLOSSY,
                                   MEDIA_KESTRIN_GLOSSY, MEDIA_KESTRIN_GLOSSY_R, MEDIA_TRANSPARENCY,
                                   -1};
constexpr size_t kMediaKindCount = sizeof kMediaKinds / sizeof kMediaKinds[0];

// The job work memory that colour preparation and conversion use, sized as
// the job loop allocates it; made once, reused by every input.
struct ColorWork {
  std::vector<uint8_t> tone = std::vector<uint8_t>(kToneCurveCount * kToneCurveEntries);
  std::vector<uint16_t> derived = std::vector<uint16_t>(kDerivedCurveEntries);
  std::vector<uint16_t> tables = std::vector<uint16_t>(kColorTableBytes / 2);
  ColorStageContext ctx{};
};

// Pixels that reach the corners, the grey axis and the middle of the grid.
constexpr uint8_t kPixels[][3] = {
    {0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
    {0, 0, 255}, {1, 2, 3},       {240, 241, 255}, {16, 32, 200}, {254, 254, 254},
};

void CheckInks(const InkValues& v) {
  // Ink amounts index 1024-entry curves.
  for (uint16_t ink : v.ink) {
    if (ink > 1023) std::abort();
  }
}

void Convert(const uint8_t* rgb, ColorStageContext* ctx) {
  InkValues grid{};
  ConvertPixel(rgb, &grid, ctx, ctx);
  CheckInks(grid);
  InkValues limited{};
  CheckInks(LimitInkSeparate(&grid, &limited, ctx));
  CheckInks(LimitInkShared(&grid, &limited, ctx));
}

// The output curves of the last few curve sets. For a job that is not
// black-only, BuildOutputCurves writes the whole derived curve area from the
// curve set alone (4 x 256 ink, 4 x 256 darkness and 256 black-only
// entries), so a set seen before gives back the very bytes it gave then;
// only a set not in the cache is resampled (8192 entries in floating point,
// most of the harness's time otherwise). Mutations mostly leave the curve set
// alone, and a broken file falls back to one of a few built-in sets.
constexpr size_t kCurveSetEntries = 9 * 256;
constexpr size_t kCachedCurveSets = 16;

struct CachedCurves {
  bool used = false;
  uint64_t hash = 0;
  uint16_t source[kCurveSetEntries];
  uint16_t derived[kDerivedCurveEntries];
};

uint64_t HashCurveSet(const uint16_t* source) {
  uint64_t h = 0xCBF29CE484222325u;
  for (size_t i = 0; i < kCurveSetEntries; ++i) h = (h ^ source[i]) * 0x100000001B3u;
  return h;
}

void BuildOutputCurvesCached(const PageSetup* page, ColorContext* ctx) {
  // A black-only job builds only the 256-entry grey curve and leaves the
  // rest of the area as it was: no cache.
  if (IsBlackOnlyJob(page)) {
    BuildOutputCurves(page, ctx);
    return;
  }
  static CachedCurves* cache = new CachedCurves[kCachedCurveSets];
  const uint64_t hash = HashCurveSet(ctx->curveSource);
  CachedCurves& slot = cache[hash % kCachedCurveSets];
  const size_t derivedBytes = kDerivedCurveEntries * sizeof(uint16_t);
  if (slot.used && slot.hash == hash &&
      std::memcmp(slot.source, ctx->curveSource, sizeof slot.source) == 0) {
    std::memcpy(ctx->derivedCurveArea, slot.derived, derivedBytes);
    return;
  }
  BuildOutputCurves(page, ctx);
  slot.used = true;
  slot.hash = hash;
  std::memcpy(slot.source, ctx->curveSource, sizeof slot.source);
  std::memcpy(slot.derived, ctx->derivedCurveArea, derivedBytes);
}

}  // namespace

int DecodeColorSettings(const uint8_t* prefix, ColorStageContext* ctx) {
  ctx->mediaType = kMediaKinds[(prefix[0] & 0x7) % kMediaKindCount];
  ctx->slowDrying = (prefix[0] & 0x80) != 0 ? 1 : 0;
  ctx->printMode = static_cast<PrintModeCode>(((prefix[1] >> 4) & 0x7) << 8 | (prefix[1] & 0xF) |
                                        ((prefix[2] & 0x10) != 0 ? 0x1000 : 0) |
                                        ((prefix[2] & 0x20) != 0 ? 0x4000 : 0));
  ctx->colorMode = (prefix[2] & 0x1) != 0 ? 2 : 1;
  ctx->colorMatchOn = (prefix[2] & 0x2) != 0 ? 1 : 0;
  ctx->halftoneSelector = (prefix[2] & 0x8) != 0 ? 1 : 2;
  ctx->brightness = static_cast<int8_t>(prefix[3]);
  ctx->contrast = static_cast<int8_t>(prefix[4]);
  ctx->redKey = static_cast<int8_t>(prefix[5]);
  ctx->greenKey = static_cast<int8_t>(prefix[6]);
  ctx->blueKey = static_cast<int8_t>(prefix[7]);
  return (prefix[2] & 0x4) != 0 ? kNatural : kNotNatural;
}

int FuzzColorTable(const uint8_t* data, size_t size) {
  if (size < kColorSettingsBytes) return 0;
  static ColorWork* work = new ColorWork;
  ColorStageContext* ctx = &work->ctx;
  *ctx = ColorStageContext{};
  ctx->toneCurves = work->tone.data();
  ctx->derivedCurveArea = work->derived.data();
  ctx->colorTableBuffer = reinterpret_cast<uint8_t*>(work->tables.data());
  const int natural = DecodeColorSettings(data, ctx);

  ctx->colorGrid = SelectColorTablesFromBytes(ctx, ctx, natural, data + kColorSettingsBytes,
                                              size - kColorSettingsBytes,
                                              BuildOutputCurvesCached);
  BuildToneCurves(ctx, ctx);

  for (const auto& rgb : kPixels) Convert(rgb, ctx);
  // And a few pixels of the input itself.
  for (size_t i = 0; i + 3 <= size && i < 30; i += 3) Convert(data + i, ctx);
  return 0;
}
