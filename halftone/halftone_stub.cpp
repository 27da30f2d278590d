// Placeholder until the converters, kernels and tables are built: no dots.
#include "halftone/converters.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"

// The converters report zero ink and leave the band unread. Each keeps a body of its own, so code
// that compares converter or kernel addresses can still tell them apart.
uint32_t DiffuseLines(PrintContext*, int, const BandBuffer*, int, int, int) { return 0; }
uint32_t DiffuseLinesDoubled(PrintContext*, int, const BandBuffer*, int, int, int) { return 0; }
uint32_t DitherLines(PrintContext*, int, const BandBuffer*, int, int, int) { return 0; }
void Diffuse1Forward(HalftoneState*) {}
void Diffuse1Backward(HalftoneState*) {}
void Diffuse2Forward(HalftoneState*) {}
void Diffuse2Backward(HalftoneState*) {}
void Diffuse2WideForward(HalftoneState*) {}
void Diffuse2WideBackward(HalftoneState*) {}
// Zero-filled, but with full dimensions, so indexes reduced modulo 1024 stay inside.
const int16_t NoiseTable[1024] = {};
const int16_t ErrorFloorTable[1024] = {};
const uint8_t DitherMatrix[128][128] = {};
