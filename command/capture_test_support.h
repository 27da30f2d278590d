#pragma once
// Test support: the bytes a test makes the filter's stages write, and a
// checksum to pin a byte stream by.
#include <cstdint>
#include <vector>

// While alive, everything the stages write to standard output is appended
// to `bytes` instead (StdoutCaptureStart/StdoutCaptureStop).
struct Capture {
  std::vector<uint8_t> bytes;
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
};

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes);
