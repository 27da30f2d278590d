#pragma once
// The inked columns of a band: the span the stages convert.
#include <cstdint>

#include "base/job_state.h"

struct PrintContext;

int16_t FindFirstInkedColumn(PrintContext* ctx, const BandBuffer* band);
int16_t FindLastInkedColumn(PrintContext* ctx, const BandBuffer* band);
