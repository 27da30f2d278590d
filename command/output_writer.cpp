/*
 * Collects small writes in the writer's buffer and passes them on when the next one does not fit
 * or SinkFlush is called. Both entry points check for an earlier failure first, and Deliver alone
 * calls the sink's write. Failures are remembered only through the termination record; with a null
 * one, later calls try the sink again.
 */
#include "command/output_writer.h"

#include <cerrno>
#include <cstring>

#include "base/termination.h"

namespace {

bool Failed(const OutputWriter* w) { return w->termination != nullptr && OutputFailure(w->termination) != 0; }

// Hands bytes to the sink or records why not.
bool Deliver(OutputWriter* w, const uint8_t* data, size_t length) {
  const int error = w->sink.write != nullptr ? w->sink.write(w->sink.context, data, length) : EBADF;
  if (error == 0) return true;
  if (w->termination != nullptr) RecordOutputFailure(w->termination, error);
  return false;
}

}  // namespace

bool SinkWrite(OutputWriter* w, const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (Failed(w)) return false;
  if (w->sink.unbuffered) return Deliver(w, bytes, length);
  // With 65530 bytes used, a 10-byte write flushes first and then lands whole at the start.
  // Flushing before a direct delivery keeps the byte order.
  if (length > kOutputBufferBytes - w->used) {
    if (!SinkFlush(w)) return false;
    if (length >= kOutputBufferBytes) return Deliver(w, bytes, length);
  }
  std::memcpy(w->buffer + w->used, bytes, length);
  w->used += length;
  return true;
}

bool SinkFlush(OutputWriter* w) {
  if (Failed(w)) {
    w->used = 0;
    return false;
  }
  const bool ok = w->used == 0 || Deliver(w, w->buffer, w->used);
  // Emptied even after a failure, so undelivered bytes are dropped, not retried.
  w->used = 0;
  if (ok && w->sink.flush != nullptr) w->sink.flush(w->sink.context);
  return ok;
}

int AppendToVector(void* context, const uint8_t* data, size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(context);
  bytes->insert(bytes->end(), data, data + length);
  return 0;
}

OutputSink VectorSink(std::vector<uint8_t>* bytes) { return OutputSink{AppendToVector, nullptr, bytes, false}; }
