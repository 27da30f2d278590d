#pragma once
// The print mode code: its bits by name, and the facts of every mode in one
// table. Page setup composes the code; the halftone stage, the band output,
// the colour stage and the job's memory sizing read what a mode means from
// here and nowhere else. This header depends on nothing of the project, so
// every folder may include it.
#include <array>
#include <cstddef>
#include <cstdint>

// The 16-bit print mode code.
//   bits 8..11  resolution class (1, 2, 3, 5, 6, 7)
//   bits 0..7   the variant within the class (0x10: transparencies at 600
//               and 1200 dpi; 0x08: 1200 dpi on glossy media; at 150 dpi
//               0x07, and 0x06 for monochrome on plain paper without slow
//               drying)
//   0x1000      monochrome
//   0x4000      with 0x1000: monochrome on media other than plain paper, or
//               with slow drying (all four planes printed)
//   0x2000      two bits per dot
using PrintModeCode = uint16_t;

constexpr PrintModeCode MODE_BASE_MASK = 0x0FFF;   // class and variant
constexpr PrintModeCode MODE_CLASS_MASK = 0x0F00;  // resolution class
constexpr PrintModeCode MODE_CLASS_150 = 0x0100;        // 150 dpi
constexpr PrintModeCode MODE_CLASS_300 = 0x0200;        // 300 dpi
constexpr PrintModeCode MODE_CLASS_600 = 0x0300;        // 600 dpi
constexpr PrintModeCode MODE_CLASS_1200 = 0x0500;       // 1200x1200 dpi
constexpr PrintModeCode MODE_CLASS_1200X2400 = 0x0600;  // 1200x2400 dpi
constexpr PrintModeCode MODE_CLASS_1200X6000 = 0x0700;  // 1200x6000 dpi
constexpr PrintModeCode MODE_MONO = 0x1000;
constexpr PrintModeCode MODE_MONO_ALL_PLANES = 0x4000;  // only with MODE_MONO
constexpr PrintModeCode MODE_INK_MASK = MODE_MONO | MODE_MONO_ALL_PLANES;
constexpr PrintModeCode MODE_TWO_BITS = 0x2000;
constexpr PrintModeCode MODE_TRANSPARENCY = 0x0010;
constexpr PrintModeCode MODE_VARIANT_MASK = 0x0030;  // the variant bits the raster formats key on
constexpr PrintModeCode MODE_GLOSSY_1200 = 0x0508;

constexpr PrintModeCode ModeClass(PrintModeCode mode) { return mode & MODE_CLASS_MASK; }
constexpr PrintModeCode BaseMode(PrintModeCode mode) { return mode & MODE_BASE_MASK; }
constexpr bool IsTwoBitMode(PrintModeCode mode) { return (mode & MODE_TWO_BITS) != 0; }
// Monochrome printed on the black plane alone (0x1000 without 0x4000).
constexpr bool IsBlackPlaneOnly(PrintModeCode mode) { return (mode & MODE_INK_MASK) == MODE_MONO; }
// Monochrome on all four planes (both bits 0x5000).
constexpr bool IsMonoAllPlanes(PrintModeCode mode) {
  return (mode & MODE_INK_MASK) == MODE_INK_MASK;
}

// What a print mode means for the raster path, by the base code (the mode
// without its monochrome and two-bit bits).
struct PrintModeFacts {
  PrintModeCode base;     // printMode & MODE_BASE_MASK
  uint8_t dotsPerPixel;   // output dots per raster pixel across a line
  uint8_t linesPerRow;    // output lines per raster row (2 at 1200 dpi and above)
  uint8_t chunkRows;      // raster rows per converter call (not in reverse printing)
  bool widePlanes;        // 3088-byte planes and the large pass storage
  uint8_t maskedSends;    // times every output line is sent, each with its own dot
                          // mask: 2 at 1200x2400 dpi, 5 at 1200x6000 dpi, else 1
  uint8_t resolutionA;    // the two parameters of the page start's "R" command
  uint8_t resolutionB;
};

// The masked repeats: each output line sent twice with complementary half
// masks, or five times with fifth masks.
constexpr uint8_t kUnmasked = 1;
constexpr uint8_t kHalfMaskSends = 2;
constexpr uint8_t kFifthMaskSends = 5;

// Rows per chunk: 4 where a row gives two output lines (the chunk must fit
// halftoneWork), else 16.
constexpr uint8_t kChunkRowsNarrow = 16;
constexpr uint8_t kChunkRowsDoubled = 4;
constexpr uint32_t kPlaneStrideNarrow = 1544;
constexpr uint32_t kPlaneStrideWide = 3088;

// Every code the page setup composes (0x106, 0x107, 0x205, 0x300, 0x310,
// 0x500, 0x508, 0x510, 0x600, 0x700) has a row; the others (0x215, 0x518,
// 0x520, 0x610, 0x620, 0x710, 0x720) are variants of the printer's mode set
// that this filter does not compose, kept so that a lookup answers for them
// as the mode they vary, and the last rows are further codes whose "R"
// parameters the page start knows. A code without a row has the facts of
// kOtherMode.
inline constexpr std::array<PrintModeFacts, 29> kPrintModeFacts{{
    {0x106, 3, 1, kChunkRowsNarrow, false, kUnmasked, 0x11, 0x00},
    {0x107, 4, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x00},
    {0x205, 2, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x01},
    {0x215, 2, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x01},
    {0x300, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x02},
    {0x310, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x02},
    {0x500, 2, 2, kChunkRowsDoubled, true, kUnmasked, 0x03, 0x03},
    {0x508, 1, 2, kChunkRowsDoubled, false, kUnmasked, 0x02, 0x03},
    {0x510, 2, 2, kChunkRowsDoubled, true, kUnmasked, 0x03, 0x03},
    {0x518, 1, 2, kChunkRowsDoubled, false, kUnmasked, 0x02, 0x03},
    {0x520, 2, 2, kChunkRowsDoubled, true, kUnmasked, 0x03, 0x03},
    {0x600, 2, 2, kChunkRowsDoubled, true, kHalfMaskSends, 0x03, 0x04},
    {0x610, 2, 2, kChunkRowsDoubled, true, kHalfMaskSends, 0x03, 0x04},
    {0x620, 2, 2, kChunkRowsDoubled, true, kHalfMaskSends, 0x03, 0x04},
    {0x700, 2, 2, kChunkRowsDoubled, true, kFifthMaskSends, 0x03, 0x06},
    {0x710, 2, 2, kChunkRowsDoubled, true, kFifthMaskSends, 0x03, 0x06},
    {0x720, 2, 2, kChunkRowsDoubled, true, kFifthMaskSends, 0x03, 0x06},
    // Codes of the printer's mode set that only the page start knows (by
    // their "R" parameters); their raster facts are those of kOtherMode.
    {0x100, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x00, 0x00},
    {0x102, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x11, 0x00},
    {0x103, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x00},
    {0x132, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x11, 0x00},
    {0x133, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x00},
    {0x136, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x11, 0x00},
    {0x137, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x00},
    {0x201, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x01},
    {0x211, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x01},
    {0x505, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x04, 0x03},
    {0x515, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x04, 0x03},
    {0x525, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x03, 0x03},
}};
// Every other code: raster facts as 600 dpi, and the "R" parameters 02 02.
inline constexpr PrintModeFacts kOtherMode{0, 1, 1, kChunkRowsNarrow, false, kUnmasked, 0x02, 0x02};

constexpr bool PrintModeKeysAreUnique() {
  for (std::size_t i = 0; i < kPrintModeFacts.size(); ++i) {
    for (std::size_t j = i + 1; j < kPrintModeFacts.size(); ++j) {
      if (kPrintModeFacts[i].base == kPrintModeFacts[j].base) return false;
    }
    if ((kPrintModeFacts[i].base & ~MODE_BASE_MASK) != 0) return false;
  }
  return true;
}
static_assert(PrintModeKeysAreUnique(), "one row per base print mode code");

// The facts of a print mode (its monochrome and two-bit bits do not count).
constexpr const PrintModeFacts& PrintModeFactsOf(PrintModeCode mode) {
  for (const PrintModeFacts& f : kPrintModeFacts) {
    if (f.base == BaseMode(mode)) return f;
  }
  return kOtherMode;
}

// The raster resolution of a mode, in dots per inch: 150 and 300 in their
// classes, 600 for every class from 600x600 dpi up (the finer modes print
// a 600-dpi raster with more dots per pixel and more lines per row).
constexpr int16_t RasterDpiOf(PrintModeCode mode) {
  return ModeClass(mode) == MODE_CLASS_150 ? 150 : ModeClass(mode) == MODE_CLASS_300 ? 300 : 600;
}

constexpr uint32_t PlaneStrideOf(PrintModeCode mode) {
  return PrintModeFactsOf(mode).widePlanes ? kPlaneStrideWide : kPlaneStrideNarrow;
}

// The modes a job composes: every base code of the page setup, each with
// the monochrome bits it can carry. Two-bit is added where the class allows
// it (all but 150 dpi). For checks over all modes.
inline constexpr PrintModeCode kComposedBaseModes[] = {0x107, 0x106, 0x205, 0x300, 0x310,
                                                       0x500, 0x508, 0x510, 0x600, 0x700};
inline constexpr PrintModeCode kComposedInkBits[] = {0, MODE_MONO, MODE_INK_MASK};

constexpr bool IsComposedBaseMode(PrintModeCode base) {
  for (PrintModeCode m : kComposedBaseModes) {
    if (m == base) return true;
  }
  return false;
}

// Every mode the page setup composes has a row of its own.
constexpr bool EveryComposedModeHasFacts() {
  for (PrintModeCode m : kComposedBaseModes) {
    if (PrintModeFactsOf(m).base != m) return false;
  }
  return true;
}
static_assert(EveryComposedModeHasFacts(), "a composed print mode without its facts");
