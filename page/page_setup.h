#pragma once
// Page setup: fills the PrintContext of the job and composes its print mode.
#include <cstdint>

struct JobState;
struct PrintContext;

void SetupPrintContext(JobState* job);
void ComposePrintMode(PrintContext* ctx);
[[nodiscard]] int JpegAllowed(const PrintContext* ctx);
[[nodiscard]] uint8_t ComputeRasterLayout(const PrintContext* ctx);
void SetupHoldMode(PrintContext* ctx);
