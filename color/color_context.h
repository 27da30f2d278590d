#pragma once
// ColorContext: the fields of the job's context that the colour stage owns
// (the colour tables chosen for the job, the curves derived from them and
// the darkness index of the last pixel), with the job work memory it works
// in. Part of the job's PrintContext; colour functions take the page setup
// (read-only) and this record.
#include <cstdint>

#include "page/page_context.h"

struct ColorContext {
  // ---- job work memory (allocated by the job) ----------------------------
  uint8_t* toneCurves;        // 1792 bytes: six 256-entry tone curves
  uint16_t* derivedCurveArea; // 18432 bytes
  uint8_t* colorTableBuffer;  // 43912 bytes

  // ---- job settings (set by the job) -------------------------------------
  // The lower-case model name of the job's rc information, whose directory
  // holds the colour table files; null or empty names none.
  const char* printerModel;

  // ---- colour tables -----------------------------------------------------
  const uint16_t* colorGrid;  // null until the job's tables are chosen
  const uint16_t* curveSource;
  uint16_t* gridLoadArea;
  uint32_t gridTag;
  uint32_t curveTag;
  uint16_t inkLimit;
  uint16_t* inkCurves;        // 4 x 1024
  int16_t* darknessCurves;    // 4 x 1024
  uint16_t* greyInkCurve;     // 256
  int16_t darknessIndex;
};

// The page setup with the colour stage's record, for the callers that drive
// the colour stage alone (its tests, tools and benchmarks); the job's
// PrintContext composes the same two records with the other stages'.
struct ColorStageContext : PageSetup, ColorContext {};
