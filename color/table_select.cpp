// Which colour tables a job uses: the colour table file of its media, the
// two tags asked of that file, and the built-in tables otherwise.
#include "color/builtin_tables.h"
#include "color/color_tables.h"
#include "color/color_context.h"
#include "page/page_context.h"
#include "page/print_mode.h"

namespace {

// Media groups of the tag rules: plain paper (also with slow drying),
// coated and glossy papers, transparencies.
enum class MediaGroup { kPlain, kPaper, kTransparency };

struct MediaTableRow {
  int16_t kind;       // effective media kind (8: plain paper with slow drying)
  int tableIndex;     // colour table file
  uint16_t tagMedia;  // M part of both tags
  MediaGroup group;
};

constexpr int16_t kPlainSlowDrying = 8;

constexpr MediaTableRow kMediaTable[] = {
    {MEDIA_PLAIN, 0, 0x000, MediaGroup::kPlain},
    {MEDIA_INKJET, 1, 0x100, MediaGroup::kPaper},
    {MEDIA_GLOSSY, 2, 0x200, MediaGroup::kPaper},
    {MEDIA_KESTRIN_GLOSSY, 3, 0x300, MediaGroup::kPaper},
    {MEDIA_KESTRIN_GLOSSY_R, 5, 0x500, MediaGroup::kPaper},
    {MEDIA_TRANSPARENCY, 6, 0x600, MediaGroup::kTransparency},
    {kPlainSlowDrying, 7, 0x700, MediaGroup::kPlain},
};

// Media kinds that page setup never produces have no colour table file; their
// tags follow plain paper's rules, so that the tags in the context are still
// well defined. (The built-in tables do not depend on the media.)
constexpr MediaTableRow kUnknownMedia = {-1, kNoTableFile, 0x000, MediaGroup::kPlain};

const MediaTableRow& MediaRow(const PageSetup* page) {
  int16_t kind = page->mediaType == MEDIA_PLAIN && page->slowDrying == 1 ? kPlainSlowDrying : page->mediaType;
  for (const MediaTableRow& row : kMediaTable)
    if (row.kind == kind) return row;
  return kUnknownMedia;
}

int ResolutionClass(const PageSetup* page) { return ModeClass(page->printMode) >> 8; }

struct ResolutionPart {
  uint16_t r;          // R part of both tags
  bool ditherVariant;  // whether dither asks for a grid of its own (+0x30)
};

ResolutionPart ResolutionPartOf(MediaGroup group, const PageSetup* page, bool vivid) {
  int c = ResolutionClass(page);
  bool highRes = c == 5 || c == 6 || c == 7;
  switch (group) {
    case MediaGroup::kPlain:
      if (c == 1) return {0, true};
      if (c == 2) return {1, true};
      if (highRes) return {3, false};
      return {2, true};
    case MediaGroup::kPaper:
      if (c == 1 || c == 2 || c == 3) return {2, true};
      if (c == 6) return {4, false};
      if (c == 7) return {6, false};
      return {static_cast<uint16_t>(BaseMode(page->printMode) == MODE_GLOSSY_1200 ? 7 : 3), false};
    case MediaGroup::kTransparency:
      if (highRes) return {3, false};
      return {2, !vivid};
  }
  return {2, false};
}

// The built-in curve set and whether dither has grids of its own, by
// resolution class. From 1200 dpi up the diffusion grids serve every
// halftone method.
struct BuiltInChoice {
  BuiltInCurveSet curves;
  bool ditherGrids;
};

BuiltInChoice BuiltInChoiceOf(int c) {
  switch (c) {
    case 1: return {CURVES_S3072, true};
    case 2: return {CURVES_S2384, true};
    case 5: case 6: case 7: return {CURVES_S864, false};
    default: return {CURVES_S1440, true};
  }
}

// Built-in grid numbers by colour matching: {error diffusion, dither}.
constexpr int kBuiltInGridNumber[3][2] = {
    {1, 2},  // colour matching off
    {3, 5},  // Natural
    {4, 6},  // Vivid
};

constexpr uint16_t kGridTagBase = 0x8000;
constexpr uint16_t kCurveTagBase = 0xC000;
constexpr uint16_t kDitherGridTag = 0x30;
constexpr uint8_t kDitherSelector = 1;

}  // namespace

int ColorTableIndex(const PageSetup* page) { return MediaRow(page).tableIndex; }

void ComputeTableTags(const PageSetup* page, ColorContext* color, int natural) {
  const MediaTableRow& media = MediaRow(page);
  uint16_t matching = page->colorMatchOn == 0 ? 0x00 : (natural == kNatural ? 0x20 : 0x10);
  ResolutionPart res = ResolutionPartOf(media.group, page, matching == 0x10);
  uint16_t part = static_cast<uint16_t>(media.tagMedia + matching + res.r);
  color->curveTag = kCurveTagBase + part;
  color->gridTag = kGridTagBase + part;
  if (page->halftoneSelector == kDitherSelector && res.ditherVariant) color->gridTag += kDitherGridTag;
}

void UseBuiltInTables(const PageSetup* page, ColorContext* color, int natural) {
  BuiltInChoice choice = BuiltInChoiceOf(ResolutionClass(page));
  int matching = page->colorMatchOn == 0 ? 0 : (natural == kNatural ? 1 : 2);
  bool dither = page->halftoneSelector == kDitherSelector && choice.ditherGrids;
  color->colorGrid = kBuiltInGrids[kBuiltInGridNumber[matching][dither ? 1 : 0] - 1];
  color->curveSource = kBuiltInCurveSets[choice.curves];
  color->inkLimit = kBuiltInInkLimits[choice.curves];
}
