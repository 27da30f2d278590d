#pragma once
// The output writer: every byte for the printer goes through it to the
// sink its job's caller gives (standard output for kxfilter, the backend's
// descriptor for the CUPS filter, the device for the Printer Application),
// through a fixed buffer, so that a command is never torn apart and the
// sink sees few large writes. The first failed write is recorded in the
// job's termination record (base/termination.h: the stages then stop as on
// a cancel); from then on every write is dropped and fails.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TerminationState;

// Where a job's command stream goes. `write` takes all `length` bytes and
// returns 0, or the errno of the failure (the writer never calls it again
// after a failure). `flush`, when given, is called after the buffer went
// out at the points the printer should have everything so far (job start,
// page start, page end, job end).
struct OutputSink {
  int (*write)(void* context, const uint8_t* data, size_t length);
  void (*flush)(void* context);
  void* context;
  // The sink cannot take a byte (kxfilter's standard output was closed
  // when it started): every write goes straight to it, so the job fails at
  // its first byte rather than after a buffer's worth of rendering.
  bool unbuffered;
};

constexpr size_t kOutputBufferBytes = 64 * 1024;

struct OutputWriter {
  OutputSink sink;
  TerminationState* termination;  // where the first failure is recorded
  uint8_t buffer[kOutputBufferBytes];
  size_t used;
};

// Appends bytes; false when they could not all be written, or when an
// earlier write failed.
[[nodiscard]] bool SinkWrite(OutputWriter* w, const void* data, size_t length);
// Hands everything buffered to the sink, then the sink's flush; false on a
// write error, or when an earlier write failed.
bool SinkFlush(OutputWriter* w);

// A sink that appends to a vector (tests, benchmarks, previews).
int AppendToVector(void* context, const uint8_t* data, size_t length);
OutputSink VectorSink(std::vector<uint8_t>* bytes);
