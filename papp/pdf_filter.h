#pragma once
// PDF and PostScript documents: Ghostscript renders each page at the job's
// page size, resolution and colour space, and the pages go through the same
// raster interface as PWG raster pages.
#include <pappl/pappl.h>

// True when Ghostscript can be run (found on PATH).
bool GhostscriptAvailable();
bool GhostscriptFilter(pappl_job_t* job, pappl_device_t* device, void* data);
