#pragma once
// The work memory of the rendering path: the per-band grey memory, the hold
// buffer of hold mode and the per-job band memory (pass storage, tone
// curves, halftone state, error rows, derived curves, colour tables).
#include "base/job_state.h"

struct PrintContext;

// Non-zero when the grey memory was allocated; sets job->rowData to `rows`.
[[nodiscard]] int InitGrayMemory(JobState* job, uint8_t* rows);
void FreeGrayMemory(JobState* job);
[[nodiscard]] int AllocHoldBuffer(PrintContext* ctx);
void FreeHoldBuffer(PrintContext* ctx);
[[nodiscard]] int AllocBandMemory(JobState* job);
void FreeBandMemory(JobState* job);
