#pragma once
// The slot records collected for one pass of the print head.
#include <cstdint>

struct PassBuffer {
  uint16_t slotCount;      // slots accounted for, leadingBlanks included
  uint8_t* start;          // start of the pass storage
  uint8_t* write;          // end of the stored records
  uint16_t leadingBlanks;  // blank slots before the first stored record
  uint8_t* end;            // one past the last byte of the storage
};

// The most passes any print mode interleaves (1200x6000 dpi).
constexpr int kMaxPasses = 40;
