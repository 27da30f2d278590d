#pragma once
// Band output: halftoned lines into passes, passes onto the wire, and the
// paper feed between them.
#include <cstdint>

struct PrintContext;
struct BandBuffer;
struct PassBuffer;
struct SwathState;

// Hands the chunk's lines in halftoneWork to the line handler of the page's
// raster format and sends every pass that they complete. `rows` is the
// number of input rows of the chunk, `hasInk` the converter's ink result.
// At the page end (bandPhase 2, rows 0) it sends every remaining pass.
void SendRasterBand(PrintContext* ctx, int rows, const BandBuffer* band, uint32_t hasInk);

// The working record of one call: geometry of the lines and the raster
// format of the page.
void BuildSwathState(const PrintContext* ctx, const BandBuffer* band, uint32_t hasInk,
                     SwathState* swath);
void LoadRasterFormat(const PrintContext* ctx, SwathState* swath);

// Sends the current pass after its feed and moves on to the next.
void SendPass(PrintContext* ctx, SwathState* swath);
// Page end of the staggered layout: the last sweeps move the paper by whole
// nozzle rows less and print their data correspondingly lower in the head.
void SendPassesStaggered(PrintContext* ctx, SwathState* swath);
// "F" commands for a paper feed of `distance` in 1/24000 inch.
void SendFeed(PrintContext* ctx, uint32_t distance);
// `n` blank slots "Z".
void SendBlankSlots(PrintContext* ctx, SwathState* swath, uint16_t n);
[[nodiscard]] bool PassHasInk(const PassBuffer* pb);
void ResetPassBuffer(PassBuffer* pb);
// Starts holding the page's output once `position` passes the hold limit.
void HoldCheck(PrintContext* ctx, uint32_t position);
