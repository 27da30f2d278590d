/*
 * Backs a colour context with buffers the fixture owns, so tests can convert single pixels.
 * UseBuiltIn or LoadFrom prepares the tables and curves and has to run before Convert.
 */
#include "color/color_test_support.h"

ColorJob::ColorJob()
    : ctx(std::make_unique<ColorStageContext>()),
      tone(1792),
      derived(18432 / 2),
      tables(kColorTableBytes / 2) {
  // Raw pointers into the vectors: resizing one would leave ctx dangling.
  ctx->toneCurves = tone.data();
  ctx->derivedCurveArea = derived.data();
  ctx->colorTableBuffer = reinterpret_cast<uint8_t*>(tables.data());
  ctx->colorMode = 2;
  ctx->colorMatch = 2;
  ctx->colorMatchOn = 1;
  ctx->naturalMatch = 1;
  ctx->printMode = 0x2300;
  // Not 1, so ConvertPixel skips its neutral rule.
  ctx->halftoneSelector = 2;
}

namespace {

void BuildCurves(ColorStageContext* ctx) {
  // Offsets count 16-bit entries, not bytes.
  ctx->inkCurves = ctx->derivedCurveArea + kInkCurveOffset;
  ctx->darknessCurves = reinterpret_cast<int16_t*>(ctx->derivedCurveArea + kDarknessCurveOffset);
  ctx->greyInkCurve = ctx->derivedCurveArea + kGreyInkCurveOffset;
  BuildOutputCurves(ctx, ctx);
  BuildToneCurves(ctx, ctx);
}

}  // namespace

void ColorJob::UseBuiltIn(int natural) {
  UseBuiltInTables(ctx.get(), ctx.get(), natural);
  BuildCurves(ctx.get());
}

int ColorJob::LoadFrom(const char* path, int natural) {
  ComputeTableTags(ctx.get(), ctx.get(), natural);
  ctx->curveSource = reinterpret_cast<const uint16_t*>(ctx->colorTableBuffer);
  ctx->gridLoadArea = reinterpret_cast<uint16_t*>(ctx->colorTableBuffer + kCurveAreaBytes);
  ctx->colorGrid = ctx->gridLoadArea;
  int result = ReadColorTableFile(ctx.get(), path);
  // Runs whatever the read returned; only the result reports a failure.
  BuildCurves(ctx.get());
  return result;
}

InkValues ColorJob::Convert(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t rgb[3] = {r, g, b};
  InkValues out{};
  // Grid values only, before any ink limiter.
  ConvertPixel(rgb, &out, ctx.get(), ctx.get());
  return out;
}
