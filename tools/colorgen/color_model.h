#pragma once
// The colour model from which the filter's built-in colour tables are made:
// six 17 x 17 x 17 colour grids and four curve sets. tools/colorgen/README.md
// explains the model; the parameters are the constant tables in
// color_model.cpp. colorgen writes the result into color/builtin_*.cpp.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace colorgen {

constexpr int kNodes = 17;
constexpr int kGridValues = kNodes * kNodes * kNodes * 4;  // 19652
constexpr int kCurveEntries = 256;
constexpr int kCurveValues = 9 * kCurveEntries;  // 2304
constexpr int kGridCount = 6;
constexpr int kCurveSetCount = 4;

using Grid = std::array<uint16_t, kGridValues>;
using CurveSet = std::array<uint16_t, kCurveValues>;

// Which way a grid's values are printed.
enum class GridKind {
  kDiffusion,  // cyan, magenta, yellow and black are halftoned independently
  kDither,     // one threshold for all four inks; colour is cleared under black
};

struct GridParams {
  int number;          // built-in grid 1..6
  const char* use;     // what the filter uses it for
  GridKind kind;
  // Fixed value of the mid-grey node (8,8,8): cyan, magenta, yellow, black.
  std::array<uint16_t, 4> midGrey;
  // Saturation scale applied before separation (1: colours as they come).
  double saturation;
  // Diffusion grids: grey demand at which black generation starts, and the
  // exponent with which magenta and yellow catch up with cyan toward full
  // coverage (see README.md).
  double blackOnset;
  int catchUp;
};

struct CurveSetParams {
  const char* name;        // "S864" ...
  uint16_t inkLimit;       // total ink limit, 10-bit units per channel summed
  uint16_t fullScale;      // value of the ink curves at entry 255
  // Highlight slope of the colour ink curves, in 16-bit units per entry,
  // as a fraction slopeNum / slopeDen.
  int slopeNum, slopeDen;
  double blackSlope;       // black ink curve slope relative to the colour curves
  // Amplitude of the darkness adjustment curve of each channel (16-bit units).
  std::array<double, 4> darkness;
};

const std::vector<GridParams>& GridParameters();          // grids 1..6
const std::vector<CurveSetParams>& CurveSetParameters();  // S864, S1440, S2384, S3072

// Entries of the curve sets that are kept at fixed values whatever the
// model says (curve 0..8, entry, value).
struct FixedCurveEntry {
  int curveSet;  // index into CurveSetParameters()
  int curve;
  int entry;
  int16_t value;
};
const std::vector<FixedCurveEntry>& FixedCurveEntries();

Grid MakeGrid(const GridParams& params);
CurveSet MakeCurveSet(const CurveSetParams& params);

// All six grids and four curve sets, in built-in order.
std::vector<Grid> MakeAllGrids();
std::vector<CurveSet> MakeAllCurveSets();

// Checks that the fixed values (corners, mid grey, curve starts and ends,
// fixed entries) come out of the model exactly; returns the failures.
std::vector<std::string> CheckFixedValues(const std::vector<Grid>& grids,
                                          const std::vector<CurveSet>& sets);

// Source text of the two generated files.
std::string GridSourceText(const std::vector<Grid>& grids);
std::string CurveSourceText(const std::vector<CurveSet>& sets);

}  // namespace colorgen
