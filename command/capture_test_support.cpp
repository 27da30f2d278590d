/*
 * Swaps a context's output for a writer into a byte vector until stopped; also hashes byte
 * vectors.
 */
#include "command/capture_test_support.h"

#include "command/command_context.h"

Capture::Capture(CommandContext* ctx, std::vector<uint8_t>* into) : ctx_(ctx), previous_(ctx->output) {
  writer.sink = VectorSink(into);
  writer.sink.unbuffered = true;
  writer.termination = &termination;
  ctx->output = &writer;
}

void Capture::Stop() {
  // A repeated call must not overwrite an output installed since the first.
  if (stopped_) return;
  stopped_ = true;
  ctx_->output = previous_;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    // XOR before multiplying; the reverse order is FNV-1.
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}
