/*
 * Ties output capture to an object's lifetime and hashes byte vectors.
 */
#include "command/capture_test_support.h"

#include "command/stdout_sink.h"

Capture::Capture() { StdoutCaptureStart(&bytes); }
Capture::~Capture() { StdoutCaptureStop(); }

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    // Multiplying first would give FNV-1 instead.
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}
