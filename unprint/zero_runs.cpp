/*
 * Expands a record in one forward pass, checking each group before writing it, so a fault leaves
 * only the groups before it counted.
 */
#include "unprint/zero_runs.h"

#include <cstring>

namespace unprint {

ZeroRunResult ExpandZeroRuns(const uint8_t* data, uint32_t size, uint8_t* out,
                             uint32_t capacity) {
  ZeroRunResult r{ZeroRunFault::kNone, 0, 0, false};
  uint32_t i = 0;
  while (i < size) {
    const uint32_t zeros = data[i] & 0x1F;
    const uint32_t literals = data[i] >> 5;
    // The loop condition keeps size - i - 1 from wrapping below zero.
    if (literals > size - i - 1) {
      r.fault = ZeroRunFault::kLiteralsPastEnd;
      r.faultAt = i;
      return r;
    }
    if (zeros + literals > capacity - r.length) {
      r.fault = ZeroRunFault::kTooLong;
      r.faultAt = i;
      return r;
    }
    if (out != nullptr) {
      std::memset(out + r.length, 0, zeros);
      std::memcpy(out + r.length + zeros, data + i + 1, literals);
    }
    // Runs even when `out` is null, so measuring also reports ink.
    for (uint32_t k = 0; k < literals; ++k) r.hasInk |= data[i + 1 + k] != 0;
    r.length += zeros + literals;
    i += 1 + literals;
  }
  return r;
}

}  // namespace unprint
