#pragma once
// PageSetup: the page setup of a job, the part of the job's context that
// page setup fills once (paper, media, resolution, colour adjustments,
// colour matching, margins and sizes, the print mode with its halftone
// selector and two-bit choice) and the band geometry the job copies in for
// every band. The stages below the job read it and never write it; each
// stage keeps the fields it owns in a record of its own (ColorContext,
// HalftoneContext, CommandContext, JpegContext), and the job's PrintContext
// (job/print_context.h) composes them.
#include <cstdint>

#include "page/print_mode.h"

// Bits of CommandContext::outputFlags. Page setup decides the initial hold
// bits (SetupHoldMode); the output writer keeps the others.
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

// Values of halftoneSelector.
constexpr uint8_t HALFTONE_DITHER = 1;
constexpr uint8_t HALFTONE_DIFFUSION = 2;

struct PageSetup {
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
  PrintModeCode printMode;    // its two-bit bit as DecidePageHalftone leaves it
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

  // ---- halftoning choice of the page (DecidePageHalftone) -----------------
  uint8_t halftoneSelector;   // 1 dither, 2 error diffusion

  // ---- band geometry (copied in by the job for every band) ----------------
  uint16_t bandCount, bandIndex, bandHeight, lastBandHeight;
  int16_t inkStart;           // first inked column of the band
  int16_t inkEnd;             // one past the last inked column
  uint16_t inkFlags;          // bit 0: the band has ink
};

// The job prints black alone: monochrome on the black plane only. Colour
// conversion and halftoning both key on it.
inline bool IsBlackOnlyJob(const PageSetup* page) {
  return page->colorMode != 2 && !IsMonoAllPlanes(page->printMode);
}
