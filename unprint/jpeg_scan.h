#pragma once
// A byte-by-byte walk over the JPEG image carried by the "G" data blocks of a
// JPEG page: it follows the marker segments from SOI to EOI across block
// boundaries, notes the frame size, and reports the first fault with the
// offset of its byte in the command stream.
#include <cstddef>
#include <cstdint>

namespace unprint {

struct JpegScan {
  enum class State : uint8_t {
    kSoi0, kSoi1,      // FF D8
    kMarker,           // expecting FF
    kMarkerCode,       // the byte after FF
    kLength0, kLength1,
    kSegment,          // inside a marker segment
    kScan, kScanFF,    // entropy-coded data
    kDone,             // after EOI
    kFailed,
  };
  State state = State::kSoi0;
  uint8_t marker = 0;
  uint32_t segmentLeft = 0;  // bytes of the segment still to come
  uint32_t segmentPos = 0;   // position inside the segment body
  uint8_t frame[6] = {};     // precision, height, width, components of SOFn
  bool sawFrame = false;
  bool baseline = false;     // the frame is SOF0
  bool sawScan = false;
  uint16_t width = 0, height = 0;
  uint8_t components = 0;
  uint64_t bytes = 0;           // image bytes seen
  uint64_t faultOffset = 0;     // stream offset of the faulty byte
  const char* fault = nullptr;  // what is wrong, when state is kFailed
};

// Feeds `size` image bytes that start at `streamOffset` in the command stream.
void JpegScanFeed(JpegScan& scan, const uint8_t* data, size_t size, uint64_t streamOffset);

// After the last block: null when the image is complete, else what is missing.
const char* JpegScanFinish(const JpegScan& scan);

}  // namespace unprint
