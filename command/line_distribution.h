#pragma once
// The line handlers: one halftoned line into the slots of the pass buffers.
#include <cstdint>

struct PrintContext;
struct SwathState;

// One pass of the whole head height (150 dpi): the line goes into pass
// buffer 0 as the next nozzle row.
void DistributeLineSinglePass(PrintContext* ctx, SwathState* swath);
// Interleaved passes: the slot map of the current pass says which buffer
// and nozzle row receive the colour planes and the black plane.
void DistributeLineInterleaved(PrintContext* ctx, SwathState* swath);

// Copies the plane line `source` (lineBytes bytes) into the scratch
// buffer with the dot mask of the current repetition applied (resolution
// classes 0x0600 and 0x0700) and returns the copy.
const uint8_t* MaskLine(const PrintContext* ctx, SwathState* swath, const uint8_t* source);
