// The marker segments of the image, byte for byte: SOI, APP0 (as the
// caller gives it), COM, DQT, DRI, SOF0, DHT, SOS and EOI. Multi-byte
// values are big-endian.
#include <cstring>

#include "jpeg/jpeg_encoder.h"
#include "jpeg/jpeg_stages.h"

namespace {

constexpr char kComment[] = "Compressed by Kestrin Ind.,Ltd.";
constexpr uint32_t kCommentLength = sizeof kComment - 1;  // 31 characters
static_assert(kCommentLength == 31);

struct Writer {
  uint8_t* pos;
  void Byte(uint32_t value) { *pos++ = static_cast<uint8_t>(value); }
  void Word(uint32_t value) {
    Byte(value >> 8);
    Byte(value);
  }
  void Bytes(const void* data, uint32_t length) {
    std::memcpy(pos, data, length);
    pos += length;
  }
};

uint32_t HuffmanPairLength(const JpegHuffmanPair& pair) {
  return 2 * (1 + 16) + pair.dcSymbolCount + pair.acSymbolCount;
}

}  // namespace

uint32_t MarkerSegmentLength(const JpegEncoder* e, uint8_t marker) {
  switch (marker) {
    case 0xD8:  // SOI
      return 2;
    case 0xE0:  // APP0
      return e->app0Length;
    case 0xFE:  // COM
      return 4 + kCommentLength;
    case 0xDB:  // DQT
      return 4 + e->quantCount * 65u;
    case 0xDD:  // DRI
      return 6;
    case 0xC0:  // SOF0
      return 10 + 3u * e->componentCount;
    case 0xC4: {  // DHT
      uint32_t length = 4;
      for (int i = 0; i < e->huffmanCount; ++i) length += HuffmanPairLength(e->huffmanTables[i]);
      return length;
    }
    case 0xDA:  // SOS
      return 8 + 2u * e->componentCount;
    case 0xD9:  // EOI, after the unfinished byte of the scan
      return 2 + (e->bitsFree < 8 ? 1 : 0);
    default:
      return 0;
  }
}

bool WriteMarkerSegment(JpegEncoder* e, uint8_t marker) {
  const uint32_t length = MarkerSegmentLength(e, marker);
  if (length > e->outFree) return false;
  Writer w{e->outPos};
  switch (marker) {
    case 0xD8:
      w.Word(0xFFD8);
      break;
    case 0xE0:
      if (length > 0) w.Bytes(e->app0, length);
      break;
    case 0xFE:
      w.Word(0xFFFE);
      w.Word(length - 2);
      w.Bytes(kComment, kCommentLength);
      break;
    case 0xDB:
      w.Word(0xFFDB);
      w.Word(length - 2);
      for (int i = 0; i < e->quantCount; ++i) {
        w.Byte(e->quantTables[i].number);
        w.Bytes(e->quantTables[i].divisors, 64);
      }
      break;
    case 0xDD:
      w.Word(0xFFDD);
      w.Word(4);
      w.Word(e->restartInterval);
      break;
    case 0xC0:
      w.Word(0xFFC0);
      w.Word(length - 2);
      w.Byte(e->precision);
      w.Word(e->height);
      w.Word(e->width);
      w.Byte(e->componentCount);
      for (int i = 0; i < e->componentCount; ++i) {
        const JpegComponent& c = e->components[i];
        w.Byte(c.id);
        w.Byte((c.h << 4) | c.v);
        w.Byte(c.quantTable);
      }
      break;
    case 0xC4:
      w.Word(0xFFC4);
      w.Word(length - 2);
      // Per pair: class 0 (DC) then class 1 (AC), table number in the low
      // nibble.
      for (int i = 0; i < e->huffmanCount; ++i) {
        const JpegHuffmanPair& pair = e->huffmanTables[i];
        w.Byte(0x00 | i);
        w.Bytes(pair.dc, 16 + pair.dcSymbolCount);
        w.Byte(0x10 | i);
        w.Bytes(pair.ac, 16 + pair.acSymbolCount);
      }
      break;
    case 0xDA:
      w.Word(0xFFDA);
      w.Word(length - 2);
      w.Byte(e->componentCount);
      for (int i = 0; i < e->componentCount; ++i) {
        const JpegComponent& c = e->components[i];
        w.Byte(c.id);
        w.Byte((c.dcTable << 4) | c.acTable);
      }
      w.Byte(0);     // first coefficient
      w.Byte(63);    // last coefficient
      w.Byte(0);     // no successive approximation
      break;
    case 0xD9:
      // The unfinished byte of the scan goes first, its free low bits 0.
      if (e->bitsFree < 8) w.Byte(e->bitBuffer);
      e->bitBuffer = 0;
      e->bitsFree = 8;
      w.Word(0xFFD9);
      break;
    default:
      break;
  }
  e->outPos = w.pos;
  e->outFree -= length;
  return true;
}
