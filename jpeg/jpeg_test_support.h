#pragma once
// Test helpers: decoding with libjpeg, the quantised coefficients of a
// stream, PSNR, test images and a whole-image run of the encoder.
#include <cstdint>
#include <string>
#include <vector>

#include "jpeg/jpeg_types.h"

struct DecodedImage {
  bool ok = false;
  std::string error;
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> pixels;  // RGB, rows back to back
};

// Decodes a JPEG stream to RGB with libjpeg.
DecodedImage DecodeJpeg(const std::vector<uint8_t>& stream);

// The quantised coefficients of each component as libjpeg reads them:
// blocks in raster order, 64 values each in natural order.
struct CoefficientImage {
  bool ok = false;
  int blocksWide[3] = {}, blocksHigh[3] = {};
  std::vector<int16_t> blocks[3];
  const int16_t* Block(int component, int bx, int by) const {
    return blocks[component].data() + (static_cast<size_t>(by) * blocksWide[component] + bx) * 64;
  }
};
CoefficientImage ReadCoefficients(const std::vector<uint8_t>& stream);

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// A smooth, photo-like RGB image (gradients and slow waves).
std::vector<uint8_t> SmoothImage(int width, int height);
// A busy image: waves of several frequencies, edges and noise.
std::vector<uint8_t> BusyImage(int width, int height, uint32_t seed);

// The configuration JPEG printing uses: 2 x 2 luminance, quality 0.5,
// the 18-byte APP0 with 600 dpi.
JpegConfig PrintingConfig(int width, int height, int colorMode);

// Encodes `rgb` (width x height) with `config`, one MCU row per call as the
// band path does, and returns the buffers in order. Empty when the encoder
// cannot be created; stops at JPEG_NO_MEMORY.
struct EncodeRun {
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<uint8_t> codes;  // every result code in order
  std::vector<uint8_t> Stream() const;
};
EncodeRun EncodeImage(const JpegConfig& config, const std::vector<uint8_t>& rgb);

