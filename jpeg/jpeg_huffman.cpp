// Entropy coding of one block: baseline Huffman coding with DC prediction,
// runs of zeros, ZRL and EOB, and a 00 after every FF byte. Bits are
// collected in a 64-bit word and leave it 32 at a time; at the end of each
// block every complete byte is written, so the buffer holds exactly the
// bytes finished so far and only the bits of one unfinished byte wait in
// bitBuffer.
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

  // Appends `length` bits (at most 32) of `code`.
  void Put(uint32_t code, int length) {
    bits = (bits << length) | code;
    count += length;
    if (count >= 32) {
      count -= 32;
      const uint32_t word = static_cast<uint32_t>(bits >> count);
      // A byte FF shows as a zero byte of the complement.
      const uint32_t inverse = ~word;
      if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
        const uint32_t bigEndian = __builtin_bswap32(word);
        std::memcpy(pos, &bigEndian, 4);
        pos += 4;
      } else {
        Byte(word >> 24);
        Byte(word >> 16);
        Byte(word >> 8);
        Byte(word);
      }
    }
  }

  void FlushBytes() {
    while (count >= 8) {
      count -= 8;
      Byte(static_cast<uint32_t>(bits >> count));
    }
  }
};

// Number of bits of |value| and its magnitude bits (one's complement of
// |value| for negative values).
inline int Category(int32_t value, uint32_t* magnitude) {
  const int32_t sign = value >> 31;
  const uint32_t absolute = static_cast<uint32_t>((value ^ sign) - sign);
  const int size = absolute == 0 ? 0 : 32 - __builtin_clz(absolute);
  *magnitude = static_cast<uint32_t>(value + sign) & ((1u << size) - 1);
  return size;
}

}  // namespace

uint64_t ZigzagBlock(const int16_t* natural, int16_t* zigzag) {
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) {
    const int16_t value = natural[kZigzag[k]];
    zigzag[k] = value;
    mask |= static_cast<uint64_t>(value != 0) << k;
  }
  return mask;
}

void EncodeBlockEntropy(JpegEncoder* e, int component) {
  const JpegComponent& c = e->components[component];
  const HuffmanCode* dcCodes = e->codes[c.dcTable].dc;
  const HuffmanCode* acCodes = e->codes[c.acTable].ac;
  BitSink sink{static_cast<uint64_t>(e->bitBuffer >> e->bitsFree), 8 - e->bitsFree, e->outPos};

  const int16_t* block = e->block;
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
    size = Category(block[k], &magnitude);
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
