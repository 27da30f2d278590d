#pragma once
// JpegContext: the fields of the job's context that the JPEG band path
// owns. Part of the job's PrintContext; the band path takes the page setup
// (read-only), this record and the command stream's record it writes to.
#include <cstdint>

#include "jpeg/jpeg_types.h"

struct JpegContext {
  uint8_t jpegApp0[18];
  JpegConfig jpegConfig;
  JpegEncoder* jpegEncoder;
  uint8_t* jpegInput;
  JpegResult jpegResult;
};
