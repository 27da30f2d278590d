#pragma once
// HalftoneContext: the fields of the job's context that the halftone stage
// owns: the line converter and kernels installed for the page, the dot
// geometry, the error rows and diffusion state, the dot lines it writes,
// and the ink seen on the page. Part of the job's PrintContext; halftone
// functions take the page setup (read-only), this record and the colour
// stage's record whose conversion they call.
#include <cstddef>
#include <cstdint>

#include "halftone/halftone_state.h"

struct BandBuffer;
struct ColorContext;
struct HalftoneContext;
struct PageSetup;
struct RowInks;

// Line converter: turns rows of a band into dot lines in halftoneWork and
// returns an ink indicator (0 when no dot was set).
using LineConverterFn = uint32_t (*)(const PageSetup* page, HalftoneContext* ht,
                                     ColorContext* color, int firstRow, const BandBuffer* band,
                                     int rows, int firstPixel, int pixels);
// Halftone kernel: one dot for each halftoned ink at the current position.
using KernelFn = void (*)(HalftoneState* state);

// The build of the colour lines that runs: the AVX2 build where the
// processor has AVX2 (kBest, the zero value), or the SSE4.1 build alone
// (for tests that hold both builds to the kernels).
enum class ColourLineCode : uint8_t { kBest, kSse41 };

class RowInksAhead;

struct HalftoneContext {
  // ---- job work memory (allocated by the job) ----------------------------
  uint8_t* halftoneWork;      // 98816 bytes: the dot lines of a chunk
  HalftoneState* halftoneState;
  int16_t* errorLine[4];      // cyan, magenta, yellow, black
  uint32_t errorLineEntries;  // 16-bit entries in each error line

  // ---- halftoning --------------------------------------------------------
  LineConverterFn lineConverter;
  KernelFn forwardKernel;
  KernelFn backwardKernel;
  uint32_t planeStride;       // 1544 or 3088
  uint32_t dotsPerByte;       // 8 or 4
  uint32_t bitsPerDot;        // 1 or 2
  uint32_t dotRepeat;         // output dots per input pixel, 1..4
  uint32_t lineCounter;
  uint16_t pageInk;
  ColourLineCode colourLineCode;  // read by every colour line of the context
  // Work memory of the colour diffusion lines (their copy of the error rows
  // and the converted pixels of a line): taken once per job, at the first
  // call that needs it, sized for every span the error rows allow; freed
  // with the context (FreeHalftoneWork).
  int16_t* colourLineWork;
  size_t colourLineWorkEntries;
  // The row conversion of the line converters and their row of ink values
  // (halftone/row_inks.h): taken at the first band, freed with the context.
  RowInks* rowInks;
  // The helper that converts a band's rows ahead of the line converters
  // (with two threads; halftone/row_inks.h): made at the first band that
  // starts it, null before that and when memory is short.
  RowInksAhead* rowInksAhead;
  // A second set of dot lines (kHalftoneWorkBytes), for the chunk that is
  // halftoned on a helper while the one before is sent: taken at the first
  // band that needs it, freed with the context.
  uint8_t* halftoneWorkAhead;
};

// Frees the memory the halftone stage took for itself (colourLineWork,
// rowInks, halftoneWorkAhead) and clears the pointers.
void FreeHalftoneWork(HalftoneContext* ht);

namespace converters {
// Stops and joins the context's row helper (rowInksAhead), frees it and
// clears the pointer; the job calls it when it frees the context. Nothing
// happens for a context without one.
void ReleaseRowInksAhead(HalftoneContext* ht);
}  // namespace converters
