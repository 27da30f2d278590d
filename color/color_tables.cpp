// Colour table preparation for a band: the job's tables are chosen on its
// first band, the tone curves are rebuilt on every band.
#include "color/color.h"
#include "color/color_tables.h"
#include "color/color_context.h"
#include "page/page_context.h"

namespace {

// Computes the tags, reads the tables with `load` (1 when it read them) or
// takes the built-in ones, and builds the output curves with `build`.
template <typename Load>
const uint16_t* SelectWith(const PageSetup* page, ColorContext* color, int natural, Load load,
                           void (*build)(const PageSetup*, ColorContext*)) {
  ComputeTableTags(page, color, natural);
  color->curveSource = reinterpret_cast<const uint16_t*>(color->colorTableBuffer);
  color->gridLoadArea = reinterpret_cast<uint16_t*>(color->colorTableBuffer + kCurveAreaBytes);
  color->colorGrid = color->gridLoadArea;
  if (load() == 0) UseBuiltInTables(page, color, natural);

  color->inkCurves = color->derivedCurveArea + kInkCurveOffset;
  color->darknessCurves = reinterpret_cast<int16_t*>(color->derivedCurveArea + kDarknessCurveOffset);
  color->greyInkCurve = color->derivedCurveArea + kGreyInkCurveOffset;
  build(page, color);
  return color->colorGrid;
}

}  // namespace

const uint16_t* SelectColorTables(const PageSetup* page, ColorContext* color, int natural) {
  return SelectWith(page, color, natural, [page, color] { return LoadColorTables(color, ColorTableIndex(page)); },
                    BuildOutputCurves);
}

const uint16_t* SelectColorTablesFromBytes(const PageSetup* page, ColorContext* color, int natural, const uint8_t* data,
                                           size_t size,
                                           void (*buildOutputCurves)(const PageSetup*, ColorContext*)) {
  return SelectWith(page, color, natural, [=] { return ReadColorTableBytes(color, data, size); },
                    buildOutputCurves);
}

void PrepareColorTables(const PageSetup* page, ColorContext* color) {
  if (color->colorGrid == nullptr) {
    // With colour matching off the choice does not matter; naturalMatch
    // still holds the last Natural/Vivid setting.
    int natural;
    switch (page->colorMatch) {
      case 1: natural = kNotNatural; break;  // Vivid
      case 2: natural = kNatural; break;     // Natural
      default: natural = page->naturalMatch ? kNatural : kNotNatural; break;
    }
    color->colorGrid = SelectColorTables(page, color, natural);
  }
  BuildToneCurves(page, color);
}
