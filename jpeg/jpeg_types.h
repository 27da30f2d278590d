#pragma once
// Records shared between the JPEG encoder and the JPEG band path.
#include <cstdint>

// What the band path tells the encoder about one page image.
struct JpegConfig {
  uint16_t width;           // image width in pixels
  uint16_t height;          // image height in rows
  uint8_t componentCount;   // always 3 (Y, Cb, Cr)
  const uint8_t* hSampling; // horizontal sampling factor per component
  const uint8_t* vSampling; // vertical sampling factor per component
  float quality;            // quantisation scale (0.5 in JPEG printing)
  int16_t colorMode;        // 2: full colour conversion; else luminance only
  const uint8_t* app0;      // APP0 segment written right after SOI
  uint16_t app0Length;
  // 1: the encoder uses the portable kernels even where the processor runs
  // the vector ones (to compare the two); 0: the vector kernels where
  // present. Read when the encoder is created.
  uint8_t portableKernels;
  // Null: every allocation of the encoder and its page may succeed. Else the
  // allocations still allowed: each one that succeeds takes one, and with
  // none left they fail as when memory is short (to test those paths). The
  // encoder keeps the pointer; the thread that drives the page is the only
  // one that allocates.
  int32_t* allocationBudget;
};

enum JpegCode : uint8_t {
  JPEG_CONTINUE = 0,
  JPEG_DONE = 1,
  JPEG_NEED_INPUT = 16,
  JPEG_OUTPUT_READY = 17,
  JPEG_NO_MEMORY = 129,
};

// Result of one EncodeJpeg call. For JPEG_OUTPUT_READY `data` is a buffer
// that now belongs to the caller; for JPEG_NEED_INPUT it is the input
// address that was not consumed.
struct JpegResult {
  uint8_t code;
  uint32_t length;
  uint8_t* data;
};

struct JpegEncoder;
