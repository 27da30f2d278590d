#pragma once
// The "list" and "check" commands of kxunprint, and the collected faults of
// a stream for callers that want them as data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "unprint/decoder.h"

namespace unprint {

struct Fault {
  uint64_t offset;
  std::string message;
};

// Writes the decoded commands of the stream with their meaning; `verbose`
// adds every "G" record and JPEG block. Returns 0 when the stream has no
// fault, 1 otherwise.
[[nodiscard]] int ListStream(const uint8_t* data, size_t size, FILE* out, bool verbose);

// Writes every fault of the stream with its offset, then a summary line.
// Returns 0 when the stream has no fault, 1 otherwise.
[[nodiscard]] int CheckStream(const uint8_t* data, size_t size, FILE* out);

// The faults of a stream, in stream order (at most `limit` of them).
std::vector<Fault> CollectFaults(const uint8_t* data, size_t size, DecodeSummary* summary = nullptr,
                                 size_t limit = 10000);

}  // namespace unprint
