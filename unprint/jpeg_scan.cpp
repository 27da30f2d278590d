/*
 * Walks a JPEG image one byte at a time as a state machine, without decoding any pixels. JpegScan
 * holds the whole state between calls, so JpegScanFeed can take the image in blocks cut anywhere,
 * even inside a marker or a length. Marker codes go through MarkerCode, whether they follow a
 * segment or end entropy-coded data. Feed the blocks in order, then call JpegScanFinish to learn
 * whether the image was complete.
 */
#include "unprint/jpeg_scan.h"

namespace unprint {
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA;

// TEM (01) and the restart markers RST0 to RST7 (D0 to D7) carry no length field.
bool IsStandalone(uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }
// C4, C8 and CC lie inside the range of the SOFn codes but are not frame headers.
bool IsFrame(uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// kFailed is final: the loop in JpegScanFeed stops on it, so the first fault and its offset are
// kept.
void Fail(JpegScan& s, uint64_t offset, const char* what) {
  s.state = JpegScan::State::kFailed;
  s.faultOffset = offset;
  s.fault = what;
}

void MarkerCode(JpegScan& s, uint8_t b, uint64_t offset) {
  using State = JpegScan::State;
  // The state stays as it is, so any number of FF bytes may stand before the code.
  if (b == 0xFF) return;  // fill byte
  if (b == kEoi) {
    if (!s.sawScan) return Fail(s, offset, "EOI before any scan");
    s.state = State::kDone;
    return;
  }
  if (b == 0x00 || b == kSoi) return Fail(s, offset, "invalid marker");
  if (IsStandalone(b)) {
    s.state = State::kMarker;
    return;
  }
  s.marker = b;
  s.state = State::kLength0;
}

}  // namespace

void JpegScanFeed(JpegScan& s, const uint8_t* data, size_t size, uint64_t streamOffset) {
  using State = JpegScan::State;
  for (size_t i = 0; i < size && s.state != State::kFailed; ++i) {
    const uint8_t b = data[i];
    const uint64_t at = streamOffset + i;
    ++s.bytes;
    switch (s.state) {
      case State::kSoi0:
        if (b != 0xFF) Fail(s, at, "the image does not start with SOI (FF D8)");
        else s.state = State::kSoi1;
        break;
      case State::kSoi1:
        if (b != kSoi) Fail(s, at, "the image does not start with SOI (FF D8)");
        else s.state = State::kMarker;
        break;
      case State::kMarker:
        if (b != 0xFF) Fail(s, at, "marker expected (FF)");
        else s.state = State::kMarkerCode;
        break;
      case State::kMarkerCode:
        MarkerCode(s, b, at);
        break;
      case State::kLength0:
        // The length is big-endian and counts its own two bytes: 00 11 is 17, which leaves 15
        // bytes of body.
        s.segmentLeft = static_cast<uint32_t>(b) << 8;
        s.state = State::kLength1;
        break;
      case State::kLength1:
        s.segmentLeft |= b;
        if (s.segmentLeft < 2) {
          Fail(s, at, "marker segment length below 2");
          break;
        }
        s.segmentLeft -= 2;
        s.segmentPos = 0;
        if (IsFrame(s.marker)) {
          if (s.sawFrame) {
            Fail(s, at, "second frame header");
            break;
          }
          // The body must hold the six bytes that kSegment copies into frame: precision, two of
          // height, two of width, and components.
          if (s.segmentLeft < 6) {
            Fail(s, at, "frame header too short");
            break;
          }
          s.sawFrame = true;
          s.baseline = s.marker == 0xC0;
        }
        if (s.marker == kSos && !s.sawFrame) {
          Fail(s, at, "scan before the frame header");
          break;
        }
        // A length of exactly 2 means an empty body. It has to skip kSegment, where the decrement
        // of segmentLeft would wrap around from 0.
        s.state = s.segmentLeft > 0 ? State::kSegment
                                    : (s.marker == kSos ? State::kScan : State::kMarker);
        if (s.marker == kSos) s.sawScan = true;
        break;
      case State::kSegment:
        if (IsFrame(s.marker) && s.segmentPos < 6) {
          s.frame[s.segmentPos] = b;
          if (s.segmentPos == 5) {
            // Bytes 00 18 give a height of 24.
            s.height = static_cast<uint16_t>(s.frame[1] << 8 | s.frame[2]);
            s.width = static_cast<uint16_t>(s.frame[3] << 8 | s.frame[4]);
            s.components = s.frame[5];
          }
        }
        ++s.segmentPos;
        if (--s.segmentLeft == 0) s.state = s.marker == kSos ? State::kScan : State::kMarker;
        break;
      case State::kScan:
        if (b == 0xFF) s.state = State::kScanFF;
        break;
      case State::kScanFF:
        // FF 00 is a data byte of FF and RST0 to RST7 sit inside the scan, so both continue it.
        // Another FF is fill; other codes end the scan, which may lead to tables and a further
        // scan.
        if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) s.state = State::kScan;
        else if (b != 0xFF) MarkerCode(s, b, at);
        break;
      case State::kDone:
        Fail(s, at, "data after EOI");
        break;
      case State::kFailed:
        break;
    }
  }
}

const char* JpegScanFinish(const JpegScan& s) {
  using State = JpegScan::State;
  if (s.state == State::kFailed) return s.fault;
  if (s.state == State::kDone) return nullptr;
  // Told apart from a cut image, as the state alone would only say that EOI was not reached.
  if (s.bytes == 0) return "the page holds no JPEG data";
  return "the image ends before EOI (FF D9)";
}

}  // namespace unprint
