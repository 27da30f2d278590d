/*
 * Refuses a raster too wide for the print path's fixed buffers or negative in either size, and
 * ties the width limit to those buffers at compile time.
 */
#include "settings/raster_limits.h"

#include "base/job_state.h"
#include "base/errors.h"
#include "settings/settings.h"

static_assert(kMaxPlaneLineBytes <= 1544, "a plane line must fit the dot-line planes");
// A 1360-byte line makes records of at most 1558 bytes, so a pass needs 94 * (4 * 1558 + 1) =
// 585902 bytes.
static_assert(kPassNozzleRows * (kPlanesPerNozzleRow * WorstRecordBytes(kMaxPlaneLineBytes) + 1) <=
                  kPassStorageSmall,
              "an incompressible pass must fit its pass storage");

int CheckRasterLimits(const FilterOptions* options, const char* paperKeyword) {
  if (options->pixelsPerRow < 0 || options->rowsPerPage < 0 ||
      options->pixelsPerRow > MaxPixelsPerRow(options->resolution)) {
    return ReportError(options->rcInfo.messages, ERR_OUT_OF_RANGE, paperKeyword);
  }
  return 0;
}
