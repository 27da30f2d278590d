#pragma once
// JpegContext: the fields of the job's context that the JPEG band path
// owns. Part of the job's PrintContext; the band path takes the page setup
// (read-only), this record and the command stream's record it writes to.
#include <cstdint>

#include "jpeg/jpeg_types.h"

// MCU rows prepared ahead by a helper (with two threads): the ring's slots.
constexpr int kJpegAheadRows = 3;

struct JpegPreparedRow;
class WorkAhead;

struct JpegContext {
  uint8_t jpegApp0[18];
  // Filled by the first band of each page, but for its kernel choice and
  // allocation budget, which the page keeps as the context holds them.
  JpegConfig jpegConfig;
  JpegEncoder* jpegEncoder;
  uint8_t* jpegInput;
  JpegResult jpegResult;
  // Made with the encoder when two threads work the page; all null with one
  // thread or when memory is short (the encoder then transforms each row
  // itself).
  JpegPreparedRow* jpegPrepared[kJpegAheadRows];
  // The helper that prepares them, kept for the page and joined when the
  // page is released; null with one thread.
  WorkAhead* jpegAhead;
};
