#pragma once
// The stages of the encoder, one file each: marker segments, the MCU row
// (colour conversion and block fetch), and entropy coding.
#include <cstddef>
#include <cstdint>

#include "jpeg/jpeg_encoder.h"

// Writes the marker segment named by `marker` (second byte of its marker)
// at outPos. Returns false, writing nothing, when it does not fit in
// outFree.
[[nodiscard]] bool WriteMarkerSegment(JpegEncoder* encoder, uint8_t marker);
// Bytes of the segment named by `marker`.
uint32_t MarkerSegmentLength(const JpegEncoder* encoder, uint8_t marker);

// Converts `rows` rows of the MCU row at `input` in place and lays the
// samples out in the component planes, edges filled.
void LoadMcuRow(JpegEncoder* encoder, uint8_t* input, uint32_t rows);
// The same from `rows` rows `step` bytes apart, left as they are.
void LoadMcuRowFrom(JpegEncoder* encoder, const uint8_t* first, ptrdiff_t step, uint32_t rows);
// Address of the top-left sample of block (hIndex, vIndex), 1-based, of
// `component` in the MCU starting at pixel column mcuX, in `planes` laid out
// as the encoder's.
inline const uint8_t* BlockSamplesIn(const JpegEncoder* e, uint8_t* const* planes, int component,
                                     int hIndex, int vIndex, uint32_t mcuX) {
  // Pixel columns per sample column of the component: 1, or 2 (shift 1) for
  // chrominance beside 2 x 2 luminance.
  const uint32_t shift = e->components[component].h == e->hMax ? 0 : 1;
  const uint32_t stride = e->planeStride[component];
  return planes[component] + (vIndex - 1) * 8 * stride + (mcuX >> shift) + (hIndex - 1) * 8;
}
inline const uint8_t* BlockSamples(const JpegEncoder* e, int component, int hIndex, int vIndex,
                                   uint32_t mcuX) {
  return BlockSamplesIn(e, e->planes, component, hIndex, vIndex, mcuX);
}
// LoadMcuRowFrom into `planes` laid out as the encoder's.
void LoadMcuRowInto(const JpegEncoder* encoder, uint8_t* const* planes, const uint8_t* first,
                    ptrdiff_t step, uint32_t rows);

// Turns a mask of coefficients in natural order (bit n for index n) into
// the same mask in zigzag order (bit k for zigzag position k).
uint64_t ZigzagMask(uint64_t naturalMask);
// Entropy-codes encoder->codedBlock for `component` at outPos, taking the
// coefficients in zigzag order, with byte stuffing, keeping the bits of an
// unfinished byte in bitBuffer.
void EncodeBlockEntropy(JpegEncoder* encoder, int component);
