#include "command/stdout_sink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "base/termination.h"

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
uint8_t gBuffer[kBufferBytes];
size_t gUsed = 0;
std::vector<uint8_t>* gCapture = nullptr;
bool gClosedAtStart = false;

// Writes every byte or records why not. EPIPE comes back as an error
// because SIGPIPE is ignored.
bool WriteAll(const uint8_t* data, size_t length) {
  if (gClosedAtStart) {
    RecordOutputFailure(EBADF);
    return false;
  }
  while (length > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, length);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      RecordOutputFailure(errno);
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool StdoutWrite(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (gCapture != nullptr) {
    gCapture->insert(gCapture->end(), bytes, bytes + length);
    return true;
  }
  if (OutputFailure() != 0) return false;
  // Nothing can reach a closed standard output: fail at once rather than
  // after a buffer's worth of rendering.
  if (gClosedAtStart) return WriteAll(bytes, length);
  if (length > kBufferBytes - gUsed) {
    if (!StdoutFlush()) return false;
    if (length >= kBufferBytes) return WriteAll(bytes, length);
  }
  std::memcpy(gBuffer + gUsed, bytes, length);
  gUsed += length;
  return true;
}

bool StdoutFlush() {
  if (gCapture != nullptr) return true;
  if (OutputFailure() != 0) {
    gUsed = 0;
    return false;
  }
  bool ok = gUsed == 0 || WriteAll(gBuffer, gUsed);
  gUsed = 0;
  return ok;
}

void StdoutMarkClosedAtStart() { gClosedAtStart = true; }

void StdoutCaptureStart(std::vector<uint8_t>* sink) {
  StdoutFlush();
  gCapture = sink;
}

void StdoutCaptureStop() { gCapture = nullptr; }
