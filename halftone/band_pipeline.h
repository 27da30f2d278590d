#pragma once
// The raster path of one band: halftone set-up, chunks, band output.
struct PrintContext;
struct BandBuffer;

void SendRasterBandData(PrintContext* ctx, const BandBuffer* band);
