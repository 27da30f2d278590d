#pragma once
// What the command line, the rc file and the paper information file say
// about the job, and the same settings in device terms.
#include <cstdint>
#include <cstdio>

#include "src_header/kxfiletool/kxfiletool.h"

struct JobState;

// The settings of one job. A value-initialised record is ready for
// ReadSettings, which puts rcInfo to its defaults first (its message sink
// stays); a caller that fills rcInfo itself puts it to its defaults with
// InitRcInfo or ResetRcInfo before it sets any value.
struct FilterOptions {
  RcInfo rcInfo;              // the job's option values and where its settings errors go
  FILE* input;                // page images: standard input or the named file
  const char* paperInfoPath;  // points into the argument vector
  const char* rcPath;         // points into the argument vector
  int16_t media;              // inner value of "Media"
  int16_t resolution;         // inner value of "RResolution", 0..5
  int16_t borderless;         // 1 for a "_B" paper keyword
  int16_t paperWidthPt;       // page width in points, with allowance
  int16_t paperHeightPt;      // page height in points, with allowance
  int16_t pixelsPerRow;
  int16_t rowsPerPage;
  int16_t printableHeightPt;
  int16_t printableWidthPt;
  int16_t verticalMarginPt;
  int16_t horizontalMarginPt;
  int32_t bytesPerRow;        // 3 x pixelsPerRow
  int16_t copies;
  int16_t collate;
  int16_t brightness, contrast, redKey, greenKey, blueKey;
};

struct DeviceSettings {
  int16_t verticalMargin;
  int16_t horizontalMargin;
  int16_t pageHeight120;      // 1/120 inch
  int16_t pageWidth120;       // 1/120 inch
  int16_t marginUnits;        // 72
  int16_t printableWidth;
  int16_t printableHeight;
  int16_t paperCode;
  int16_t toneAdjust;         // low byte brightness, high byte contrast
  int16_t redGreenKeys;       // low byte red key, high byte green key
  int16_t blueKeyWord;        // low byte blue key, high byte 2
  int16_t resolutionIndex;
  int16_t mediaType;
  int16_t paperFlags;
  int16_t printFlags;
  int16_t levelPercent;       // 100
};

// Paper flags of DeviceSettings: 0x01, 0x08, 0x10 and 0x20 are always set
// (0x08, 0x10 and 0x20 together allow bidirectional printing); bits 0x06
// hold the thickness code; 0x40 marks borderless paper.
constexpr int16_t PAPER_ALWAYS = 0x39;
constexpr int16_t PAPER_BIDIRECTIONAL_OK = 0x38;
constexpr int16_t PAPER_BORDERLESS = 0x40;

// Print flags of DeviceSettings.
constexpr uint16_t PRINT_ALWAYS = 0x0C;
constexpr uint16_t PRINT_BIDIRECTIONAL = 0x10;
constexpr uint16_t PRINT_MIRROR = 0x40;
constexpr uint16_t PRINT_VIVID = 0x80;
constexpr uint16_t PRINT_NO_MATCHING = 0x100;
constexpr uint16_t PRINT_DIFFUSION = 0x200;
constexpr uint16_t PRINT_COLOR_ENHANCE = 0x400;
constexpr uint16_t PRINT_SLOW_DRYING = 0x4000;
constexpr uint16_t PRINT_REVERSE = 0x8000;

// Paper code of a keyword that is not in the paper table.
constexpr int16_t kUnknownPaperCode = 256;

// Reads the rc file at rcPath into rcInfo (put to its defaults first), then
// applies it as ApplySettings does. Returns 0 or the code of the first
// failure, reported to rcInfo.messages.
[[nodiscard]] int ReadSettings(FilterOptions* options);
// What follows from the option values in rcInfo, however they were set:
// the option values and the raster geometry (FillFilterOptions, which reads
// the paper information file at paperInfoPath), then the raster limit check.
// Values set one by one (ResetRcInfo, SetRcModel, SetEnumParam,
// SetNumericalParam) give the same options, codes and messages as an rc file
// holding them. Returns 0, or 1, 6, 7 or 12, reported to rcInfo.messages.
[[nodiscard]] int ApplySettings(FilterOptions* options);
// Failures are reported to pRcInfo->messages.
[[nodiscard]] int FillFilterOptions(RcInfo* pRcInfo, FilterOptions* options);
// Fills the option values and the raster geometry; the paper information
// file is read from the stream `paperInfo`, `name` standing for it in
// messages. Returns 0, or 1, 6, 7 or 12 from ReadPaperInfoStream.
[[nodiscard]] int FillFilterOptionsFrom(FILE* paperInfo, const char* name, RcInfo* pRcInfo,
                                        FilterOptions* options);
// Reads the raw 600-dpi raster size of the "PaperType" paper into
// pixelsPerRow and rowsPerPage: 0, 1 (cannot be opened or read), 6 (the
// paper's line lacks a tab), 7 (no line for the paper) or 12 (a number
// outside 0..32767), each reported to pRcInfo->messages.
[[nodiscard]] int ReadPaperInfo(const char* path, FilterOptions* options, RcInfo* pRcInfo);
[[nodiscard]] int ReadPaperInfoStream(FILE* file, const char* name, FilterOptions* options,
                                      RcInfo* pRcInfo);
// The raw 600-dpi raster size on the first line of `keyword` in a paper
// information file, read as the filter reads it, with nothing reported:
// 0, 6 (the line lacks a tab), 7 (no line for the paper, or a read error:
// see ferror) or 12 (a number outside 0..32767). The CUPS driver and its
// PPD generator use it, so they agree with the filter on every size.
[[nodiscard]] int FindPaperSize(FILE* file, const char* keyword, int32_t* width, int32_t* height);
// The raster width and height of `paperType` in the paper information file
// at `path` at the resolution `resolution` (an RResolution value), as the
// core reads them: halved at 300 dpi, quartered at 150 dpi. False when the
// file, the paper or its numbers are missing. The CUPS driver and the
// Printer Application size their pages with it.
[[nodiscard]] bool PaperRasterSize(const char* path, const char* paperType, const char* resolution,
                                   int* width, int* height);
int16_t LookupPaperCode(const char* keyword, int* borderless);
void BuildDeviceSettings(const FilterOptions* options, JobState* job);
// Divides a page of `rowsPerPage` rows into bands of `bandRows` rows (the
// last band takes the remainder); a band height outside 1..rowsPerPage
// gives one band of the whole page.
void DivideIntoBands(JobState* job, int32_t rowsPerPage, int32_t bandRows);
