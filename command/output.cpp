// The output writer and the hold buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "command/commands.h"
#include "base/termination.h"
#include "command/output_writer.h"
#include "page/page_context.h"

namespace {

// Makes room for `length` more held bytes. The tail of a page can exceed
// the hold buffer the job started with; the buffer then grows (at least
// doubling) so that every held byte is kept. Returns false when the memory
// cannot be had.
bool ReserveHeld(CommandContext* out, uint32_t length) {
  const size_t used = static_cast<size_t>(out->holdWrite - out->holdBuffer);
  const size_t capacity = static_cast<size_t>(out->holdEnd - out->holdBuffer);
  if (length <= capacity - used) return true;
  const size_t wanted = std::max(capacity * 2, used + length);
  auto* grown = static_cast<uint8_t*>(std::realloc(out->holdBuffer, wanted));
  if (grown == nullptr) return false;
  out->holdBuffer = grown;
  out->holdWrite = grown + used;
  out->holdEnd = grown + wanted;
  return true;
}

}  // namespace

int WriteOutput(CommandContext* out, const void* data, uint32_t length) {
  if ((out->outputFlags & OUT_HOLDING) != 0) {
    if (length == 0) return 1;
    if (!ReserveHeld(out, length)) return 0;
    std::memcpy(out->holdWrite, data, length);
    out->holdWrite += length;
    return 1;
  }
  if (length == 0) return 1;
  return SinkWrite(out->output, data, length) ? 1 : 0;
}

bool StopRequested(const CommandContext* out) {
  return out->output != nullptr && out->output->termination != nullptr &&
         TerminationRequested(out->output->termination);
}

int FlushOutput(CommandContext* out) {
  SinkFlush(out->output);
  return 1;
}

void FlushHeldOutput(CommandContext* out) {
  out->outputFlags &= static_cast<uint8_t>(~OUT_HOLDING);
  if ((out->outputFlags & OUT_FINAL_FLUSH) == 0) {
    static constexpr uint8_t kRelease = 0x74;  // "t"
    WriteOutput(out, &kRelease, 1);
  }
  if (out->holdWrite > out->holdBuffer) {
    WriteOutput(out, out->holdBuffer, static_cast<uint32_t>(out->holdWrite - out->holdBuffer));
    out->holdWrite = out->holdBuffer;
  }
}

void ComputeHoldLimit(const PageSetup* page, CommandContext* out) {
  // 1.88 inch (45120 units of 1/24000 inch) before the end of the printable
  // length, at 1/150-inch granularity; 0 for pages shorter than that.
  const int32_t length = page->printableLength;
  if (length <= 1127) {
    out->holdLimit = 0;
    return;
  }
  out->holdLimit = 160u * (static_cast<uint32_t>(length / 4) - 282u);
}

void SendZeroBlock(CommandContext* out) {
  static constexpr uint8_t kZeros[256] = {};
  WriteOutput(out, kZeros, sizeof kZeros);
}
