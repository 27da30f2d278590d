// The job's settings in device terms: page size in 1/120 inch, margins,
// paper code, paper and print flags and the colour enhancement bytes, plus
// the raster geometry and choices kept in JobState.
#include <cstring>

#include "base/job_state.h"
#include "settings/settings.h"

namespace {

// The high byte of the blue key word.
constexpr int16_t kBlueKeyHigh = 0x200;

struct KeywordValue {
  const char* keyword;
  int16_t value;
};

constexpr KeywordValue kResolutionIndex[] = {
    {"150x150dpi", 0},   {"300x300dpi", 1},   {"600x600dpi", 2},
    {"1200x1200dpi", 3}, {"1200x2400dpi", 4}, {"1200x6000dpi", 5},
};
// Not the option's inner values: the job loop numbers the modes this way.
constexpr KeywordValue kJpegMode[] = {
    {"Recommended", 0}, {"SpeedPrior", 1}, {"QualityPrior", 2},
};

bool KeywordIs(const RcInfo* rc, const char* key, const char* keyword) {
  const char* current = LookupOptionKeyword(key, rc);
  return current != nullptr && std::strcmp(current, keyword) == 0;
}

template <size_t N>
int16_t ValueOf(const RcInfo* rc, const char* key, const KeywordValue (&table)[N]) {
  const char* current = LookupOptionKeyword(key, rc);
  for (const KeywordValue& entry : table) {
    if (current != nullptr && std::strcmp(current, entry.keyword) == 0) return entry.value;
  }
  return table[0].value;  // the table holds every keyword of the option
}

uint16_t SetIf(uint16_t flags, uint16_t bit, bool on) {
  return static_cast<uint16_t>(on ? flags | bit : flags & ~bit);
}

int16_t Word(int highByte, int lowByte) {
  return static_cast<int16_t>(((highByte & 0xFF) << 8) | (lowByte & 0xFF));
}

}  // namespace

void DivideIntoBands(JobState* job, int32_t rowsPerPage, int32_t bandRows) {
  // A page of 0 rows has no band to transfer; it is described as one band
  // of 0 rows rather than dividing by its zero band height.
  if (bandRows <= 0 || bandRows > rowsPerPage) bandRows = rowsPerPage;
  job->bandRows = static_cast<int16_t>(bandRows);
  if (bandRows == 0) {
    job->bandCount = 1;
    job->lastBandRows = 0;
    return;
  }
  const int32_t bandCount = rowsPerPage / bandRows;
  const int32_t remainder = rowsPerPage - bandCount * bandRows;
  job->bandCount = static_cast<uint16_t>(remainder == 0 ? bandCount : bandCount + 1);
  job->lastBandRows = static_cast<int16_t>(remainder == 0 ? bandRows : remainder);
}

void BuildDeviceSettings(const FilterOptions* options, JobState* job) {
  DeviceSettings* device = job->device;
  const RcInfo* rc = &options->rcInfo;

  // Sizes and margins: points (1/72 inch) to 1/120 inch for the page size;
  // the margins and printable sizes stay in points.
  device->verticalMargin = static_cast<int16_t>(options->paperHeightPt - options->printableHeightPt);
  device->horizontalMargin = options->horizontalMarginPt;
  device->pageWidth120 = static_cast<int16_t>(options->paperWidthPt * 120 / 72);
  device->pageHeight120 = static_cast<int16_t>(options->paperHeightPt * 120 / 72);
  job->pageWidth120 = device->pageWidth120;
  job->pageHeight120 = device->pageHeight120;
  device->printableHeight = options->printableHeightPt;
  device->printableWidth = options->printableWidthPt;
  device->marginUnits = 72;

  // Raster geometry: a page is one band of all its rows (a streamed JPEG
  // page is divided again when its page starts).
  job->pixelsPerRow = options->pixelsPerRow;
  job->bytesPerRow = static_cast<int16_t>(options->bytesPerRow & 0xFFFF);
  DivideIntoBands(job, options->rowsPerPage, options->rowsPerPage);

  device->mediaType = options->media < 0 ? 0 : options->media;

  job->resolutionIndex = ValueOf(rc, "RResolution", kResolutionIndex);
  device->resolutionIndex = job->resolutionIndex;

  job->isColor = KeywordIs(rc, "ColorOrMono", "Color") ? 1 : 0;
  job->bandIsRgb = 1;

  const int thickness = KeywordIs(rc, "PaperThick", "Thick") ? 3 : 1;
  int16_t paperFlags = static_cast<int16_t>(((thickness * 2 - 2) & 6) + PAPER_ALWAYS);

  uint16_t flags = PRINT_ALWAYS;
  flags = SetIf(flags, PRINT_BIDIRECTIONAL, KeywordIs(rc, "BiDirPrint", "ON"));
  flags = SetIf(flags, PRINT_MIRROR, KeywordIs(rc, "MirrorPrint", "True"));
  flags = SetIf(flags, PRINT_SLOW_DRYING, KeywordIs(rc, "SlowDrying", "ON"));
  flags = SetIf(flags, PRINT_REVERSE, KeywordIs(rc, "ReversePrinting", "ON"));

  job->jpegMode = ValueOf(rc, "JpegPrinting", kJpegMode);

  // The paper table marks its borderless keywords; any other keyword longer
  // than one character that holds "_B" counts as borderless too.
  const char* paper = LookupOptionKeyword("PaperType", rc);
  int borderless = 0;
  device->paperCode = LookupPaperCode(paper, &borderless);
  if (std::strlen(paper) > 1 && std::strstr(paper, "_B") != nullptr) borderless = 1;
  paperFlags = borderless ? static_cast<int16_t>(paperFlags | PAPER_BORDERLESS)
                          : static_cast<int16_t>(paperFlags & ~PAPER_BORDERLESS);
  device->paperFlags = paperFlags;

  if (KeywordIs(rc, "ColorMatch", "Natural")) {
    flags = SetIf(SetIf(flags, PRINT_VIVID, false), PRINT_NO_MATCHING, false);
  } else if (KeywordIs(rc, "ColorMatch", "Vivid")) {
    flags = SetIf(SetIf(flags, PRINT_VIVID, true), PRINT_NO_MATCHING, false);
  } else {
    flags = SetIf(flags, PRINT_NO_MATCHING, true);
  }
  flags = SetIf(flags, PRINT_DIFFUSION, KeywordIs(rc, "HalfTone", "Diffusion"));
  const bool enhance = KeywordIs(rc, "ColorEnhance", "ON");
  flags = SetIf(flags, PRINT_COLOR_ENHANCE, enhance);
  device->printFlags = static_cast<int16_t>(flags);

  // Colour enhancement travels as bytes; page setup reads each back as a
  // signed byte, so values outside -128..127 wrap. Monochrome inverts the
  // brightness.
  if (enhance) {
    const int brightness = job->isColor != 0 ? options->brightness : -options->brightness;
    device->toneAdjust = Word(options->contrast, brightness);
    device->redGreenKeys = Word(options->greenKey, options->redKey);
    device->blueKeyWord = static_cast<int16_t>(kBlueKeyHigh + (options->blueKey & 0xFF));
  } else {
    device->toneAdjust = 0;
    device->redGreenKeys = 0;
    device->blueKeyWord = kBlueKeyHigh;
  }
  device->levelPercent = 100;
}
