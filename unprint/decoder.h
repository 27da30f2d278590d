#pragma once
// The stream decoder of kxunprint: walks a printer command stream byte by
// byte (job start, pages, passes and slots, JPEG blocks, held page tails,
// job end), accounts for every byte, and tells a sink what it found. Faults
// in the framing stop the walk at their offset; faults in the contents
// (a record of the wrong length, an unknown parameter) are reported and the
// walk goes on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "unprint/jpeg_scan.h"
#include "unprint/vocabulary.h"
#include "unprint/zero_runs.h"

namespace unprint {

enum class PageKind : uint8_t { kRaster, kJpeg };

// What a page start sequence says.
struct PageSetup {
  PageKind kind = PageKind::kRaster;
  uint64_t offset = 0;                     // first byte of the page start
  uint8_t rA = 0, rB = 0;                  // "R"
  const Resolution* resolution = nullptr;  // null when "R" is unknown
  uint8_t printMode = 0;                   // "I" parameter (raster) or "0"/"1" (JPEG)
  uint8_t direction = 0;                   // "D"
  uint8_t thickness = 0;                   // "N" 04
  uint8_t media = 0;                       // "N" 05
  uint8_t pX = 0, pY = 0;                  // "P" (raster)
  const HeadFormat* head = nullptr;        // null when "P" is unknown or absent
  uint8_t feedCode = 0;                    // "T"
  int paperId = -1;                        // "s" z; -1 for the two FF forms
  bool customWidth = false;                // "s" FF lo hi
  uint16_t widthNinetieths = 0;            // its width, 1/90 inch
  uint16_t margins[4] = {};                // "S", 1/600 inch
  uint8_t pageSet = 0;                     // "2R" parameter, 0 when not sent
  uint8_t specialSize = 0;                 // "y"
  uint8_t qA = 0, qB = 0;                  // "q" (JPEG)
  uint16_t jpegWidth = 0, jpegHeight = 0;  // "p" (JPEG)
  uint8_t jpegFlags = 0;                   // "h" (JPEG)
  // The lines of a page are sent mirrored for mirror printing or reverse
  // printing (not both). The stream shows it only through the left margin,
  // which is then reduced to round the printable length up to 16 rows; when
  // that rounding is zero nothing in the stream tells.
  bool mirrorDetected = false;
};

// One pass of the head.
struct PassInfo {
  uint32_t number = 0;       // pass of the page, from 0
  uint64_t headerOffset = 0;
  uint64_t dataOffset = 0;   // first slot
  uint64_t endOffset = 0;    // one past the last slot
  int64_t position = 0;      // paper position of nozzle row 0, 1/24000 inch
  int64_t feed = 0;          // paper feed since the previous pass
  uint32_t feedCommands = 0;
  uint32_t nozzles = 0, slotsPerRow = 0, bitsPerDot = 0;
  uint32_t slots = 0;        // slots read (nozzles x slotsPerRow when complete)
  uint32_t records = 0;      // "G" slots
  uint64_t recordBytes = 0;  // bytes of the "G" slots, headers included
  uint32_t recordsPerInk[kInkCount] = {};
  int32_t firstRow = -1, lastRow = -1;  // rows with a "G" slot
  bool held = false;         // sent from the hold buffer
};

// One "G" slot of a pass.
struct RecordInfo {
  uint64_t offset = 0;
  uint32_t slot = 0, row = 0;
  int ink = kInkBlank;
  uint32_t dataBytes = 0;
  ZeroRunResult expanded{};
};

// The running state of a page, handed to the sink.
struct PageState {
  uint32_t index = 0;        // page of the stream, from 0
  PageSetup setup;
  const PrintModeByte* mode = nullptr;  // the "I" in force (raster)
  uint32_t lineBytes = 0;    // length of the page's plane lines, 0 when unknown
  int64_t position = 0;      // paper fed so far, 1/24000 inch
  uint32_t passes = 0;
  uint32_t records = 0;
  uint64_t recordBytes = 0;
  bool released = false;     // "t" came within the page: its tail was held
  uint64_t releaseOffset = 0;
  bool heldFormFeed = false; // the page ended with 0C 00
  bool complete = false;     // the page end was reached
  uint64_t endOffset = 0;    // one past the page end
  uint32_t jpegBlocks = 0;
  uint64_t jpegBytes = 0;
  JpegScan jpeg;
};

enum class JobKind : uint8_t { kUnknown, kRaster, kJpeg };

// Receives what the decoder finds. Every method has an empty default.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // Decoded commands with their meaning (only when `describe` is set);
  // `describeSlots` adds every "G" record and JPEG block.
  bool describe = false;
  bool describeSlots = false;
  virtual void Item(uint64_t /*offset*/, uint64_t /*length*/, const std::string& /*text*/) {}
  virtual void PageStart(const PageState& /*page*/) {}
  virtual void Pass(const PageState& /*page*/, const PassInfo& /*pass*/) {}
  virtual void Record(const PageState& /*page*/, const PassInfo& /*pass*/,
                      const RecordInfo& /*record*/) {}
  virtual void JpegBlock(const PageState& /*page*/, uint64_t /*dataOffset*/,
                         uint32_t /*length*/) {}
  virtual void PageEnd(const PageState& /*page*/) {}
  virtual void Problem(uint64_t /*offset*/, const std::string& /*message*/) {}
};

struct DecodeOptions {
  // Line length of each page, from a survey of its records (AnalyzeStream);
  // without it the first record of a page sets the length.
  const std::vector<uint16_t>* pageLineBytes = nullptr;
};

struct DecodeSummary {
  JobKind kind = JobKind::kUnknown;
  bool holdMode = false;      // the job holds page tails (150x150 dpi on A4 or Letter)
  uint32_t pages = 0;
  uint32_t problems = 0;
  bool jobEnded = false;      // the job end was found
  bool stopped = false;       // a framing fault ended the walk
  uint64_t stopOffset = 0;
};

DecodeSummary DecodeStream(const uint8_t* data, size_t size, StreamSink& sink,
                           const DecodeOptions& options = {});

// Decodes twice: first to learn the line length of each page (the length
// most of its records expand to), then with it, so that a faulty record is
// reported even when it is the first of its page.
DecodeSummary AnalyzeStream(const uint8_t* data, size_t size, StreamSink& sink);

}  // namespace unprint
