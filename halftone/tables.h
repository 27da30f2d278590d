#pragma once
// Constant tables of halftoning.
#include <cstdint>

extern const int16_t NoiseTable[1024];
extern const int16_t ErrorFloorTable[1024];
// One 64 x 32 tile repeated over 128 rows of 128 thresholds.
extern const uint8_t (&DitherMatrix)[128][128];
