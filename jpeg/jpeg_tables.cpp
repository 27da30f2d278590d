#include "jpeg/jpeg_tables.h"

#include <cmath>

namespace {

// A Huffman table is usable when its counts add up to its symbol count and
// no symbol is listed twice (a short initialiser would leave zeros behind).
template <int kSymbols>
constexpr bool IsCompleteTable(const HuffmanTableDef<kSymbols>& def) {
  int total = 0;
  for (uint8_t count : def.counts) total += count;
  if (total != kSymbols) return false;
  std::array<bool, 256> seen{};
  for (uint8_t symbol : def.symbols) {
    if (seen[symbol]) return false;
    seen[symbol] = true;
  }
  return true;
}

static_assert(IsCompleteTable(kLuminanceDc) && IsCompleteTable(kChrominanceDc));
static_assert(IsCompleteTable(kLuminanceAc) && IsCompleteTable(kChrominanceAc));

// Known codes: luminance DC category 0 is 00; luminance AC end of block
// (symbol 00) is 1010, the run of 16 zeros (F0) is 11111111001, run 0 size
// 8 is 1111110110 and run 0 size 9 takes the first 16-bit code.
constexpr auto kLumDcCodes = GenerateHuffmanCodes<12>(kLuminanceDc);
constexpr auto kLumAcCodes = GenerateHuffmanCodes<256>(kLuminanceAc);
static_assert(kLumDcCodes[0].code == 0 && kLumDcCodes[0].length == 2);
static_assert(kLumAcCodes[0x00].code == 0xA && kLumAcCodes[0x00].length == 4);
static_assert(kLumAcCodes[0xF0].code == 0x7F9 && kLumAcCodes[0xF0].length == 11);
static_assert(kLumAcCodes[0x08].code == 0x3F6 && kLumAcCodes[0x08].length == 10);
static_assert(kLumAcCodes[0x09].code == 0xFF82 && kLumAcCodes[0x09].length == 16);

}  // namespace

std::array<uint8_t, 64> ScaleQuantTable(const std::array<uint8_t, 64>& natural, float quality) {
  std::array<uint8_t, 64> divisors{};
  // The scale is a 16.16 fixed-point factor. Scales from 255 up give the
  // coarsest table and scales up to 0.005 the finest; a scale that is not a
  // number keeps the typical table unchanged.
  int fill = 0;
  if (quality >= 255.0f) {
    fill = 255;
  } else if (quality <= 0.005f) {
    fill = 1;
  }
  int64_t scale = 65536;
  if (fill == 0 && quality > 0.0f) scale = std::llround(static_cast<double>(quality) * 65536.0);
  for (int k = 0; k < 64; ++k) {
    int64_t value = fill;
    if (fill == 0) {
      value = (natural[kZigzag[k]] * scale + 32768) >> 16;
      if (value < 1) value = 1;
      if (value > 255) value = 255;
    }
    divisors[k] = static_cast<uint8_t>(value);
  }
  return divisors;
}
