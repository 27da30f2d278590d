// Placeholder: the raster path is not built yet; a band produces nothing.
#include "halftone/band_pipeline.h"

void SendRasterBandData(PrintContext*, const BandBuffer*) {}
