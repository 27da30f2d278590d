#pragma once
// The JPEG path of one band: the page goes out as one baseline JPEG image
// whose compressed bytes travel in "G" data blocks.
#include <cstdint>

#include "base/termination.h"
#include "command/command_context.h"
#include "jpeg/jpeg_context.h"
#include "page/page_context.h"

struct BandBuffer;

// Feeds the band's rows to the page's encoder, one MCU row at a time, in the
// order and orientation that mirror and reverse printing ask for, and sends
// every buffer of compressed output. The first band of a page creates the
// encoder; the last one releases it. Stops after a whole MCU row with
// kTerminated when termination is requested (the page is released).
[[nodiscard]] StageStatus SendJpegBandData(const PageSetup* page, JpegContext* jp, CommandContext* out, const BandBuffer* band);

// Releases what an unfinished page holds (encoder, rows, helper); the job
// calls it when it ends. Nothing happens for a context without a page.
void ReleaseJpegPage(JpegContext* jp);

// Writes `length` bytes as data blocks of at most `blockSize` bytes: 47
// ("G"), the block length (16 bits, low byte first), 00, the bytes.
// Returns 1.
int SendJpegData(CommandContext* out, const uint8_t* data, uint32_t length, uint32_t blockSize);
