#pragma once
// The JPEG path of one band.
struct PrintContext;
struct BandBuffer;

void SendJpegBandData(PrintContext* ctx, const BandBuffer* band);
