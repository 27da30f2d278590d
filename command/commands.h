#pragma once
// The output writer, the hold buffer and the job and page command sequences.
#include <cstdint>

#include "command/command_context.h"
#include "page/page_context.h"

struct BandBuffer;

// Writes to the job's output writer, or appends to the hold buffer while
// OUT_HOLDING is set. Returns 1 when written, 0 when not.
int WriteOutput(CommandContext* out, const void* data, uint32_t length);
int FlushOutput(CommandContext* out);
// Whether the job must stop at this safe point: it was cancelled while a
// sheet prints, or a write to the printer failed.
[[nodiscard]] bool StopRequested(const CommandContext* out);
void FlushHeldOutput(CommandContext* out);
void ComputeHoldLimit(const PageSetup* page, CommandContext* out);
void BeginJobCommands(CommandContext* out);
void BeginJobCommandsJpeg(CommandContext* out);
void BeginPageCommands(const PageSetup* page, CommandContext* out);
void BeginPageCommandsJpeg(const PageSetup* page, CommandContext* out, const BandBuffer* band);
void EndPageCommandsJpeg(CommandContext* out);
void EndJobCommands(CommandContext* out);
void SendPrintModeCommand(const PageSetup* page, CommandContext* out);
// The parameter of the "I" command for the page's dots, and the command
// itself (which records the parameter as the last one sent).
[[nodiscard]] uint8_t PrintModeByte(const PageSetup* page);
void SendPrintModeByte(CommandContext* out, uint8_t m);
void SendZeroBlock(CommandContext* out);
void SendRasterFormatCommand(const PageSetup* page, CommandContext* out);
