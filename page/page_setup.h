#pragma once
// Page setup: fills the PageSetup of the job, composes its print mode, and
// decides the halftoning of its pages.
#include <cstdint>

#include "page/page_context.h"

struct JobState;

// Fills the page setup from the job's DeviceSettings and JobState; clears
// the band geometry and the halftone selector. Cannot fail.
void FillPageSetup(const JobState* job, PageSetup* page);
void ComposePrintMode(PageSetup* page);
[[nodiscard]] int JpegAllowed(const PageSetup* page);
[[nodiscard]] uint8_t ComputeRasterLayout(const PageSetup* page);
// The initial hold bits of the output flags (OUT_HOLD_MODE | OUT_FIRST_PAGE
// when the job holds the tail of every page, else 0).
[[nodiscard]] uint8_t HoldModeFlags(const PageSetup* page);
// The halftoning of a raster page, decided once before its first band:
// the halftone selector (dither or error diffusion) and the two-bit bit of
// the print mode that goes with it. The stages below the job read both.
void DecidePageHalftone(PageSetup* page);
