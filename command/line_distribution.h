#pragma once
// The line handlers: one halftoned line into the slots of the pass buffers.
#include <cstdint>

#include "command/command_context.h"
#include "page/page_context.h"

struct SwathState;

// One pass of the whole head height (150 dpi): the line goes into pass
// buffer 0 as the next nozzle row.
void DistributeLineSinglePass(CommandContext* out, SwathState* swath);
// Interleaved passes: the slot map of the current pass says which buffer
// and nozzle row receive the colour planes and the black plane.
void DistributeLineInterleaved(CommandContext* out, SwathState* swath);

// Copies the plane line `source` (lineBytes bytes) into the scratch
// buffer with the dot mask of the current repetition applied (resolution
// classes 0x0600 and 0x0700) and returns the copy.
const uint8_t* MaskLine(const CommandContext* out, SwathState* swath, const uint8_t* source);
