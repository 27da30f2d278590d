#pragma once
// CommandContext: the fields of the job's context that the command stream
// owns: the output writer with its hold buffer, the last "I" parameter, and
// the pass and paper-feed state of the band output, with the work memory
// they use. Part of the job's PrintContext; command functions take the page
// setup (read-only) and this record.
#include <cstdint>

#include "command/pass_buffer.h"

struct OutputWriter;

struct CommandContext {
  // ---- output writer and hold buffer -------------------------------------
  OutputWriter* output;       // the job's writer, in front of its caller's sink
  uint8_t outputFlags;        // OUT_* bits (page/page_context.h)
  uint8_t* holdBuffer;
  uint8_t* holdWrite;
  uint8_t* holdEnd;           // one past the last byte of the hold buffer
  uint32_t holdLimit;         // 1/24000 inch
  uint8_t printModeByte;      // parameter of the last "I" command

  // ---- grey memory regions (per band, allocated by the job) ---------------
  uint8_t* recordBuffer;      // 6176 bytes
  uint8_t* scratchBuffer;     // 6176 bytes

  // ---- raster format and band output -------------------------------------
  int16_t bandPhase;          // 1 first call of the page pending, 0 within
  uint32_t passStorageBytes;  // bytes of storage per pass buffer
  uint8_t passCycle;
  uint32_t feedPosition;      // 1/24000 inch
  uint8_t passIndex;
  int16_t passLineCount;
  PassBuffer passBuffers[kMaxPasses];
};
