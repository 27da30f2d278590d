#pragma once
// The byte sink behind standard output: a fixed buffer in front of file
// descriptor 1, with writes retried when a signal interrupts them, so that
// a termination request never tears a command apart.
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends bytes; returns false when they could not all be written.
[[nodiscard]] bool StdoutWrite(const void* data, size_t length);
// Writes out everything buffered; returns false on a write error.
bool StdoutFlush();

// For tests: collect everything that would go to standard output in `sink`
// (flushes are no-ops) until StdoutCaptureStop.
void StdoutCaptureStart(std::vector<uint8_t>* sink);
void StdoutCaptureStop();
