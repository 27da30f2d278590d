#pragma once
// Test support: the bytes a test makes the filter's stages write, and a
// checksum to pin a byte stream by.
#include <cstdint>
#include <vector>

#include "base/termination.h"
#include "command/output_writer.h"

struct CommandContext;

// While alive, everything the stages write through the context's output
// writer is appended to `bytes` (unbuffered: each write lands at once). The
// context's writer is the capture's own from construction until the
// capture goes.
struct Capture {
  std::vector<uint8_t> bytes;
  TerminationState termination{};
  OutputWriter writer{};
  explicit Capture(CommandContext* ctx) : Capture(ctx, &bytes) {}
  // Appends to `into` instead of `bytes`.
  Capture(CommandContext* ctx, std::vector<uint8_t>* into);
  ~Capture() { Stop(); }
  // Gives the context its writer back before the capture goes.
  void Stop();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

 private:
  CommandContext* ctx_;
  OutputWriter* previous_;
  bool stopped_ = false;
};

// 64-bit FNV-1a of the bytes.
uint64_t Fnv1a(const std::vector<uint8_t>& bytes);
