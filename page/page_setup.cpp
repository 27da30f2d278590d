// Page setup: fills the job's PageSetup from DeviceSettings and JobState
// and composes its print mode code, the JPEG decision, the raster layout,
// the hold mode and the halftoning choice of its pages.
#include "page/page_setup.h"

#include "base/job_state.h"
#include "page/page_context.h"
#include "page/print_mode.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

// Bits of pageFlags.
constexpr uint32_t PAGE_MIRROR = 0x01;
constexpr uint32_t PAGE_REVERSE = 0x02;

// Base mode by resolution index; 1200x1200 dpi on glossy media is 0x508.
constexpr PrintModeCode kBaseMode[] = {0x107, 0x205, 0x300, 0x500, 0x600, 0x700};
constexpr int kResolutionCount = 6;
constexpr int kResolution1200 = 3;

constexpr bool BaseModesAreComposed() {
  for (PrintModeCode m : kBaseMode) {
    if (!IsComposedBaseMode(m)) return false;
  }
  return IsComposedBaseMode(MODE_GLOSSY_1200);
}
static_assert(BaseModesAreComposed(), "a base mode outside the print mode table's composed modes");

// Media kind by the inner value of the "Media" option.
struct MediaKind {
  int16_t innerValue;
  int16_t mediaType;
};
constexpr MediaKind kMediaKinds[] = {
    {0, MEDIA_PLAIN},         {1, MEDIA_INKJET},          {2, MEDIA_GLOSSY},
    {3, MEDIA_TRANSPARENCY},  {5, MEDIA_KESTRIN_GLOSSY},  {8, MEDIA_KESTRIN_GLOSSY_R},
};

constexpr uint8_t kFeedCode = 7;
constexpr uint8_t kCompressionMethod = 2;
constexpr float kJpegQuality = 0.5f;
constexpr uint16_t kJpegSampling = 0x22;  // 2x2 luminance sampling

constexpr int16_t PAPER_A4 = 9;
constexpr int16_t PAPER_LETTER = 1;

// Raster layouts.
constexpr uint8_t LAYOUT_TRANSPARENCY = 4;
constexpr uint8_t LAYOUT_ENVELOPE = 0x10;
constexpr uint8_t LAYOUT_BORDERLESS = 0x80;
constexpr uint8_t LAYOUT_BORDERLESS_ALT = 0x01;  // with layoutFlags bit 0x10

int16_t MediaTypeOf(int16_t innerValue) {
  for (const MediaKind& kind : kMediaKinds) {
    if (kind.innerValue == innerValue) return kind.mediaType;
  }
  return MEDIA_PLAIN;  // no "Media" keyword has another inner value
}

bool IsGlossy(int16_t mediaType) {
  return mediaType == MEDIA_GLOSSY || mediaType == MEDIA_KESTRIN_GLOSSY ||
         mediaType == MEDIA_KESTRIN_GLOSSY_R;
}

// The envelope papers of the paper table: on plain paper they print with
// the envelope raster layout and never as JPEG. The halftone stage keys its
// levels on a wider list of the printer's envelope codes
// (IsDiffusionEnvelopeCode), which also holds codes that no paper keyword
// gives.
bool IsEnvelopePaper(int16_t paperCode) { return IsEnvelopePaperCode(paperCode); }

int8_t SignedByte(int value) { return static_cast<int8_t>(value & 0xFF); }

// Margins and printable sizes arrive in 1/72 inch; the context holds them
// in 1/600 inch. The factor is 8.333333 and the result is truncated toward
// zero after adding 0.5, so negated margins round toward zero.
int32_t ToSixHundredths(int value) { return static_cast<int32_t>(value * 8.333333 + 0.5); }

}  // namespace

void FillPageSetup(const JobState* job, PageSetup* page) {
  const DeviceSettings* device = job->device;
  const int printFlags = static_cast<uint16_t>(device->printFlags);
  const int paperFlags = device->paperFlags;

  page->colorMode = job->isColor == 1 ? 2 : 1;
  page->mediaType = MediaTypeOf(device->mediaType);

  page->slowDrying = (printFlags & PRINT_SLOW_DRYING) != 0 ? 1 : 0;
  page->reversePrinting = (printFlags & PRINT_REVERSE) != 0 ? 1 : 0;
  page->pageFlags = page->reversePrinting != 0 ? page->pageFlags | PAGE_REVERSE
                                             : page->pageFlags & ~PAGE_REVERSE;
  page->pageFlags = (printFlags & PRINT_MIRROR) != 0 ? page->pageFlags | PAGE_MIRROR
                                                    : page->pageFlags & ~PAGE_MIRROR;

  // An index outside 0..5 cannot come from the rc file; it is taken as
  // 600 dpi rather than read past the tables.
  const int resolution = device->resolutionIndex >= 0 && device->resolutionIndex < kResolutionCount
                             ? device->resolutionIndex
                             : 2;
  page->resolutionIndex = static_cast<uint8_t>(resolution);
  page->resolutionDpi = RasterDpiOf(kBaseMode[resolution]);

  page->paperSize = device->paperCode;
  page->borderless = (paperFlags & PAPER_BORDERLESS) != 0 ? 1 : 0;
  page->feedCode = kFeedCode;
  page->paperWidthTenthMm = static_cast<int16_t>(job->pageWidth120 * 254 / 120);
  page->paperThickness = static_cast<int16_t>((paperFlags >> 1) & 3);

  page->brightness = SignedByte(device->toneAdjust);
  page->contrast = SignedByte(device->toneAdjust >> 8);
  page->redKey = SignedByte(device->redGreenKeys);
  page->greenKey = SignedByte(device->redGreenKeys >> 8);
  page->blueKey = SignedByte(device->blueKeyWord);

  page->halftoneMethod = (printFlags & PRINT_DIFFUSION) != 0 ? 2 : 1;
  if ((printFlags & PRINT_NO_MATCHING) != 0) {
    page->colorMatchIndex = 2;
    page->colorMatchOn = 0;
    page->colorMatch = 3;  // naturalMatch keeps its value
  } else if ((printFlags & PRINT_VIVID) != 0) {
    page->colorMatchIndex = 0;
    page->naturalMatch = 0;
    page->colorMatch = 1;
    page->colorMatchOn = 1;
  } else {
    page->colorMatchIndex = 1;
    page->naturalMatch = 1;
    page->colorMatch = 2;
    page->colorMatchOn = 1;
  }

  page->compressionMethod = kCompressionMethod;
  page->twoBitLowRes = device->levelPercent >= 0 ? 1 : 0;
  page->bidirectional = (printFlags & PRINT_BIDIRECTIONAL) != 0 &&
                               (paperFlags & PAPER_BIDIRECTIONAL_OK) == PAPER_BIDIRECTIONAL_OK
                           ? 1
                           : 0;

  ComposePrintMode(page);
  page->pageSetSide = 0;

  if (JpegAllowed(page) == 0) {
    page->jpegPrinting = 0;
  } else if (job->jpegMode == 1) {  // SpeedPrior
    page->jpegPrinting = 1;
  } else if (job->jpegMode == 2) {  // QualityPrior
    page->jpegPrinting = 0;
  } else {  // Recommended: glossy media at 1200x1200 dpi
    page->jpegPrinting =
        page->mediaType != MEDIA_PLAIN && (page->printMode & MODE_BASE_MASK) == MODE_GLOSSY_1200 ? 1
                                                                                             : 0;
  }
  if (page->jpegPrinting == 1) {
    page->jpegQuality = kJpegQuality;
    page->jpegSampling = kJpegSampling;
  }

  page->rasterLayout = ComputeRasterLayout(page);

  page->paperWidth = device->pageWidth120 * 600 / 120;
  page->paperLength = device->pageHeight120 * 600 / 120;
  page->marginOffset1 = ToSixHundredths(-device->verticalMargin);
  page->marginOffset2 = ToSixHundredths(-device->horizontalMargin);
  page->printableWidth = ToSixHundredths(device->printableWidth);
  page->printableLength = ToSixHundredths(device->printableHeight);

  page->bandIndex = 0;
  page->inkFlags = 0;
  page->halftoneSelector = 0;
}

void ComposePrintMode(PageSetup* page) {
  const int resolution = page->resolutionIndex < kResolutionCount ? page->resolutionIndex : 2;
  PrintModeCode mode = kBaseMode[resolution];
  if (resolution == kResolution1200 && IsGlossy(page->mediaType)) mode = MODE_GLOSSY_1200;

  if (page->colorMode != 2) {
    mode |= MODE_MONO;
    if (page->mediaType != MEDIA_PLAIN || page->slowDrying == 1) mode |= MODE_INK_MASK;
  }
  // Monochrome at 150 dpi on plain paper without slow drying: 0x1106.
  if ((mode & (MODE_INK_MASK | MODE_CLASS_MASK)) == (MODE_MONO | MODE_CLASS_150)) mode -= 1;

  // Two bits per dot with "Natural" matching, or with no matching and error
  // diffusion, everywhere but at 150 dpi.
  if ((page->colorMatch == 2 || (page->colorMatch == 3 && page->halftoneMethod == 2)) &&
      (mode & MODE_CLASS_MASK) != MODE_CLASS_150) {
    mode |= MODE_TWO_BITS;
  }
  if (page->mediaType == MEDIA_TRANSPARENCY &&
      (BaseMode(mode) == MODE_CLASS_600 || BaseMode(mode) == MODE_CLASS_1200)) {
    mode |= MODE_TRANSPARENCY;
  }
  page->printMode = mode;
}

int JpegAllowed(const PageSetup* page) {
  if (page->mediaType == MEDIA_TRANSPARENCY) return 0;
  if (page->mediaType == MEDIA_PLAIN && (IsEnvelopePaper(page->paperSize) || page->colorMode != 2)) {
    return 0;
  }
  const PrintModeCode modeClass = page->printMode & MODE_CLASS_MASK;
  if (modeClass == MODE_CLASS_150 || modeClass == MODE_CLASS_300 || modeClass == MODE_CLASS_1200X6000) {
    return 0;
  }
  return page->pageSetSide == 0 ? 1 : 0;
}

uint8_t ComputeRasterLayout(const PageSetup* page) {
  uint8_t layout = 0;
  if (page->borderless == 1 && (page->printMode & MODE_CLASS_MASK) != MODE_CLASS_150) {
    layout = LAYOUT_BORDERLESS;
    if ((page->layoutFlags & 0x10) != 0) layout |= LAYOUT_BORDERLESS_ALT;
  }
  if (page->mediaType == MEDIA_TRANSPARENCY) return LAYOUT_TRANSPARENCY;
  if (page->mediaType == MEDIA_PLAIN && IsEnvelopePaper(page->paperSize)) return LAYOUT_ENVELOPE;
  return layout;
}

uint8_t HoldModeFlags(const PageSetup* page) {
  // The tail of every page is held at 150 dpi on A4 and Letter, unless the
  // job prints JPEG or holding is inhibited.
  if ((page->printMode & MODE_CLASS_MASK) == MODE_CLASS_150 &&
      (page->paperSize == PAPER_A4 || page->paperSize == PAPER_LETTER) && page->jpegPrinting == 0 &&
      page->holdInhibit == 0) {
    return OUT_HOLD_MODE | OUT_FIRST_PAGE;
  }
  return 0;
}

void DecidePageHalftone(PageSetup* page) {
  page->halftoneSelector = page->halftoneMethod == 1 ? HALFTONE_DITHER : HALFTONE_DIFFUSION;
  const bool plainKind = page->mediaType == MEDIA_PLAIN || page->mediaType == 12;
  if (ModeClass(page->printMode) >= MODE_CLASS_1200 || IsMonoAllPlanes(page->printMode) ||
      (plainKind && (page->slowDrying == 1 || page->pageSetSide != 0))) {
    page->halftoneSelector = HALFTONE_DIFFUSION;
  }

  // The two-bit bit selects 2 bits per dot; dither modes never carry it.
  page->printMode &= static_cast<PrintModeCode>(~MODE_TWO_BITS);
  if (page->halftoneSelector == HALFTONE_DIFFUSION) {
    const PrintModeCode resClass = ModeClass(page->printMode);
    if ((page->twoBitLowRes == 1 && resClass != MODE_CLASS_150) ||
        (page->twoBitLowRes != 1 && resClass >= MODE_CLASS_1200)) {
      page->printMode |= MODE_TWO_BITS;
    }
  }
}
