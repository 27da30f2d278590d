#pragma once
// The raster path of one band: halftone set-up, chunks, band output.
#include <array>
#include <cstdint>

#include "base/termination.h"
#include "page/print_context.h"

struct BandBuffer;

// Renders one band: page start state on the first band, halftone set-up,
// colour tables, then the band in chunks through the line converter and
// band output, and the page end after the last band. Stops between chunks
// with kTerminated when termination is requested.
[[nodiscard]] StageStatus SendRasterBandData(PrintContext* ctx, const BandBuffer* band);

// The per-band set-up: halftone selector, the two-bit bit of the print mode, the
// "I" command, and (until the page has a dot) the mode and error rows.
void SetupBandHalftone(PrintContext* ctx, const BandBuffer* band);
// Finds the mode row of the page and installs converter, kernels, dot
// geometry and level sets.
void SelectHalftoneMode(PrintContext* ctx);
// Seeds the three interleaved error rows of every ink for lines of
// `dotsPerLine` dots.
void SeedErrorRows(PrintContext* ctx, uint32_t dotsPerLine);
// Empties the pass buffers of the page's raster format.
void ResetPassBuffers(PrintContext* ctx);
// Zero-fills halftoneWork.
void ClearDotLines(PrintContext* ctx);
// Works through the band's rows in chunks with the installed converter and
// hands every chunk to band output; ends the page after the last band.
[[nodiscard]] StageStatus SendBandChunks(PrintContext* ctx, const BandBuffer* band);

// ---- mode tables ----------------------------------------------------------

// The level parameters of a ChannelState, in its field order.
struct LevelSet {
  int16_t upper, middle, lower;
  int16_t large, medium, small;
  int16_t zeroThreshold, zeroDrain;
};

// The dot geometry of a row (plane stride, dots per byte, bits per dot and
// dots per pixel) is not held here: it follows from the page's print mode
// (PrintModeFactsOf and the two-bit bit), and static checks hold every row's
// converter and kernels to it.
struct DitherMode {
  uint32_t key;  // printMode & 0x0F0F
};

// The converter and kernels of a diffusion row, with the dot geometry they
// are made for (which the page's print mode must have).
struct DiffusionLines {
  LineConverterFn converter;
  KernelFn forwardKernel;
  KernelFn backwardKernel;
  uint8_t linesPerRow;  // 2: DiffuseLinesDoubled
  uint8_t bitsPerDot;
  bool widePlanes;      // the wide kernels, for 3088-byte planes
};

struct DiffusionMode {
  uint32_t key;  // printMode & 0x2F0F, plus the media bits 0x40 or 0x10
  const DiffusionLines* lines;
  const LevelSet* levels;  // the same set for all four inks
};

// Keys of the page's print mode, media and paper.
uint32_t DitherKey(const PrintContext* ctx);
uint32_t DiffusionKey(const PrintContext* ctx);
// The row used for a key; null when no row serves it.
const DitherMode* FindDitherMode(uint32_t key);
const DiffusionMode* FindDiffusionMode(uint32_t key);

// Seeds of the error rows: -4 everywhere but four entries of 252, so each
// table sums to 0. Order cyan, magenta, yellow, black (as errorLine).
extern const std::array<std::array<int16_t, 256>, 4> ErrorSeedTables;
