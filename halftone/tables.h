#pragma once
// Constant tables of halftoning.
#include <cstdint>

extern const int16_t NoiseTable[1024];
extern const int16_t ErrorFloorTable[1024];
extern const uint8_t DitherMatrix[128][128];
