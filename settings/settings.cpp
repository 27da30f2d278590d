// Reading the settings: the rc file, then the paper information file, into
// FilterOptions, with the raster geometry at the job resolution.
#include "settings/settings.h"

#include <cstring>

#include "base/errors.h"
#include "settings/raster_limits.h"

namespace {

// Allowance added to the paper size in points, and the margins in points.
constexpr int16_t kBorderlessAllowancePt = 4;
constexpr int16_t kWidthAllowancePt = 32;
constexpr int16_t kHeightAllowancePt = 28;
constexpr int16_t kVerticalMarginPt = 14;
constexpr int16_t kHorizontalMarginPt = 16;
constexpr int16_t kBorderlessMarginPt = 2;

constexpr int kResolution150 = 0;
constexpr int kResolution300 = 1;

// Raster pixels at 600 dpi to the job resolution; 600 dpi and the 1200-dpi
// modes keep the 600-dpi raster.
int16_t ScaleToResolution(int16_t pixels600, int resolution) {
  if (resolution == kResolution150) return static_cast<int16_t>(pixels600 / 4);
  if (resolution == kResolution300) return static_cast<int16_t>(pixels600 / 2);
  return pixels600;
}

int16_t PixelsToPoints(int16_t pixels600) { return static_cast<int16_t>(pixels600 * 72 / 600); }

}  // namespace

int FillFilterOptions(RcInfo* pRcInfo, FilterOptions* options) {
  FILE* file = OpenFileForReading(options->paperInfoPath, "r");
  if (file == nullptr) {
    return ReportError(pRcInfo->messages, ERR_OPEN_FILE, options->paperInfoPath);
  }
  const int status = FillFilterOptionsFrom(file, options->paperInfoPath, pRcInfo, options);
  std::fclose(file);
  return status;
}

int FillFilterOptionsFrom(FILE* paperInfo, const char* name, RcInfo* pRcInfo,
                          FilterOptions* options) {
  options->media = GetPjpInnerValue(OPT_MEDIA, pRcInfo);
  options->resolution = GetPjpInnerValue(OPT_RESOLUTION, pRcInfo);
  options->collate = GetPjpInnerValue(OPT_COLLATE, pRcInfo);
  options->copies = GetNumericalParam(OPT_COPIES, pRcInfo);
  options->brightness = GetNumericalParam(OPT_BRIGHTNESS, pRcInfo);
  options->contrast = GetNumericalParam(OPT_CONTRAST, pRcInfo);
  options->redKey = GetNumericalParam(OPT_RED_KEY, pRcInfo);
  options->greenKey = GetNumericalParam(OPT_GREEN_KEY, pRcInfo);
  options->blueKey = GetNumericalParam(OPT_BLUE_KEY, pRcInfo);
  const bool borderless = std::strstr(LookupOptionKeyword("PaperType", pRcInfo), "_B") != nullptr;
  options->borderless = borderless ? 1 : 0;

  if (const int status = ReadPaperInfoStream(paperInfo, name, options, pRcInfo); status != 0) {
    return status;
  }

  // The point sizes come from the 600-dpi numbers, before scaling, so they
  // do not depend on the resolution.
  const int16_t width600 = options->pixelsPerRow;
  const int16_t height600 = options->rowsPerPage;
  options->paperWidthPt = static_cast<int16_t>(
      PixelsToPoints(width600) + (borderless ? kBorderlessAllowancePt : kWidthAllowancePt));
  options->paperHeightPt = static_cast<int16_t>(
      PixelsToPoints(height600) + (borderless ? kBorderlessAllowancePt : kHeightAllowancePt));

  options->pixelsPerRow = ScaleToResolution(width600, options->resolution);
  options->rowsPerPage = ScaleToResolution(height600, options->resolution);

  if (borderless) {
    const int16_t margin = options->resolution == kResolution150 ? 0 : kBorderlessMarginPt;
    options->verticalMarginPt = margin;
    options->horizontalMarginPt = margin;
  } else {
    options->verticalMarginPt = kVerticalMarginPt;
    options->horizontalMarginPt = kHorizontalMarginPt;
  }
  options->printableHeightPt =
      static_cast<int16_t>(options->paperHeightPt - options->verticalMarginPt);
  options->printableWidthPt =
      static_cast<int16_t>(options->paperWidthPt - options->horizontalMarginPt);
  options->bytesPerRow = 3 * static_cast<int32_t>(options->pixelsPerRow);
  return 0;
}

int ReadSettings(FilterOptions* options) {
  ResetRcInfo(&options->rcInfo);
  if (const int status = ReadRcFile(options->rcPath, &options->rcInfo); status != 0) return status;
  return ApplySettings(options);
}

int ApplySettings(FilterOptions* options) {
  RcInfo* info = &options->rcInfo;
  if (const int status = FillFilterOptions(info, options); status != 0) return status;
  // A raster the fixed buffers of the print path cannot hold is refused
  // here, before any page is read or any byte is printed.
  return CheckRasterLimits(options, LookupOptionKeyword("PaperType", info));
}
