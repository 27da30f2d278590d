#pragma once
// The halftone set-up of a page: the mode tables that give the line
// converter, kernels and levels of a print mode, the dot geometry, the
// error rows, and the dot lines of a chunk.
#include <array>
#include <cstdint>

#include "halftone/halftone_context.h"
#include "page/page_context.h"

struct BandBuffer;

// Until the page has a dot: installs the mode of the page (SelectHalftoneMode)
// and, for error diffusion, seeds the error rows for the band's width.
void StartPageHalftone(const PageSetup* page, HalftoneContext* ht, const BandBuffer* band);
// Finds the mode row of the page and installs converter, kernels, dot
// geometry and level sets.
void SelectHalftoneMode(const PageSetup* page, HalftoneContext* ht);
// Seeds the three interleaved error rows of every ink for lines of
// `dotsPerLine` dots.
void SeedErrorRows(HalftoneContext* ht, uint32_t dotsPerLine);
// Zero-fills halftoneWork.
void ClearDotLines(HalftoneContext* ht);
// A new page has no dot yet.
void StartPageInk(HalftoneContext* ht);
// Notes the converter's ink result of a chunk in pageInk; under dither the
// chunk's dot lines (`dotLines`, kHalftoneWorkBytes) are cleared for the
// next chunk made in them.
void RecordChunkInk(const PageSetup* page, HalftoneContext* ht, uint32_t ink, uint8_t* dotLines);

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
uint32_t DitherKey(const PageSetup* page);
uint32_t DiffusionKey(const PageSetup* page);
// The row used for a key; null when no row serves it.
const DitherMode* FindDitherMode(uint32_t key);
const DiffusionMode* FindDiffusionMode(uint32_t key);
// The diffusion thresholds and dot levels of a level set, into one ink's
// channel or into every channel of the state.
void InstallChannelLevels(ChannelState* ch, const LevelSet& s);
void InstallLevels(HalftoneState* state, const LevelSet& s);

// Seeds of the error rows: -4 everywhere but four entries of 252, so each
// table sums to 0. Order cyan, magenta, yellow, black (as errorLine).
extern const std::array<std::array<int16_t, 256>, 4> ErrorSeedTables;
