// Page setup: fills the job's PrintContext from DeviceSettings and JobState
// and composes its print mode code, the JPEG decision, the raster layout
// and the hold mode.
#include "page/page_setup.h"

#include "base/job_state.h"
#include "page/print_context.h"
#include "page/print_mode.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/paper_table.h"

namespace {

// Print flags of DeviceSettings.
constexpr int PRINT_BIDIRECTIONAL = 0x10;
constexpr int PRINT_MIRROR = 0x40;
constexpr int PRINT_VIVID = 0x80;
constexpr int PRINT_NO_MATCHING = 0x100;
constexpr int PRINT_DIFFUSION = 0x200;
constexpr int PRINT_SLOW_DRYING = 0x4000;
constexpr int PRINT_REVERSE = 0x8000;

// Paper flags of DeviceSettings.
constexpr int PAPER_BORDERLESS = 0x40;
constexpr int PAPER_BIDIRECTIONAL_OK = 0x38;

// Bits of pageFlags.
constexpr uint32_t PAGE_MIRROR = 0x01;
constexpr uint32_t PAGE_REVERSE = 0x02;

// Base mode by resolution index; 1200x1200 dpi on glossy media is 0x508.
constexpr PrintModeCode kBaseMode[] = {0x107, 0x205, 0x300, 0x500, 0x600, 0x700};
constexpr int16_t kResolutionDpi[] = {150, 300, 600, 600, 600, 600};
constexpr int kResolutionCount = 6;
constexpr int kResolution1200 = 3;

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

void SetupPrintContext(JobState* job) {
  PrintContext* ctx = job->context;
  const DeviceSettings* device = job->device;
  const int printFlags = static_cast<uint16_t>(device->printFlags);
  const int paperFlags = device->paperFlags;

  ctx->colorMode = job->isColor == 1 ? 2 : 1;
  ctx->mediaType = MediaTypeOf(device->mediaType);

  ctx->slowDrying = (printFlags & PRINT_SLOW_DRYING) != 0 ? 1 : 0;
  ctx->reversePrinting = (printFlags & PRINT_REVERSE) != 0 ? 1 : 0;
  ctx->pageFlags = ctx->reversePrinting != 0 ? ctx->pageFlags | PAGE_REVERSE
                                             : ctx->pageFlags & ~PAGE_REVERSE;
  ctx->pageFlags = (printFlags & PRINT_MIRROR) != 0 ? ctx->pageFlags | PAGE_MIRROR
                                                    : ctx->pageFlags & ~PAGE_MIRROR;

  // An index outside 0..5 cannot come from the rc file; it is taken as
  // 600 dpi rather than read past the tables.
  const int resolution = device->resolutionIndex >= 0 && device->resolutionIndex < kResolutionCount
                             ? device->resolutionIndex
                             : 2;
  ctx->resolutionIndex = static_cast<uint8_t>(resolution);
  ctx->resolutionDpi = kResolutionDpi[resolution];

  ctx->paperSize = device->paperCode;
  ctx->borderless = (paperFlags & PAPER_BORDERLESS) != 0 ? 1 : 0;
  ctx->feedCode = kFeedCode;
  ctx->paperWidthTenthMm = static_cast<int16_t>(job->pageWidth120 * 254 / 120);
  ctx->paperThickness = static_cast<int16_t>((paperFlags >> 1) & 3);

  ctx->brightness = SignedByte(device->toneAdjust);
  ctx->contrast = SignedByte(device->toneAdjust >> 8);
  ctx->redKey = SignedByte(device->redGreenKeys);
  ctx->greenKey = SignedByte(device->redGreenKeys >> 8);
  ctx->blueKey = SignedByte(device->blueKeyWord);

  ctx->halftoneMethod = (printFlags & PRINT_DIFFUSION) != 0 ? 2 : 1;
  if ((printFlags & PRINT_NO_MATCHING) != 0) {
    ctx->colorMatchIndex = 2;
    ctx->colorMatchOn = 0;
    ctx->colorMatch = 3;  // naturalMatch keeps its value
  } else if ((printFlags & PRINT_VIVID) != 0) {
    ctx->colorMatchIndex = 0;
    ctx->naturalMatch = 0;
    ctx->colorMatch = 1;
    ctx->colorMatchOn = 1;
  } else {
    ctx->colorMatchIndex = 1;
    ctx->naturalMatch = 1;
    ctx->colorMatch = 2;
    ctx->colorMatchOn = 1;
  }

  ctx->compressionMethod = kCompressionMethod;
  ctx->twoBitLowRes = device->levelPercent >= 0 ? 1 : 0;
  ctx->bidirectional = (printFlags & PRINT_BIDIRECTIONAL) != 0 &&
                               (paperFlags & PAPER_BIDIRECTIONAL_OK) == PAPER_BIDIRECTIONAL_OK
                           ? 1
                           : 0;

  ComposePrintMode(ctx);
  ctx->pageSetSide = 0;

  if (JpegAllowed(ctx) == 0) {
    ctx->jpegPrinting = 0;
  } else if (job->jpegMode == 1) {  // SpeedPrior
    ctx->jpegPrinting = 1;
  } else if (job->jpegMode == 2) {  // QualityPrior
    ctx->jpegPrinting = 0;
  } else {  // Recommended: glossy media at 1200x1200 dpi
    ctx->jpegPrinting =
        ctx->mediaType != MEDIA_PLAIN && (ctx->printMode & MODE_BASE_MASK) == MODE_GLOSSY_1200 ? 1
                                                                                             : 0;
  }
  if (ctx->jpegPrinting == 1) {
    ctx->jpegQuality = kJpegQuality;
    ctx->jpegSampling = kJpegSampling;
  }

  ctx->rasterLayout = ComputeRasterLayout(ctx);

  ctx->paperWidth = device->pageWidth120 * 600 / 120;
  ctx->paperLength = device->pageHeight120 * 600 / 120;
  ctx->marginOffset1 = ToSixHundredths(-device->verticalMargin);
  ctx->marginOffset2 = ToSixHundredths(-device->horizontalMargin);
  ctx->printableWidth = ToSixHundredths(device->printableWidth);
  ctx->printableLength = ToSixHundredths(device->printableHeight);

  ctx->bandIndex = 0;
  ctx->colorGrid = nullptr;
  ctx->inkFlags = 0;
  ctx->halftoneSelector = 0;
}

void ComposePrintMode(PrintContext* ctx) {
  const int resolution = ctx->resolutionIndex < kResolutionCount ? ctx->resolutionIndex : 2;
  PrintModeCode mode = kBaseMode[resolution];
  if (resolution == kResolution1200 && IsGlossy(ctx->mediaType)) mode = MODE_GLOSSY_1200;

  if (ctx->colorMode != 2) {
    mode |= MODE_MONO;
    if (ctx->mediaType != MEDIA_PLAIN || ctx->slowDrying == 1) mode |= MODE_INK_MASK;
  }
  // Monochrome at 150 dpi on plain paper without slow drying: 0x1106.
  if ((mode & (MODE_INK_MASK | MODE_CLASS_MASK)) == (MODE_MONO | MODE_CLASS_150)) mode -= 1;

  // Two bits per dot with "Natural" matching, or with no matching and error
  // diffusion, everywhere but at 150 dpi.
  if ((ctx->colorMatch == 2 || (ctx->colorMatch == 3 && ctx->halftoneMethod == 2)) &&
      (mode & MODE_CLASS_MASK) != MODE_CLASS_150) {
    mode |= MODE_TWO_BITS;
  }
  if (ctx->mediaType == MEDIA_TRANSPARENCY &&
      (BaseMode(mode) == MODE_CLASS_600 || BaseMode(mode) == MODE_CLASS_1200)) {
    mode |= MODE_TRANSPARENCY;
  }
  ctx->printMode = mode;
}

int JpegAllowed(const PrintContext* ctx) {
  if (ctx->mediaType == MEDIA_TRANSPARENCY) return 0;
  if (ctx->mediaType == MEDIA_PLAIN && (IsEnvelopePaper(ctx->paperSize) || ctx->colorMode != 2)) {
    return 0;
  }
  const PrintModeCode modeClass = ctx->printMode & MODE_CLASS_MASK;
  if (modeClass == MODE_CLASS_150 || modeClass == MODE_CLASS_300 || modeClass == MODE_CLASS_1200X6000) {
    return 0;
  }
  return ctx->pageSetSide == 0 ? 1 : 0;
}

uint8_t ComputeRasterLayout(const PrintContext* ctx) {
  uint8_t layout = 0;
  if (ctx->borderless == 1 && (ctx->printMode & MODE_CLASS_MASK) != MODE_CLASS_150) {
    layout = LAYOUT_BORDERLESS;
    if ((ctx->layoutFlags & 0x10) != 0) layout |= LAYOUT_BORDERLESS_ALT;
  }
  if (ctx->mediaType == MEDIA_TRANSPARENCY) return LAYOUT_TRANSPARENCY;
  if (ctx->mediaType == MEDIA_PLAIN && IsEnvelopePaper(ctx->paperSize)) return LAYOUT_ENVELOPE;
  return layout;
}

void SetupHoldMode(PrintContext* ctx) {
  ctx->outputFlags = 0;
  ctx->holdLimit = 0;
  // The tail of every page is held at 150 dpi on A4 and Letter, unless the
  // job prints JPEG or holding is inhibited.
  if ((ctx->printMode & MODE_CLASS_MASK) == MODE_CLASS_150 &&
      (ctx->paperSize == PAPER_A4 || ctx->paperSize == PAPER_LETTER) && ctx->jpegPrinting == 0 &&
      ctx->holdInhibit == 0) {
    ctx->outputFlags = OUT_HOLD_MODE | OUT_FIRST_PAGE;
  }
}
