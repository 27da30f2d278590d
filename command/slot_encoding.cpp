#include "command/slot_encoding.h"

#include <cstring>

#include "base/invariant.h"
#include "command/pass_buffer.h"
#include "command/swath_state.h"
#include "base/job_state.h"
#include "page/print_mode.h"

namespace {

constexpr std::array<uint8_t, 256> BuildMirror(int bitsPerDot) {
  std::array<uint8_t, 256> table{};
  const int dots = 8 / bitsPerDot;
  const int field = (1 << bitsPerDot) - 1;
  for (int v = 0; v < 256; ++v) {
    int out = 0;
    for (int d = 0; d < dots; ++d) {
      const int dot = (v >> (d * bitsPerDot)) & field;
      out |= dot << ((dots - 1 - d) * bitsPerDot);
    }
    table[v] = static_cast<uint8_t>(out);
  }
  return table;
}

}  // namespace

constexpr std::array<uint8_t, 256> kMirrorOneBitTable = BuildMirror(1);
constexpr std::array<uint8_t, 256> kMirrorTwoBitTable = BuildMirror(2);
static_assert(kMirrorOneBitTable[0x01] == 0x80 && kMirrorOneBitTable[0xC4] == 0x23);
static_assert(kMirrorTwoBitTable[0x1B] == 0xE4 && kMirrorTwoBitTable[0xC0] == 0x03);

const std::array<uint8_t, 256> kMirrorOneBit = kMirrorOneBitTable;
const std::array<uint8_t, 256> kMirrorTwoBit = kMirrorTwoBitTable;

// The widest plane line (3088 bytes) compresses into the record buffer.
static_assert(kRecordHeaderBytes + MaxCompressedBytes(3088) <= kRecordBufferBytes);

uint32_t InkedLength(const uint8_t* line, uint32_t length) {
  while (length > 0 && line[length - 1] == 0) --length;
  return length;
}

// A group is a run of at most 31 zeros followed by a run of at most 7
// literals; it ends after 31 zeros, after 7 literals, where a literal is
// followed by a zero (zeros only ever come before the literals of a group),
// or at the end of the line. The literals are copied byte by byte: runs are
// short, and a call per group would cost more than the copy.
uint32_t CompressZeroRuns(uint8_t* destination, const uint8_t* source, uint32_t length) {
  uint32_t out = 0;
  uint32_t j = 0;
  while (j < length) {
    uint32_t zeros = 0;
    while (j < length && source[j] == 0 && zeros < 31) ++zeros, ++j;
    uint32_t literals = 0;
    if (zeros < 31) {
      uint8_t* to = destination + out + 1;
      while (j < length && source[j] != 0 && literals < 7) to[literals++] = source[j++];
    }
    destination[out] = static_cast<uint8_t>(literals * 32 + zeros);
    out += 1 + literals;
  }
  return out;
}

void MirrorLine(uint8_t* destination, const uint8_t* source, uint32_t length, bool twoBitDots) {
  const std::array<uint8_t, 256>& table = twoBitDots ? kMirrorTwoBit : kMirrorOneBit;
  for (uint32_t j = 0; j < length; ++j) destination[j] = table[source[length - 1 - j]];
}

void AppendToPass(PassBuffer* pb, const uint8_t* bytes, uint32_t n) {
  if (n > static_cast<uint32_t>(pb->end - pb->write)) FailInvariant("pass storage overflow");
  std::memcpy(pb->write, bytes, n);
  pb->write += n;
}

void EncodeSlot(PassBuffer* pb, const uint8_t* source, uint32_t length, SwathState* swath) {
  if (swath->mirror != 0) {
    MirrorLine(swath->mirrorLine, source, length, IsTwoBitMode(swath->mode));
    source = swath->mirrorLine;
  }
  uint8_t* record = swath->recordBuffer;
  const uint32_t n = CompressZeroRuns(record + kRecordHeaderBytes, source, length);
  record[0] = 0x47;
  record[1] = static_cast<uint8_t>(n);
  record[2] = static_cast<uint8_t>(n >> 8);
  AppendToPass(pb, record, n + kRecordHeaderBytes);
}
