#pragma once
// PrintContext: the rendering context of a job, composed of the page setup
// and the record each stage owns. The job allocates it zero-filled once per
// job and hands every stage the page setup (read-only) and its own record;
// the job's own code reads and writes the fields through the composition.
#include <cstdint>

#include "color/color_context.h"
#include "command/command_context.h"
#include "halftone/halftone_context.h"
#include "jpeg/jpeg_context.h"
#include "page/page_context.h"

class WorkAhead;

struct PrintContext : PageSetup, ColorContext, HalftoneContext, CommandContext, JpegContext {
  uint8_t* bandMemory;  // the one block of job work memory the stages' pointers lie in
  // The helper that halftones a band's chunks ahead (with two threads),
  // made at the first band that uses it and joined when the context is freed.
  WorkAhead* chunkAhead;
};

struct JobState;

// The page setup of the job (FillPageSetup) into job->context, with the
// fields of later stages that must start cleared: the colour grid (no
// tables chosen yet). Cannot fail.
void SetupPrintContext(JobState* job);
// The hold mode of the job: the initial hold bits of the output flags
// (HoldModeFlags) and a zero hold limit.
void SetupHoldMode(PrintContext* ctx);

// Allocates a zero-filled PrintContext; null when memory is short.
[[nodiscard]] PrintContext* AllocPrintContext();
void FreePrintContext(PrintContext* ctx);
