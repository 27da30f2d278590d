#pragma once
// The records the job loop hands to every stage, and the layout of the
// work memory the stages share. Every stage may include this header; it
// depends on nothing above it.
#include <cstdint>

struct DeviceSettings;
struct JobResources;
struct PrintContext;

// One band of RGB rows.
struct BandBuffer {
  int32_t width;       // pixels per row
  int32_t rows;        // rows in this band
  int32_t pixelCount;  // width x rows
  uint8_t* data;       // first byte of the first row
  uint8_t* cursor;     // equal to data when the band starts
  int32_t stride;      // bytes from one row to the next
  int32_t format;      // 5: RGB, 3: grey
};

constexpr int32_t BAND_FORMAT_RGB = 5;
constexpr int32_t BAND_FORMAT_GREY = 3;

// The record handed to every driver operation; lives for the whole job.
struct JobState {
  int16_t resolutionIndex;
  int16_t pageWidth120;
  int16_t pageHeight120;
  uint16_t bandCount;
  int16_t lastBandRows;
  int16_t bandRows;
  uint16_t bandIndex;
  int16_t bytesPerRow;
  int16_t bandIsRgb;
  int16_t pixelsPerRow;
  uint8_t* rowData;
  uint8_t* grayMemory;
  uint8_t* colorTableBuffer;
  int16_t isColor;
  PrintContext* context;
  BandBuffer* band;
  DeviceSettings* device;
  int16_t jpegMode;  // 0 Recommended, 1 SpeedPrior, 2 QualityPrior
  // What the job itself owns beside the stage records (job/job_resources.h):
  // its driver operations, copy file, row buffer, messages and output.
  JobResources* resources;
};

// Sizes of the work memory.
constexpr uint32_t kGrayMemoryBytes = 111168;
constexpr uint32_t kRecordBufferOffset = 0;
constexpr uint32_t kScratchBufferOffset = 6176;
constexpr uint32_t kHalftoneWorkOffset = 12352;
constexpr uint32_t kRecordBufferBytes = 6176;
constexpr uint32_t kScratchBufferBytes = 6176;
constexpr uint32_t kHalftoneWorkBytes = 98816;
constexpr uint32_t kHoldBufferBytes = 1760701;
constexpr uint32_t kColorTableBufferBytes = 43912;
constexpr uint32_t kToneCurveBytes = 1792;
constexpr uint32_t kDerivedCurveBytes = 18432;
constexpr uint32_t kPassStorageSmall = 586815;
constexpr uint32_t kPassStorageLarge = 1173535;
