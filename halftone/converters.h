#pragma once
// Line converters: rows of a band to dot lines in halftoneWork.
#include <cstdint>

struct PrintContext;
struct BandBuffer;

uint32_t DiffuseLines(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels);
uint32_t DiffuseLinesDoubled(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                             int firstPixel, int pixels);
uint32_t DitherLines(PrintContext* ctx, int firstRow, const BandBuffer* band, int rows,
                     int firstPixel, int pixels);
