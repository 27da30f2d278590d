#pragma once
// The band conductor: drives one band of a page through the stages (on the
// raster path colour and halftone, the line converter, then band output,
// and the page end after the last band; on the JPEG path the JPEG band
// path). Each stage gets the page setup
// and its own record of the job's context.
#include "base/termination.h"
#include "job/print_context.h"

struct BandBuffer;

// Renders one band: on the first band of a page the halftoning decision of
// the page and the reset of the pass state; then the "I" command, the
// halftone set-up until the page has a dot, the colour tables, the band in
// chunks, and the page end after the last band. Stops between chunks with
// kTerminated when termination is requested.
[[nodiscard]] StageStatus SendRasterBandData(PrintContext* ctx, const BandBuffer* band);

// The JPEG path of one band (SendJpegBandData); the band's ink flag is
// spent when the band is done.
[[nodiscard]] StageStatus SendJpegBand(PrintContext* ctx, const BandBuffer* band);

// The per-band set-up: the "I" command, then (until the page has a dot)
// the halftone mode and error rows.
void SetupBandHalftone(PrintContext* ctx, const BandBuffer* band);
// Works through the band's rows in chunks with the installed converter and
// hands every chunk to band output; ends the page after the last band.
[[nodiscard]] StageStatus SendBandChunks(PrintContext* ctx, const BandBuffer* band);
