#include "command/slot_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Bit i: byte i of the 64 from `p` is not zero.
uint64_t NonZeroBits64(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    zeros |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))} << (16 * k);
  }
  return ~zeros;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= uint64_t{p[i] != 0} << i;
  return bits;
#endif
}

// Bit i: byte from + i of the line is not zero; bytes past the line count
// as zeros.
uint64_t NonZeroBitsFrom(const uint8_t* source, uint32_t from, uint32_t length) {
  if (length - from >= 64) return NonZeroBits64(source + from);
  uint8_t rest[64] = {};
  std::memcpy(rest, source + from, length - from);
  return NonZeroBits64(rest);
}

}  // namespace

// A group is a run of at most 31 zeros followed by a run of at most 7
// literals; it ends after 31 zeros, after 7 literals, where a literal is
// followed by a zero (zeros only ever come before the literals of a group),
// or at the end of the line. The groups are read off a mask of the line's
// non-zero bytes, 64 bytes at a time (a group spans at most 38), and the
// literals are copied eight bytes at once where the line and the output
// bound leave room (the bytes past a group's literals are overwritten by
// the next group or lie past the output).
uint32_t CompressZeroRuns(uint8_t* destination, const uint8_t* source, uint32_t length) {
  constexpr uint32_t kGroupSpan = 31 + 7;
  const uint32_t bound = MaxCompressedBytes(length);
  uint32_t out = 0;
  uint32_t j = 0;
  uint32_t maskStart = 0;
  uint64_t mask = 0;
  bool haveMask = false;
  while (j < length) {
    if (!haveMask || j - maskStart > 64 - kGroupSpan) {
      mask = NonZeroBitsFrom(source, j, length);
      maskStart = j;
      haveMask = true;
    }
    const uint64_t here = mask >> (j - maskStart);  // bit i: source[j + i] != 0
    const uint32_t left = length - j;
    if ((here & 0x7F) == 0x7F && left >= 8 && out + 1 + 8 <= bound) {
      // Seven literals and no zeros before them, as on solid lines: the
      // group's counts need no counting.
      destination[out] = 7 * 32;
      std::memcpy(destination + out + 1, source + j, 8);
      out += 1 + 7;
      j += 7;
      continue;
    }
    const uint32_t zeros = std::min({static_cast<uint32_t>(std::countr_zero(here)), 31u, left});
    j += zeros;
    uint32_t literals = 0;
    if (zeros < 31) {
      literals = std::min({static_cast<uint32_t>(std::countr_one(here >> zeros)), 7u, length - j});
      uint8_t* to = destination + out + 1;
      if (length - j >= 8 && out + 1 + 8 <= bound) {
        std::memcpy(to, source + j, 8);
      } else {
        for (uint32_t k = 0; k < literals; ++k) to[k] = source[j + k];
      }
      j += literals;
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
