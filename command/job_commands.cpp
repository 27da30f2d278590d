// The job start and end sequences.
#include "command/commands.h"
#include "page/page_context.h"

namespace {

constexpr uint8_t kReset[2] = {0x1B, 0x40};
constexpr uint8_t kModeSelectRaster[5] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
constexpr uint8_t kModeSelectJpeg[5] = {0x1B, 0x7C, 0x02, 0x00, 0x0B};
// 4096 zero bytes open and close every job.
constexpr int kJobZeroBlocks = 16;

void BeginJob(CommandContext* out, const uint8_t (&modeSelect)[5]) {
  for (int i = 0; i < kJobZeroBlocks; ++i) SendZeroBlock(out);
  WriteOutput(out, modeSelect, sizeof modeSelect);
  WriteOutput(out, kReset, sizeof kReset);
  FlushOutput(out);
}

}  // namespace

void BeginJobCommands(CommandContext* out) { BeginJob(out, kModeSelectRaster); }

void BeginJobCommandsJpeg(CommandContext* out) { BeginJob(out, kModeSelectJpeg); }

void EndJobCommands(CommandContext* out) {
  if ((out->outputFlags & OUT_HOLD_MODE) != 0) {
    // The last page's held tail goes out without the "t" that announces a
    // following page.
    out->outputFlags |= OUT_FINAL_FLUSH;
    FlushHeldOutput(out);
    out->outputFlags &= static_cast<uint8_t>(~(OUT_HOLD_MODE | OUT_FINAL_FLUSH));
  }
  WriteOutput(out, kReset, sizeof kReset);
  for (int i = 0; i < kJobZeroBlocks; ++i) SendZeroBlock(out);
}
