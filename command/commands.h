#pragma once
// The output writer, the hold buffer and the job and page command sequences.
#include <cstdint>

struct PrintContext;
struct BandBuffer;

// Writes to standard output, or appends to the hold buffer while
// OUT_HOLDING is set. Returns 1 when written, 0 when not.
int WriteOutput(PrintContext* ctx, const void* data, uint32_t length);
int FlushOutput(PrintContext* ctx);
void FlushHeldOutput(PrintContext* ctx);
void ComputeHoldLimit(PrintContext* ctx);
void BeginJobCommands(PrintContext* ctx);
void BeginJobCommandsJpeg(PrintContext* ctx);
void BeginPageCommands(PrintContext* ctx);
void BeginPageCommandsJpeg(PrintContext* ctx, const BandBuffer* band);
void EndPageCommandsJpeg(PrintContext* ctx);
void EndJobCommands(PrintContext* ctx);
void SendPrintModeCommand(PrintContext* ctx);
void SendZeroBlock(PrintContext* ctx);
void SendRasterFormatCommand(PrintContext* ctx);
