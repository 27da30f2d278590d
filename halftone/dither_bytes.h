#pragma once
// Whole bytes of dither dots at one dot per pixel (internal to halftone/):
// the plain form and an SSE4.1 form, which write the same bytes; the dither
// converter takes the best form the processor has (chosen once) for the
// whole bytes of a line whose pixels are converted by rows.
#include <cstdint>

#include "color/color.h"

namespace converters {

// Byte b of plane p gets the dots of pixels 8 b to 8 b + 7 (the first in the
// high bit): a dot where ink p of the pixel exceeds 4 x the matrix entry of
// its dot's column. `matrixRow` is the row of 128 entries, `column` (a
// multiple of 8) the column of the first dot; columns wrap at 128.
using DitherBytesFn = void (*)(const InkValues* inks, const uint8_t* matrixRow, uint32_t column,
                               uint32_t bytes, uint8_t* const planes[4]);
void DitherBytesPlain(const InkValues* inks, const uint8_t* matrixRow, uint32_t column,
                      uint32_t bytes, uint8_t* const planes[4]);
// Null where the processor lacks SSE4.1 or the build is not for x86.
DitherBytesFn DitherBytesSse41();
// The SSE4.1 form where there is one, else the plain form.
DitherBytesFn BestDitherBytes();

}  // namespace converters
