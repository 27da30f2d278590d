#pragma once
// The raster formats of the print modes: passes, feeds and nozzle rows.
//
// A raster format says how the halftoned lines of a page are spread over
// the sweeps of the print head: how many passes interleave, how far the
// paper moves per raster line and per pass, how many nozzle rows a pass
// uses, and (through its slot maps) which pass buffer and nozzle row
// receive each plane of each line.
#include <array>
#include <cstdint>

#include "command/command_context.h"
#include "page/page_context.h"

#include "command/pass_buffer.h"

struct SwathState;

// One line of a slot map: the cyan, magenta and yellow planes of a line go
// to pass buffer a, nozzle row ra; its black plane to pass buffer b,
// nozzle row rb (buffers relative to the base of the pass, see
// DistributeLineInterleaved).
struct SlotEntry {
  uint8_t a, ra, b, rb;
};

// Places one raster line into the pass buffers.
using LineHandlerFn = void (*)(CommandContext* out, SwathState* swath);

// Most slot maps of one format (the 8-pass staggered format).
constexpr int kMaxSlotMaps = 8;

struct RasterFormat {
  // Keys, compared in this order with the print mode and the layout.
  uint16_t modeBits;         // printMode & MODE_VARIANT_MASK
  uint16_t resolutionClass;  // ModeClass(printMode)
  uint16_t blackOnlyKey;     // MODE_MONO in the black-only slot layout, else 0
  uint8_t layout;            // rasterLayout & 0x7F
  // Values.
  LineHandlerFn lineHandler;
  uint16_t nozzles;    // nozzle rows used by one pass
  uint16_t feedUnit;   // paper feed per raster line, 1/24000 inch
  uint16_t passCount;  // passes of one cycle
  uint16_t mapCount;   // slot maps (0 for the single-pass handler)
  std::array<uint16_t, kMaxPasses> passFeed;        // raster lines fed before pass i
  std::array<uint16_t, kMaxPasses> passLines;       // lines that complete pass i
  std::array<uint8_t, kMaxPasses> passBufferIndex;  // buffer sent as pass i
  bool hasStaggerMap;                               // the page ends with staggered passes
  std::array<uint8_t, kMaxPasses> staggerMap;
  std::array<const SlotEntry*, kMaxSlotMaps> slotMaps;  // passLines[m] entries each
  uint8_t pCommandArg1, pCommandArg2;                   // parameters of the "P" command
};

// Number of records in the table and the records themselves, in search
// order.
constexpr int kRasterFormatCount = 34;
const RasterFormat* RasterFormatRecords();

// The record used for the context's print mode and raster layout: the
// first record whose four keys match. A layout without a record of its own
// (transparencies at 300x300, 1200x2400 and 1200x6000 dpi, envelopes on
// plain paper at 1200x2400 and 1200x6000 dpi) prints with the record of
// the same resolution class in layout 0, so that its lines are fed and
// interleaved at their true resolution; a resolution class without any
// record uses the first record.
const RasterFormat& FindRasterFormat(const PageSetup* page);

// Number of interleaved passes of the context's print mode and layout.
uint16_t LookupRasterFormat(const PageSetup* page);

// The black-only slot layout (two slots per nozzle row: blank, black)
// applies when the monochrome bits of the print mode (MODE_INK_MASK) are
// neither both clear nor both set.
bool BlackOnlyLayout(uint16_t printMode);
