#pragma once
// Decoding of the JPEG image of a JPEG page with libjpeg, row by row.
#include <cstddef>
#include <cstdint>
#include <string>

namespace unprint {

// Receives the decoded image: Begin once with the output size, then one RGB
// row (3 x width bytes) per call. Returning false ends the decoding.
class RgbRowSink {
 public:
  virtual ~RgbRowSink() = default;
  virtual bool Begin(uint32_t width, uint32_t height) = 0;
  virtual bool Row(const uint8_t* rgb) = 0;
};

// Decodes `size` bytes of JPEG data scaled by scaleEighths / 8 (1 to 8).
// Images of more than `maxPixels` pixels before scaling are refused.
// Returns false with a message in `error` when the image cannot be decoded.
[[nodiscard]] bool DecodeJpeg(const uint8_t* data, size_t size, unsigned scaleEighths,
                              uint64_t maxPixels, RgbRowSink& sink, std::string* error);

}  // namespace unprint
