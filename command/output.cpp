// The output writer and the hold buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "command/commands.h"
#include "command/stdout_sink.h"
#include "page/print_context.h"

namespace {

// Makes room for `length` more held bytes. The tail of a page can exceed
// the hold buffer the job started with; the buffer then grows (at least
// doubling) so that every held byte is kept. Returns false when the memory
// cannot be had.
bool ReserveHeld(PrintContext* ctx, uint32_t length) {
  const size_t used = static_cast<size_t>(ctx->holdWrite - ctx->holdBuffer);
  const size_t capacity = static_cast<size_t>(ctx->holdEnd - ctx->holdBuffer);
  if (length <= capacity - used) return true;
  const size_t wanted = std::max(capacity * 2, used + length);
  auto* grown = static_cast<uint8_t*>(std::realloc(ctx->holdBuffer, wanted));
  if (grown == nullptr) return false;
  ctx->holdBuffer = grown;
  ctx->holdWrite = grown + used;
  ctx->holdEnd = grown + wanted;
  return true;
}

}  // namespace

int WriteOutput(PrintContext* ctx, const void* data, uint32_t length) {
  if ((ctx->outputFlags & OUT_HOLDING) != 0) {
    if (length == 0) return 1;
    if (!ReserveHeld(ctx, length)) return 0;
    std::memcpy(ctx->holdWrite, data, length);
    ctx->holdWrite += length;
    return 1;
  }
  if (length == 0) return 1;
  return StdoutWrite(data, length) ? 1 : 0;
}

int FlushOutput(PrintContext*) {
  StdoutFlush();
  return 1;
}

void FlushHeldOutput(PrintContext* ctx) {
  ctx->outputFlags &= static_cast<uint8_t>(~OUT_HOLDING);
  if ((ctx->outputFlags & OUT_FINAL_FLUSH) == 0) {
    static constexpr uint8_t kRelease = 0x74;  // "t"
    WriteOutput(ctx, &kRelease, 1);
  }
  if (ctx->holdWrite > ctx->holdBuffer) {
    WriteOutput(ctx, ctx->holdBuffer, static_cast<uint32_t>(ctx->holdWrite - ctx->holdBuffer));
    ctx->holdWrite = ctx->holdBuffer;
  }
}

void ComputeHoldLimit(PrintContext* ctx) {
  // 1.88 inch (45120 units of 1/24000 inch) before the end of the printable
  // length, at 1/150-inch granularity; 0 for pages shorter than that.
  const int32_t length = ctx->printableLength;
  if (length <= 1127) {
    ctx->holdLimit = 0;
    return;
  }
  ctx->holdLimit = 160u * (static_cast<uint32_t>(length / 4) - 282u);
}

void SendZeroBlock(PrintContext* ctx) {
  static constexpr uint8_t kZeros[256] = {};
  WriteOutput(ctx, kZeros, sizeof kZeros);
}
