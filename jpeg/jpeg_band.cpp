// Placeholder: the JPEG path is not built yet; a band produces nothing.
#include "jpeg/jpeg_band.h"

void SendJpegBandData(PrintContext*, const BandBuffer*) {}
