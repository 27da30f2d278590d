// Colour table preparation for a band: the job's tables are chosen on its
// first band, the tone curves are rebuilt on every band.
#include "color/color.h"
#include "color/color_tables.h"
#include "page/print_context.h"

const uint16_t* SelectColorTables(PrintContext* ctx, int natural) {
  ComputeTableTags(ctx, natural);
  ctx->curveSource = reinterpret_cast<const uint16_t*>(ctx->colorTableBuffer);
  ctx->gridLoadArea = reinterpret_cast<uint16_t*>(ctx->colorTableBuffer + kCurveAreaBytes);
  ctx->colorGrid = ctx->gridLoadArea;
  if (LoadColorTables(ctx, ColorTableIndex(ctx)) == 0) UseBuiltInTables(ctx, natural);

  ctx->inkCurves = ctx->derivedCurveArea + kInkCurveOffset;
  ctx->darknessCurves = reinterpret_cast<int16_t*>(ctx->derivedCurveArea + kDarknessCurveOffset);
  ctx->greyInkCurve = ctx->derivedCurveArea + kGreyInkCurveOffset;
  BuildOutputCurves(ctx);
  return ctx->colorGrid;
}

void PrepareColorTables(PrintContext* ctx) {
  if (ctx->colorGrid == nullptr) {
    // With colour matching off the choice does not matter; naturalMatch
    // still holds the last Natural/Vivid setting.
    int natural;
    switch (ctx->colorMatch) {
      case 1: natural = kNotNatural; break;  // Vivid
      case 2: natural = kNatural; break;     // Natural
      default: natural = ctx->naturalMatch ? kNatural : kNotNatural; break;
    }
    ctx->colorGrid = SelectColorTables(ctx, natural);
  }
  BuildToneCurves(ctx);
}
