#pragma once
// Colour conversion: table preparation and RGB to ink amounts.
#include <cstdint>

#include "color/color_context.h"
#include "page/page_context.h"


// Four ink amounts, 0..1023: cyan, magenta, yellow, black.
struct InkValues {
  uint16_t ink[4];
};

enum : int { INK_CYAN = 0, INK_MAGENTA = 1, INK_YELLOW = 2, INK_BLACK = 3 };

// Chooses the job's colour tables on the first call of a job and rebuilds
// the tone curves on every call.
void PrepareColorTables(const PageSetup* page, ColorContext* color);

// One pixel (three bytes R, G, B) to the four grid ink amounts; fills `out`
// and returns the same values.
InkValues ConvertPixel(const uint8_t* rgb, InkValues* out, const PageSetup* page, ColorContext* color);
// Output curves and total ink limit for error diffusion.
InkValues LimitInkSeparate(const InkValues* in, InkValues* out, const ColorContext* color);
// Output curves and total ink limit for dither.
InkValues LimitInkShared(const InkValues* in, InkValues* out, const ColorContext* color);
