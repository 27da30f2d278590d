#pragma once
// Row colour conversion: a run of RGB pixels to the ink values the line
// converters use, with the values of ConvertPixel followed by the ink
// limiter (or, in black-only printing, by the grey ink curve), for every
// pixel and without a pixel cache.
//
// The tables are prepared once per page, after the job's colour tables and
// curves (PrepareColorTables); the row loop then looks values up without
// searching or branching per pixel. Two codes do the work: a portable one
// and, on processors that have it, an AVX2 one that converts eight pixels
// at a time. Both give exactly the values of the per-pixel functions.
#include <cstdint>

#include "color/color.h"


// What follows the grid conversion of each pixel.
enum class RowFinish : uint8_t {
  kLimitSeparate,  // LimitInkSeparate (error diffusion)
  kLimitShared,    // LimitInkShared (dither)
  kBlackOnly,      // black from the grey ink curve, no colour ink
};

// Which code converts the rows.
enum class RowCode : uint8_t { kBest, kPortable, kAvx2 };

struct RowConversion;
using ConvertRowFn = void (*)(const RowConversion& conv, const uint8_t* rgb, uint32_t pixels,
                              InkValues* out);

// The prepared tables of one page. About 40 KB; the caller owns it (one per
// job is enough) and prepares it again whenever the colour tables or the
// tone curves change.
struct RowConversion {
  ConvertRowFn convert = nullptr;
  const uint16_t* grid = nullptr;  // the job's colour grid (colour jobs)
  uint32_t inkLimit = 0;
  int32_t neutralAsBlack = 0;  // dither: a neutral keeps its four channels equal
  // Curved channel value per input byte of red, green, blue, with 255 (the
  // last node) stored as 256 so that cell and fraction follow by arithmetic.
  int32_t node[3][256];
  int32_t darkness[4][1024];  // darkness curves, sign-extended
  // The darkness curve values of cyan and magenta, and of yellow and black,
  // as 16-bit pairs (first ink in the low half), by brightest channel value.
  int32_t darknessPairs[2][256];
  int32_t ink[4][1024];       // ink output curves
  int32_t greyInk[256];       // grey ink curve
  // Grey jobs (not colour): the whole conversion of each grey level, made
  // with the per-pixel functions when the tables are prepared.
  InkValues grey[256];
  int32_t colour = 0;  // 1 colour job, 0 grey job
};

// Prepares `conv` for the job's current tables. `page, color` is only read (its
// darkness index is restored after the grey levels are converted). Returns
// false when the tables are not ready or `code` names AVX2 on a processor
// without it.
[[nodiscard]] bool PrepareRowConversion(const PageSetup* page, ColorContext* color, RowFinish finish, RowCode code,
                                        RowConversion* conv);

// Converts `pixels` pixels of three bytes R, G, B into `out` (one InkValues
// per pixel: cyan, magenta, yellow, black).
inline void ConvertRow(const RowConversion& conv, const uint8_t* rgb, uint32_t pixels, InkValues* out) {
  conv.convert(conv, rgb, pixels, out);
}

// One pixel through the per-pixel functions: ConvertPixel, then the limiter
// or the grey ink curve. The row code gives the same values.
InkValues ConvertPixelAndFinish(const PageSetup* page, ColorContext* color, const uint8_t* rgb, RowFinish finish);

// True when this processor runs the AVX2 code (checked once).
bool RowCodeAvx2Available();

// The portable row code for `finish` (colour and grey jobs).
ConvertRowFn PortableRowFunction(RowFinish finish, bool colour);
// The AVX2 row code for `finish` (colour and grey jobs), or null when this
// build has none. Defined in convert_row_avx2.cpp.
ConvertRowFn Avx2RowFunction(RowFinish finish, bool colour);
