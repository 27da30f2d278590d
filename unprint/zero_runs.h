#pragma once
// Expansion of the zero-run compressed data of a "G" slot record. The data
// is a sequence of groups: a control byte c, then c / 32 literal bytes; the
// group stands for c mod 32 zero bytes followed by its literals.
#include <cstdint>

namespace unprint {

enum class ZeroRunFault : uint8_t {
  kNone,
  kLiteralsPastEnd,  // a group announces more literals than the record holds
  kTooLong,          // the expanded line would exceed the capacity
};

struct ZeroRunResult {
  ZeroRunFault fault;
  uint32_t length;   // bytes expanded (up to the fault)
  uint32_t faultAt;  // offset of the failing group's control byte in the data
  bool hasInk;       // some literal byte is non-zero
};

// Expands `size` bytes of record data. With `out` null only measures;
// otherwise writes the expanded line to `out`, which holds `capacity`
// bytes. Never reads past `size` or writes past `capacity`.
ZeroRunResult ExpandZeroRuns(const uint8_t* data, uint32_t size, uint8_t* out,
                             uint32_t capacity);

}  // namespace unprint
