#pragma once
// The colour tables built into the filter, used when no colour table file
// fits the job. The values are made by tools/colorgen (see its README.md)
// and live in the generated files builtin_grids.cpp and builtin_curves.cpp.
#include <cstdint>

constexpr int kBuiltInGridCount = 6;      // grids 1..6 at index 0..5
constexpr int kBuiltInCurveSetCount = 4;  // S864, S1440, S2384, S3072
constexpr int kGridValueCount = 17 * 17 * 17 * 4;
constexpr int kCurveSetValueCount = 9 * 256;

// Built-in grid n (1..6) is kBuiltInGrids[n - 1]:
//   1 colour matching off, error diffusion   2 colour matching off, dither
//   3 Natural, error diffusion               5 Natural, dither
//   4 Vivid, error diffusion                 6 Vivid, dither
extern const uint16_t kBuiltInGrids[kBuiltInGridCount][kGridValueCount];

enum BuiltInCurveSet : int { CURVES_S864 = 0, CURVES_S1440, CURVES_S2384, CURVES_S3072 };
extern const uint16_t kBuiltInCurveSets[kBuiltInCurveSetCount][kCurveSetValueCount];
extern const uint16_t kBuiltInInkLimits[kBuiltInCurveSetCount];
