// The job start and end sequences.
#include "command/commands.h"
#include "page/print_context.h"

namespace {

constexpr uint8_t kReset[2] = {0x1B, 0x40};
constexpr uint8_t kModeSelectRaster[5] = {0x1B, 0x7C, 0x01, 0x00, 0x0B};
constexpr uint8_t kModeSelectJpeg[5] = {0x1B, 0x7C, 0x02, 0x00, 0x0B};
// 4096 zero bytes open and close every job.
constexpr int kJobZeroBlocks = 16;

void BeginJob(PrintContext* ctx, const uint8_t (&modeSelect)[5]) {
  for (int i = 0; i < kJobZeroBlocks; ++i) SendZeroBlock(ctx);
  WriteOutput(ctx, modeSelect, sizeof modeSelect);
  WriteOutput(ctx, kReset, sizeof kReset);
  FlushOutput(ctx);
}

}  // namespace

void BeginJobCommands(PrintContext* ctx) { BeginJob(ctx, kModeSelectRaster); }

void BeginJobCommandsJpeg(PrintContext* ctx) { BeginJob(ctx, kModeSelectJpeg); }

void EndJobCommands(PrintContext* ctx) {
  if ((ctx->outputFlags & OUT_HOLD_MODE) != 0) {
    // The last page's held tail goes out without the "t" that announces a
    // following page.
    ctx->outputFlags |= OUT_FINAL_FLUSH;
    FlushHeldOutput(ctx);
    ctx->outputFlags &= static_cast<uint8_t>(~(OUT_HOLD_MODE | OUT_FINAL_FLUSH));
  }
  WriteOutput(ctx, kReset, sizeof kReset);
  for (int i = 0; i < kJobZeroBlocks; ++i) SendZeroBlock(ctx);
}
