#pragma once
// PrintContext: the rendering context of a job. Every rendering stage reads
// and writes it; it is declared here once, with the fields of every stage,
// and allocated zero-filled by the job loop once per job.
#include <cstddef>
#include <cstdint>

#include "command/pass_buffer.h"
#include "halftone/halftone_state.h"
#include "jpeg/jpeg_types.h"
#include "page/print_mode.h"

struct BandBuffer;
struct PrintContext;
struct RowInks;

// Line converter: turns rows of a band into dot lines in halftoneWork and
// returns an ink indicator (0 when no dot was set).
using LineConverterFn = uint32_t (*)(PrintContext* ctx, int firstRow, const BandBuffer* band,
                                     int rows, int firstPixel, int pixels);
// Halftone kernel: one dot for each halftoned ink at the current position.
using KernelFn = void (*)(HalftoneState* state);

// Bits of PrintContext::outputFlags.
constexpr uint8_t OUT_HOLD_MODE = 0x01;    // the job holds the tail of every page
constexpr uint8_t OUT_HOLDING = 0x02;      // WriteOutput appends to the hold buffer
constexpr uint8_t OUT_FIRST_PAGE = 0x04;   // no page has started yet
constexpr uint8_t OUT_FINAL_FLUSH = 0x08;  // held bytes released at job end, no "t"

// Media kinds (mediaType).
constexpr int16_t MEDIA_PLAIN = 0;
constexpr int16_t MEDIA_INKJET = 1;
constexpr int16_t MEDIA_GLOSSY = 3;
constexpr int16_t MEDIA_TRANSPARENCY = 4;
constexpr int16_t MEDIA_KESTRIN_GLOSSY = 9;
constexpr int16_t MEDIA_KESTRIN_GLOSSY_R = 11;

struct PrintContext {
  // ---- page setup -------------------------------------------------------
  int16_t paperSize;          // printer paper code
  int16_t paperWidthTenthMm;  // page width in 1/10 mm
  int16_t feedCode;           // 7
  int16_t colorMode;          // 2 colour, 1 monochrome
  int16_t paperThickness;     // 0 regular, 2 thick
  int16_t mediaType;          // media kind
  int16_t brightness, contrast, redKey, greenKey, blueKey;  // signed bytes
  uint32_t pageFlags;         // bit 0 mirror, bit 1 reverse printing
  uint8_t colorMatch;         // 1 Vivid, 2 Natural, 3 None
  uint8_t halftoneMethod;     // 2 Diffusion, 1 Dither
  uint8_t colorMatchIndex;    // 0 Vivid, 1 Natural, 2 None
  uint8_t compressionMethod;  // 2
  uint32_t bidirectional;     // 1 when BiDirPrint is ON
  PrintModeCode printMode;
  uint8_t resolutionIndex;    // 0..5
  uint32_t colorMatchOn;      // 0 for None
  uint32_t naturalMatch;      // 1 Natural, 0 Vivid
  float jpegQuality;          // 0.5 in JPEG printing
  uint16_t jpegSampling;      // 0x22 in JPEG printing
  uint32_t twoBitLowRes;      // 1
  uint8_t borderless;
  uint8_t rasterLayout;       // 0, 4, 0x10, 0x80
  uint32_t slowDrying;
  int32_t marginOffset2;      // -horizontal margin, 1/600 inch
  int32_t marginOffset1;      // -vertical margin, 1/600 inch
  int32_t printableWidth;     // 1/600 inch
  int32_t printableLength;    // 1/600 inch
  int32_t paperWidth;         // 1/600 inch
  int32_t paperLength;        // 1/600 inch
  int16_t resolutionDpi;      // 150, 300 or 600
  uint8_t jpegPrinting;
  uint32_t reversePrinting;
  uint8_t pageSetSide;        // 0: odd/even page sets are not in use

  // Flags that no setting of this filter turns on; they stay 0 (the context
  // is zero-filled). They exist so that the printer features they gate can
  // be switched on in one place later.
  uint32_t holdInhibit;       // non-zero: never hold page tails
  uint8_t layoutFlags;        // bit 0x10: borderless layout 0x81 instead of 0x80
  uint32_t allow2R;           // 1: send the "2R" page-set command
  uint32_t bidirectionalAlt;  // "D" flag for media other than plain

  // ---- output writer and hold buffer -------------------------------------
  uint8_t outputFlags;
  uint8_t* holdBuffer;
  uint8_t* holdWrite;
  uint8_t* holdEnd;           // one past the last byte of the hold buffer
  uint32_t holdLimit;         // 1/24000 inch
  uint8_t printModeByte;      // parameter of the last "I" command

  // ---- band geometry (copied for every band) -----------------------------
  uint16_t bandCount, bandIndex, bandHeight, lastBandHeight;
  int16_t inkStart;           // first inked column of the band
  int16_t inkEnd;             // one past the last inked column
  uint16_t inkFlags;          // bit 0: the band has ink

  // ---- grey memory regions (per band) ------------------------------------
  uint8_t* recordBuffer;      // 6176 bytes
  uint8_t* scratchBuffer;     // 6176 bytes
  uint8_t* halftoneWork;      // 98816 bytes

  // ---- job work memory ---------------------------------------------------
  uint8_t* bandMemory;        // the one block that holds the items below
  uint32_t passStorageBytes;  // bytes of storage per pass buffer
  uint8_t* toneCurves;        // 1792 bytes: six 256-entry tone curves
  HalftoneState* halftoneState;
  int16_t* errorLine[4];      // cyan, magenta, yellow, black
  uint32_t errorLineEntries;  // 16-bit entries in each error line
  uint16_t* derivedCurveArea; // 18432 bytes
  uint8_t* colorTableBuffer;  // 43912 bytes

  // ---- colour tables -----------------------------------------------------
  const uint16_t* colorGrid;  // null until the job's tables are chosen
  const uint16_t* curveSource;
  uint16_t* gridLoadArea;
  uint32_t gridTag;
  uint32_t curveTag;
  uint16_t inkLimit;
  uint16_t* inkCurves;        // 4 x 1024
  int16_t* darknessCurves;    // 4 x 1024
  uint16_t* greyInkCurve;     // 256
  int16_t darknessIndex;

  // ---- halftoning --------------------------------------------------------
  uint8_t halftoneSelector;   // 1 dither, 2 error diffusion
  LineConverterFn lineConverter;
  KernelFn forwardKernel;
  KernelFn backwardKernel;
  uint32_t planeStride;       // 1544 or 3088
  uint32_t dotsPerByte;       // 8 or 4
  uint32_t bitsPerDot;        // 1 or 2
  uint32_t dotRepeat;         // output dots per input pixel, 1..4
  uint32_t lineCounter;
  uint16_t pageInk;
  int16_t bandPhase;          // 1 first call pending, 0 within, 2 page end
  // Work memory of the colour diffusion lines (their copy of the error rows
  // and the converted pixels of a line): taken once per job, at the first
  // call that needs it, sized for every span the error rows allow; freed
  // with the context.
  int16_t* colourLineWork;
  size_t colourLineWorkEntries;
  // The row conversion of the line converters and their row of ink values
  // (halftone/row_inks.h): taken at the first band, freed with the context.
  RowInks* rowInks;

  // ---- raster format and band output -------------------------------------
  uint8_t passCycle;
  uint32_t feedPosition;      // 1/24000 inch
  uint8_t passIndex;
  int16_t passLineCount;
  PassBuffer passBuffers[kMaxPasses];

  // ---- JPEG band path ----------------------------------------------------
  uint8_t jpegApp0[18];
  JpegConfig jpegConfig;
  JpegEncoder* jpegEncoder;
  uint8_t* jpegInput;
  JpegResult jpegResult;
};

// Allocates a zero-filled PrintContext; null when memory is short.
[[nodiscard]] PrintContext* AllocPrintContext();
void FreePrintContext(PrintContext* ctx);
