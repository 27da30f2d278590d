#pragma once
// Test support: printer command streams built byte by byte from the
// command vocabulary, so that the decoder is tested against streams whose
// every byte the test states (not against the filter's own encoders).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace unprint::test {

using Bytes = std::vector<uint8_t>;

// Zero-run compression of a plane line: groups of a control byte c (c mod 32
// zeros, then c / 32 literal bytes); a literal followed by a zero ends its
// group, runs of zeros are cut at 31, and at most 7 literals make a group.
inline Bytes CompressLine(const Bytes& line) {
  Bytes out;
  uint32_t zeros = 0, literals = 0;
  for (size_t j = 0; j < line.size(); ++j) {
    bool flush = false;
    if (line[j] != 0) {
      ++literals;
      if (j + 1 < line.size() && line[j + 1] == 0) flush = true;
    } else {
      ++zeros;
    }
    if (flush || zeros == 31 || literals == 7 || j + 1 == line.size()) {
      out.push_back(static_cast<uint8_t>(literals * 32 + zeros));
      for (size_t k = j + 1 - literals; k <= j; ++k) out.push_back(line[k]);
      zeros = literals = 0;
    }
  }
  return out;
}

// The slots of one pass: nozzles x slotsPerRow, each blank or a plane line.
class PassSlots {
 public:
  PassSlots(uint32_t nozzles, uint32_t slotsPerRow)
      : nozzles_(nozzles), slotsPerRow_(slotsPerRow), lines_(size_t{nozzles} * slotsPerRow) {}

  uint32_t nozzles() const { return nozzles_; }
  uint32_t slotsPerRow() const { return slotsPerRow_; }

  // ink: 0 cyan, 1 magenta, 2 yellow, 3 black.
  static uint32_t SlotOf(uint32_t row, int ink, uint32_t slotsPerRow) {
    if (slotsPerRow == 2) return 2 * row + 1;
    static constexpr uint32_t kPlace[4] = {0, 1, 2, 4};
    return 5 * row + kPlace[ink];
  }
  void Set(uint32_t row, int ink, const Bytes& line) { SetSlot(SlotOf(row, ink, slotsPerRow_), line); }
  void SetSlot(uint32_t slot, const Bytes& line) { lines_.at(slot) = line; }
  bool HasInk() const {
    for (const Bytes& l : lines_) {
      for (uint8_t b : l) {
        if (b != 0) return true;
      }
    }
    return false;
  }
  void Clear() {
    for (Bytes& l : lines_) l.clear();
  }
  // Offset of a slot's first byte within Encode().
  size_t OffsetOfSlot(uint32_t slot) const {
    size_t at = 5;
    for (uint32_t s = 0; s < slot; ++s) at += EncodedSize(lines_.at(s));
    return at;
  }
  // Pass header, then every slot: "Z" when blank, else a "G" record.
  Bytes Encode() const {
    Bytes out = {0x69, 0x76, 0x54, 0x32, 0x01};
    for (const Bytes& l : lines_) {
      bool ink = false;
      for (uint8_t b : l) ink |= b != 0;
      if (!ink) {
        out.push_back('Z');
        continue;
      }
      const Bytes data = CompressLine(l);
      out.push_back('G');
      out.push_back(static_cast<uint8_t>(data.size() & 0xFF));
      out.push_back(static_cast<uint8_t>(data.size() >> 8));
      out.insert(out.end(), data.begin(), data.end());
    }
    return out;
  }

 private:
  static size_t EncodedSize(const Bytes& line) {
    bool ink = false;
    for (uint8_t b : line) ink |= b != 0;
    return ink ? 3 + CompressLine(line).size() : 1;
  }

  uint32_t nozzles_, slotsPerRow_;
  std::vector<Bytes> lines_;
};

struct RasterPageParams {
  uint8_t rA = 0x02, rB = 0x02;   // 600x600 dpi
  uint8_t printMode = 0x31;       // colour, 2 bits per dot
  uint8_t pX = 0x01, pY = 0x5D;   // 93 nozzle rows
  uint8_t paper = 1;              // A4
  uint8_t media = 0;              // plain paper
  uint16_t margins[4] = {116, 164, 66, 66};
};

// The page parameters of one print mode: raster resolution codes, print
// mode byte and the pass geometry bytes; paper, media and margins as above.
inline RasterPageParams Params(uint8_t rA, uint8_t rB, uint8_t mode, uint8_t pX, uint8_t pY) {
  RasterPageParams p;
  p.rA = rA;
  p.rB = rB;
  p.printMode = mode;
  p.pX = pX;
  p.pY = pY;
  return p;
}

struct JpegPageParams {
  uint8_t rA = 0x02, rB = 0x02;
  uint8_t q = 0x02;
  uint16_t width = 0, height = 0;
  uint8_t colour = '1';
  uint8_t paper = 1;
  uint8_t flags = 0;
};

class StreamBuilder {
 public:
  Bytes bytes;

  size_t Mark() const { return bytes.size(); }
  StreamBuilder& Raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  StreamBuilder& Append(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  StreamBuilder& Word(uint16_t v) { return Raw({static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)}); }
  StreamBuilder& Zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  StreamBuilder& JobStart(uint8_t mode = 1) {
    return Zeros(4096).Raw({0x1B, 0x7C, mode, 0x00, 0x0B}).Raw({0x1B, 0x40});
  }
  StreamBuilder& JobEnd() { return Raw({0x1B, 0x40}).Zeros(4096); }
  StreamBuilder& RasterPageStart(const RasterPageParams& p = {}) {
    Raw({0x1B, 0x7C, 0x01, 0x00, 0x0B});
    Raw({'R', p.rA, p.rB}).Raw({'I', p.printMode}).Raw({'M', 0x08}).Raw({'D', 0xFF});
    Raw({'N', 0x04, 0x00}).Raw({'N', 0x05, p.media}).Raw({'P', 0x80, p.pX, p.pY});
    Raw({'T', 0x03}).Raw({'s', p.paper});
    Raw({'S'});
    for (uint16_t m : p.margins) Word(m);
    Raw({'y', 0x00}).Raw({'Y', 0x00, 0x00}).Raw({'X', 0x00, 0x00});
    return Zeros(768);
  }
  StreamBuilder& JpegPageStart(const JpegPageParams& p) {
    Raw({0x1B, 0x7C, 0x02, 0x00, 0x0B});
    Raw({'R', p.rA, p.rB}).Raw({'q', p.q, p.q}).Raw({'p'}).Word(p.width).Word(p.height);
    Raw({'I', p.colour}).Raw({'D', 0xFF}).Raw({'N', 0x04, 0x00}).Raw({'N', 0x05, 0x01});
    Raw({'T', 0x03}).Raw({'s', p.paper}).Raw({'S'});
    for (uint16_t m : {116, 164, 66, 66}) Word(m);
    return Raw({'h', p.flags}).Raw({'y', 0x00}).Raw({'Y', 0x00, 0x00}).Raw({'X', 0x00, 0x00});
  }
  StreamBuilder& PrintMode(uint8_t m) { return Raw({'I', m}); }
  // A paper feed, cut into commands of at most 32767 units; the last
  // command is sent even when it is 0.
  StreamBuilder& Feed(uint32_t units) {
    for (; units >= 32767; units -= 32767) Raw({'F', 0xFF, 0x7F});
    return Raw({'F'}).Word(static_cast<uint16_t>(units));
  }
  StreamBuilder& Pass(const PassSlots& slots) { return Append(slots.Encode()); }
  StreamBuilder& FormFeed(bool held = false) { return held ? Raw({0x0C, 0x00}) : Raw({0x0C}); }
  StreamBuilder& Release() { return Raw({'t'}); }
  StreamBuilder& JpegData(const Bytes& jpeg, size_t blockSize = 1024) {
    for (size_t at = 0; at < jpeg.size(); at += blockSize) {
      const size_t n = jpeg.size() - at < blockSize ? jpeg.size() - at : blockSize;
      Raw({'G'}).Word(static_cast<uint16_t>(n)).Raw({0x00});
      bytes.insert(bytes.end(), jpeg.begin() + static_cast<long>(at),
                   jpeg.begin() + static_cast<long>(at + n));
    }
    return *this;
  }
  StreamBuilder& JpegPageEnd() { return Raw({'G', 0x00, 0x00, 0xFF}); }
};

}  // namespace unprint::test
