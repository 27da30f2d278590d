// Colour table preparation for a band: the job's tables are chosen on its
// first band, the tone curves are rebuilt on every band.
#include "color/color.h"
#include "color/color_tables.h"
#include "page/print_context.h"

namespace {

// Computes the tags, reads the tables with `load` (1 when it read them) or
// takes the built-in ones, and builds the output curves with `build`.
template <typename Load>
const uint16_t* SelectWith(PrintContext* ctx, int natural, Load load,
                           void (*build)(PrintContext*)) {
  ComputeTableTags(ctx, natural);
  ctx->curveSource = reinterpret_cast<const uint16_t*>(ctx->colorTableBuffer);
  ctx->gridLoadArea = reinterpret_cast<uint16_t*>(ctx->colorTableBuffer + kCurveAreaBytes);
  ctx->colorGrid = ctx->gridLoadArea;
  if (load() == 0) UseBuiltInTables(ctx, natural);

  ctx->inkCurves = ctx->derivedCurveArea + kInkCurveOffset;
  ctx->darknessCurves = reinterpret_cast<int16_t*>(ctx->derivedCurveArea + kDarknessCurveOffset);
  ctx->greyInkCurve = ctx->derivedCurveArea + kGreyInkCurveOffset;
  build(ctx);
  return ctx->colorGrid;
}

}  // namespace

const uint16_t* SelectColorTables(PrintContext* ctx, int natural) {
  return SelectWith(ctx, natural, [ctx] { return LoadColorTables(ctx, ColorTableIndex(ctx)); },
                    BuildOutputCurves);
}

const uint16_t* SelectColorTablesFromBytes(PrintContext* ctx, int natural, const uint8_t* data,
                                           size_t size,
                                           void (*buildOutputCurves)(PrintContext*)) {
  return SelectWith(ctx, natural, [=] { return ReadColorTableBytes(ctx, data, size); },
                    buildOutputCurves);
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
