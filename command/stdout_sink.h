#pragma once
// The byte sink behind standard output: a fixed buffer in front of file
// descriptor 1, with writes retried when a signal interrupts them, so that
// a termination request never tears a command apart. The first failed
// write is recorded (base/termination.h: the stages then stop as on a
// termination request); from then on every write is dropped and fails.
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends bytes; returns false when they could not all be written, or
// when an earlier write failed.
[[nodiscard]] bool StdoutWrite(const void* data, size_t length);
// Writes out everything buffered; returns false on a write error, or when
// an earlier write failed.
bool StdoutFlush();

// Standard output was closed when the process started (descriptor 1 now
// holds /dev/null only to keep other files off it): the first write fails
// with EBADF.
void StdoutMarkClosedAtStart();

// For tests: collect everything that would go to standard output in `sink`
// (flushes are no-ops) until StdoutCaptureStop.
void StdoutCaptureStart(std::vector<uint8_t>* sink);
void StdoutCaptureStop();
