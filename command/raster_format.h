#pragma once
// The raster formats of the print modes: passes, feeds and nozzle rows.
#include <cstdint>

struct PrintContext;

// Number of interleaved passes of the context's print mode and layout.
uint16_t LookupRasterFormat(const PrintContext* ctx);
