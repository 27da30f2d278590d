/*
 * Three converters with one shared signature turn band pixels into packed dot lines, returning
 * zero for an empty or all-white chunk.
 */
#pragma once
// Line converters: rows of a band to dot lines in halftoneWork.
#include <cstdint>

struct ColorContext;
struct HalftoneContext;
struct PageSetup;
struct BandBuffer;

// Even lineCounter runs left to right, odd right to left; it advances by rows, so split calls join
// up.
uint32_t DiffuseLines(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                      int firstPixel, int pixels);
// Makes two lines per row, the first left to right, and leaves lineCounter alone.
uint32_t DiffuseLinesDoubled(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                             int firstPixel, int pixels);
// Matrix row is the page row modulo 128: band 1, height 100, row 28 gives 0.
uint32_t DitherLines(const PageSetup* page, HalftoneContext* ht, ColorContext* color, int firstRow, const BandBuffer* band, int rows,
                     int firstPixel, int pixels);
