#pragma once
// SwathState: the working record of one SendRasterBand call, handed to the
// line handler, the slot encoder and the pass output.
#include <cstdint>

#include "command/raster_format.h"

// Room for one mirrored plane line; the widest plane line is 3088 bytes.
constexpr uint32_t kMirrorLineBytes = 4096;

struct SwathState {
  uint16_t mode;           // printMode
  uint8_t maskedSends;     // sends of every output line (PrintModeFacts)
  uint8_t method;          // slot encoding (2: zero-run compression)
  uint32_t mirror;         // 1: lines are sent mirrored
  uint8_t* recordBuffer;   // "G" records are built here
  uint8_t* scratchBuffer;  // runs of blank slots and masked lines
  uint32_t hasInk;         // the chunk holds at least one dot
  uint8_t mirrorLine[kMirrorLineBytes];
  const uint8_t* planeData;  // first plane of the next line in halftoneWork
  uint16_t lineBytes;        // meaningful bytes of a plane line
  uint16_t planeStride;      // bytes from one plane to the next
  // Copied from the raster format.
  LineHandlerFn lineHandler;
  const SlotEntry* const* slotMaps;
  const uint16_t* passFeed;
  const uint8_t* passBufferIndex;
  const uint8_t* staggerMap;  // null when the format has none
  const uint16_t* passLines;
  uint16_t nozzles;
  uint16_t feedUnit;
  uint16_t passCount;
  uint16_t mapCount;
  uint8_t phase;           // repetition of the current line (1200x2400 and 1200x6000 dpi)
  uint8_t slotsPerRow;     // 5, or 2 in the black-only layout
};
