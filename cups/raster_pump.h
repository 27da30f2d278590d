#pragma once
// The producer side of rastertokestrin: reads CUPS raster pages and writes
// them as binary PPM pages of exactly the paper's raster size (cropped on
// the right and bottom, padded with white) into the pipe that the filter
// core reads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

struct PumpConfig {
  int inputFd = 0;       // CUPS raster
  int outputFd = -1;     // write end of the page pipe
  int stopFd = -1;       // readable once the core has finished: stop at once
  int width = 0;         // raster size of the paper at the job resolution
  int height = 0;
  int collatedCopies = 1;  // above 1: replay the whole document this often
  // Set to the document's page count once its first pass is done (before
  // any replayed page is written), when given.
  std::atomic<int>* documentPages = nullptr;
};

struct PumpResult {
  bool failed = false;   // an ERROR: line was written
  int pages = 0;         // pages written into the pipe
};

// Where one pass over a raster stream reads its bytes. `read` returns the
// number of bytes read, 0 at the end of the input, -1 on a failure; the pass
// sets `ended` when it returned 0. A source that gives up because the pages
// are no longer wanted sets `stopped`.
struct RasterInput {
  ssize_t (*read)(RasterInput* self, unsigned char* buffer, size_t length);
  bool ended = false;
  bool stopped = false;
};

// Where a pass writes its PPM pages; `write` returns false when the pages
// are no longer wanted.
struct PageSink {
  bool (*write)(PageSink* self, const uint8_t* data, size_t length);
};

enum class PassResult { kDone, kStopped, kFailed };

// One pass: every page of the raster stream of `input`, each written to
// `sink` as a PPM page of `width` x `height`; counts them in result->pages.
// kFailed after an ERROR: line.
PassResult PumpRasterPass(RasterInput* input, PageSink* sink, int width, int height,
                          PumpResult* result);

// Runs to the end of the input (and its collated replays), or until the
// stop descriptor is readable. Closes `outputFd` before returning.
PumpResult RunRasterPump(const PumpConfig& config);

// The raster width and height of `paperType` in the paper information file
// at the resolution `resolution` (an RResolution value), as the core reads
// them. False when the file, the paper or its numbers are missing.
[[nodiscard]] bool PaperRasterSize(const char* path, const std::string& paperType,
                                   const std::string& resolution, int* width, int* height);
