// The CUPS raster input of rastertokestrin: one pass of the raster pump, the
// code the filter runs, reading the stream from memory and writing its PPM
// pages into a sink that checks them and keeps nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cups/raster.h>

#include "cups/raster_pump.h"
#include "fuzz/harnesses.h"

namespace {

// The stream bytes, handed out as libcups asks for them.
struct MemoryInput : RasterInput {
  const uint8_t* data;
  size_t size;
};

ssize_t ReadMemory(RasterInput* input, unsigned char* buffer, size_t length) {
  MemoryInput* m = static_cast<MemoryInput*>(input);
  const size_t n = length < m->size ? length : m->size;
  std::memcpy(buffer, m->data, n);
  m->data += n;
  m->size -= n;
  return static_cast<ssize_t>(n);
}

// Checks that the output is a run of PPM pages of exactly the paper's size:
// each the header for that size, then width x height x 3 bytes.
struct CheckingSink : PageSink {
  char header[64];
  size_t headerLength;
  size_t pageBytes;   // header and pixels
  size_t offset = 0;  // in the current page
  int pages = 0;      // pages begun
};

bool WriteChecked(PageSink* sink, const uint8_t* data, size_t length) {
  CheckingSink* s = static_cast<CheckingSink*>(sink);
  while (length > 0) {
    if (s->offset == 0) ++s->pages;
    // The header is written whole, by itself, at the start of a page.
    if (s->offset < s->headerLength) {
      if (s->offset != 0 || length != s->headerLength ||
          std::memcmp(data, s->header, s->headerLength) != 0) {
        std::abort();
      }
    } else if (s->offset == 0) {
      std::abort();
    }
    const size_t left = s->pageBytes - s->offset;
    const size_t n = length < left ? length : left;
    // Pixel rows are never split across pages.
    if (s->offset >= s->headerLength && n != length) std::abort();
    s->offset = (s->offset + n) % s->pageBytes;
    data += n;
    length -= n;
  }
  return true;
}

constexpr int kMaxPaperPixels = 32;

}  // namespace

int FuzzCupsRaster(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int width = 1 + data[0] % kMaxPaperPixels;
  const int height = 1 + data[1] % kMaxPaperPixels;

  MemoryInput input;
  input.read = ReadMemory;
  input.data = data + 2;
  input.size = size - 2;
  CheckingSink sink;
  sink.write = WriteChecked;
  const int n = std::snprintf(sink.header, sizeof sink.header, "P6\n%d %d\n255\n", width, height);
  sink.headerLength = static_cast<size_t>(n);
  sink.pageBytes = sink.headerLength + static_cast<size_t>(width) * static_cast<size_t>(height) * 3;

  PumpResult result;
  const PassResult pass = PumpRasterPass(&input, &sink, width, height, &result);
  // Neither the input nor the sink ever stops the pass.
  if (pass == PassResult::kStopped) std::abort();
  // Every page begun is counted; a pass that succeeded wrote whole pages
  // and read its input to the end.
  if (sink.pages != result.pages) std::abort();
  if (pass == PassResult::kDone && (sink.offset != 0 || !input.ended)) std::abort();
  // Each page has a header of its own in the stream.
  if (static_cast<size_t>(result.pages) * sizeof(cups_page_header2_t) > size - 2) std::abort();
  return 0;
}
