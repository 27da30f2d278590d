#pragma once
// The error diffusion state of a job: four channel records and the noise
// indexes. Zero-filled at job start with the rest of the job work memory.
#include <cstdint>

struct ChannelState {
  int16_t value;     // ink value of the current pixel, 0..1023
  uint8_t outByte;   // output byte being filled, one dot at a time
  int16_t work;      // working value of the current dot, then its error
  int16_t* cursorCurrent;
  int16_t* cursorPrevious;
  int16_t* cursorBeforePrevious;
  int16_t upper, middle, lower;   // thresholds of the large, medium, small dot
  int16_t large, medium, small;   // values taken off when that dot is set
  int16_t zeroThreshold, zeroDrain;
};

// Channel order inside HalftoneState.
enum : int { CH_BLACK = 0, CH_CYAN = 1, CH_MAGENTA = 2, CH_YELLOW = 3 };

struct HalftoneState {
  ChannelState channels[4];  // black, cyan, magenta, yellow
  const int16_t* noise;      // the NoiseTable
  uint32_t thresholdIndex;   // used modulo 1024
  uint32_t noiseIndex;       // used modulo 1024
  uint32_t blackOnly;        // 1: only black is halftoned
  uint32_t rowPhase;         // 0..2: slot of the current error row
  uint32_t slotCurrent, slotPrevious, slotBeforePrevious;
};

// Size reserved for HalftoneState inside the job work memory: 192 bytes
// hold it with 32-bit pointers; with 64-bit pointers the record is larger,
// so the reservation follows the record, kept 16-byte aligned.
constexpr unsigned kHalftoneStateBytes =
    sizeof(HalftoneState) <= 192 ? 192 : (sizeof(HalftoneState) + 15) / 16 * 16;
