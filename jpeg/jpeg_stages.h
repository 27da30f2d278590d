#pragma once
// The stages of the encoder, one file each: marker segments, the MCU row
// (colour conversion and block fetch), and entropy coding.
#include <cstdint>

struct JpegEncoder;

// Writes the marker segment named by `marker` (second byte of its marker)
// at outPos. Returns false, writing nothing, when it does not fit in
// outFree.
[[nodiscard]] bool WriteMarkerSegment(JpegEncoder* encoder, uint8_t marker);
// Bytes of the segment named by `marker`.
uint32_t MarkerSegmentLength(const JpegEncoder* encoder, uint8_t marker);

// Converts `rows` rows of the MCU row at `input` in place and lays the
// samples out in the component planes, edges filled.
void LoadMcuRow(JpegEncoder* encoder, uint8_t* input, uint32_t rows);
// Address of the top-left sample of block (hIndex, vIndex), 1-based, of
// `component` in the MCU starting at pixel column mcuX.
const uint8_t* BlockSamples(const JpegEncoder* encoder, int component, int hIndex, int vIndex,
                            uint32_t mcuX);

// Reorders 64 coefficients from natural to zigzag order; returns the mask
// of the non-zero ones (bit k for zigzag position k).
uint64_t ZigzagBlock(const int16_t* natural, int16_t* zigzag);
// Entropy-codes encoder->block for `component` at outPos, with byte
// stuffing, keeping the bits of an unfinished byte in bitBuffer.
void EncodeBlockEntropy(JpegEncoder* encoder, int component);
