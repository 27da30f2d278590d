// Placeholder bodies: the command sequences are not built yet, so no byte
// of them reaches standard output.
#include "command/commands.h"

#include "command/stdout_sink.h"
#include "page/print_context.h"

int WriteOutput(PrintContext*, const void* data, uint32_t length) {
  return StdoutWrite(data, length) ? 1 : 0;
}
int FlushOutput(PrintContext*) {
  StdoutFlush();
  return 1;
}
void FlushHeldOutput(PrintContext*) {}
void ComputeHoldLimit(PrintContext*) {}
void BeginJobCommands(PrintContext*) {}
void BeginJobCommandsJpeg(PrintContext*) {}
void BeginPageCommands(PrintContext*) {}
void BeginPageCommandsJpeg(PrintContext*, const BandBuffer*) {}
void EndPageCommandsJpeg(PrintContext*) {}
void EndJobCommands(PrintContext*) {}
void SendPrintModeCommand(PrintContext*) {}
void SendZeroBlock(PrintContext*) {}
void SendRasterFormatCommand(PrintContext*) {}
