#pragma once
// Band output: halftoned lines into passes, passes onto the wire, and the
// paper feed between them.
#include <cstdint>

#include "command/command_context.h"
#include "page/page_context.h"

struct BandBuffer;
struct PassBuffer;
struct SwathState;

// The page start of the band output: feed position, pass state and the
// pass buffers of the page's raster format reset; the next call is the
// first of the page (bandPhase 1).
void StartPageOutput(const PageSetup* page, CommandContext* out);
// Empties the pass buffers of the page's raster format.
void ResetPassBuffers(const PageSetup* page, CommandContext* out);
// Hands the chunk's dot lines (`dotLines`, the halftone stage's
// halftoneWork) to the line handler of the page's raster format and sends
// every pass that they complete. `rows` is the number of input rows of the
// chunk, `hasInk` the converter's ink result.
void SendRasterBand(const PageSetup* page, CommandContext* out, const uint8_t* dotLines, int rows,
                    const BandBuffer* band, uint32_t hasInk);
// The page end: sends every remaining pass (the staggered page end for the
// envelope layout); the next call is the first of a page again.
void EndPageOutput(const PageSetup* page, CommandContext* out, const BandBuffer* band);

// The working record of one call: geometry of the lines and the raster
// format of the page.
void BuildSwathState(const PageSetup* page, const CommandContext* out, const uint8_t* dotLines,
                     const BandBuffer* band, uint32_t hasInk, SwathState* swath);
void LoadRasterFormat(const PageSetup* page, SwathState* swath);

// Sends the current pass after its feed and moves on to the next.
void SendPass(CommandContext* out, SwathState* swath);
// Page end of the staggered layout: the last sweeps move the paper by whole
// nozzle rows less and print their data correspondingly lower in the head.
void SendPassesStaggered(CommandContext* out, SwathState* swath);
// "F" commands for a paper feed of `distance` in 1/24000 inch.
void SendFeed(CommandContext* out, uint32_t distance);
// `n` blank slots "Z".
void SendBlankSlots(CommandContext* out, SwathState* swath, uint16_t n);
[[nodiscard]] bool PassHasInk(const PassBuffer* pb);
void ResetPassBuffer(PassBuffer* pb);
// Starts holding the page's output once `position` passes the hold limit.
void HoldCheck(CommandContext* out, uint32_t position);
