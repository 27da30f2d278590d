// Entropy coding of one block: baseline Huffman coding with DC prediction,
// runs of zeros, ZRL and EOB, and a 00 after every FF byte. Bits are
// collected in a 64-bit word and leave it 32 at a time; at the end of each
// block every complete byte is written, so the buffer holds exactly the
// bytes finished so far and only the bits of one unfinished byte wait in
// bitBuffer.
#include <bit>
#include <cstring>

#include "jpeg/jpeg_encoder.h"
#include "jpeg/jpeg_stages.h"

namespace {

struct BitSink {
  uint64_t bits;   // the low `count` bits are pending, oldest first
  int count;
  uint8_t* pos;

  void Byte(uint32_t byte) {
    *pos++ = static_cast<uint8_t>(byte);
    if (static_cast<uint8_t>(byte) == 0xFF) *pos++ = 0;
  }

  // Writes the top `n` bytes of `word` (its other bytes are 0).
  void Bytes(uint32_t word, int n) {
    // A byte FF shows as a zero byte of the complement; the bytes below the
    // top n are 0 and never do.
    const uint32_t inverse = ~word;
    if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
      // All four bytes are stored, most significant first, whatever the
      // host's byte order; the buffer's reserve has room for them.
      uint32_t bigEndian = word;
      if constexpr (std::endian::native == std::endian::little) bigEndian = __builtin_bswap32(word);
      std::memcpy(pos, &bigEndian, 4);
      pos += n;
    } else {
      for (int i = 0; i < n; ++i) Byte(word >> (24 - 8 * i));
    }
  }

  // Appends `length` bits (at most 32) of `code`.
  void Put(uint32_t code, int length) {
    bits = (bits << length) | code;
    count += length;
    if (count >= 32) {
      count -= 32;
      Bytes(static_cast<uint32_t>(bits >> count), 4);
    }
  }

  // Writes every complete byte (at most three wait after Put).
  void FlushBytes() {
    if (count < 8) return;
    const int n = count >> 3;
    count &= 7;
    Bytes(static_cast<uint32_t>(bits >> count) << (32 - 8 * n), n);
  }
};

// For each row of the block (natural indices 8 row .. 8 row + 7) and each
// pattern of its non-zero coefficients, their bits in zigzag order.
constexpr auto kZigzagBitsByRow = [] {
  std::array<uint8_t, 64> position{};
  for (int k = 0; k < 64; ++k) position[kZigzag[k]] = static_cast<uint8_t>(k);
  std::array<std::array<uint64_t, 256>, 8> table{};
  for (int row = 0; row < 8; ++row) {
    for (int pattern = 0; pattern < 256; ++pattern) {
      for (int col = 0; col < 8; ++col) {
        if ((pattern >> col) & 1) table[row][pattern] |= uint64_t{1} << position[row * 8 + col];
      }
    }
  }
  return table;
}();
static_assert(kZigzagBitsByRow[1][0x01] == uint64_t{1} << 2);  // index 8 is zigzag 2

// Number of bits of |value| and its magnitude bits (one's complement of
// |value| for negative values). `value` must not be 0.
inline int NonZeroCategory(int32_t value, uint32_t* magnitude) {
  const int32_t sign = value >> 31;
  const uint32_t absolute = static_cast<uint32_t>((value ^ sign) - sign);
  const int size = 32 - __builtin_clz(absolute);
  *magnitude = static_cast<uint32_t>(value + sign) & ((1u << size) - 1);
  return size;
}

inline int Category(int32_t value, uint32_t* magnitude) {
  if (value == 0) {
    *magnitude = 0;
    return 0;
  }
  return NonZeroCategory(value, magnitude);
}

}  // namespace

uint64_t ZigzagMask(uint64_t naturalMask) {
  uint64_t mask = 0;
  for (int row = 0; row < 8; ++row) {
    mask |= kZigzagBitsByRow[row][(naturalMask >> (8 * row)) & 0xFF];
  }
  return mask;
}

void EncodeBlockEntropy(JpegEncoder* e, int component) {
  const JpegComponent& c = e->components[component];
  const HuffmanCode* dcCodes = e->codes[c.dcTable].dc;
  const HuffmanCode* acCodes = e->codes[c.acTable].ac;
  BitSink sink{static_cast<uint64_t>(e->bitBuffer >> e->bitsFree), 8 - e->bitsFree, e->outPos};

  const int16_t* block = e->codedBlock;
  const int32_t diff = block[0] - e->dcPredictor[component];
  e->dcPredictor[component] = block[0];
  uint32_t magnitude;
  int size = Category(diff, &magnitude);
  sink.Put((static_cast<uint32_t>(dcCodes[size].code) << size) | magnitude,
           dcCodes[size].length + size);

  uint64_t mask = e->blockMask & ~uint64_t{1};
  int last = 0;
  while (mask != 0) {
    const int k = __builtin_ctzll(mask);
    mask &= mask - 1;
    int run = k - last - 1;
    last = k;
    while (run >= 16) {
      sink.Put(acCodes[0xF0].code, acCodes[0xF0].length);
      run -= 16;
    }
    size = NonZeroCategory(block[kZigzag[k]], &magnitude);
    const HuffmanCode& code = acCodes[(run << 4) | size];
    sink.Put((static_cast<uint32_t>(code.code) << size) | magnitude, code.length + size);
  }
  if (last != 63) sink.Put(acCodes[0x00].code, acCodes[0x00].length);

  sink.FlushBytes();
  const uint32_t written = static_cast<uint32_t>(sink.pos - e->outPos);
  e->outPos = sink.pos;
  e->outFree = written >= e->outFree ? 0 : e->outFree - written;
  e->bitsFree = static_cast<uint8_t>(8 - sink.count);
  e->bitBuffer = static_cast<uint8_t>(sink.bits << e->bitsFree);
}
