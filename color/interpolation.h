#pragma once
// Weights of tetrahedral interpolation in the 17-point colour grid.
//
// A curved channel value falls in a cell of 16 steps with a fraction 0..16.
// Sorting the three fractions (f1 >= f2 >= f3) picks the tetrahedron whose
// path runs from the cell's corner (0,0,0) along the axis of f1, then f2,
// then f3 to (1,1,1); the four corners on that path get the shares
// 16 - f1, f1 - f2, f2 - f3 and f3 sixteenths, the other four nothing.
// A share of k sixteenths is stored as k x 8192 / 3 rounded down, and each
// record carries the sum of its weights as divisor, so a weighted sum of
// corner values divided by it is an exact weighted mean.
#include <array>
#include <cstdint>

#include "color/color_tables.h"

struct WeightRecord {
  uint16_t divisor;
  // Corners in the order (dr, dg, db) = (0,0,0), (0,1,0), (0,0,1), (0,1,1),
  // (1,0,0), (1,1,0), (1,0,1), (1,1,1): index 4 dr + dg + 2 db.
  uint16_t weight[8];
};

constexpr int kFractionSteps = 17;  // fractions 0..16
// kInterpolationWeights[fb][17 fg + fr]
using WeightTables = std::array<std::array<WeightRecord, kFractionSteps * kFractionSteps>, kFractionSteps>;

constexpr uint16_t ShareWeight(int sixteenths) { return static_cast<uint16_t>(sixteenths * 8192 / 3); }

constexpr WeightRecord MakeWeightRecord(int fr, int fg, int fb) {
  const int fraction[3] = {fr, fg, fb};
  // Axes by falling fraction; on a tie the earlier axis goes first (the
  // corner between two equal fractions gets a share of 0 either way).
  int axis[3] = {0, 1, 2};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (fraction[axis[j]] > fraction[axis[i]]) {
        int t = axis[i];
        axis[i] = axis[j];
        axis[j] = t;
      }
  constexpr int kAxisBit[3] = {4, 1, 2};  // red, green, blue in the corner index
  const int share[4] = {16 - fraction[axis[0]], fraction[axis[0]] - fraction[axis[1]],
                        fraction[axis[1]] - fraction[axis[2]], fraction[axis[2]]};
  WeightRecord record{};
  int corner = 0;
  int sum = 0;
  for (int step = 0; step < 4; ++step) {
    record.weight[corner] = ShareWeight(share[step]);
    sum += record.weight[corner];
    if (step < 3) corner += kAxisBit[axis[step]];
  }
  record.divisor = static_cast<uint16_t>(sum);
  return record;
}

constexpr WeightTables MakeWeightTables() {
  WeightTables tables{};
  for (int fb = 0; fb < kFractionSteps; ++fb)
    for (int fg = 0; fg < kFractionSteps; ++fg)
      for (int fr = 0; fr < kFractionSteps; ++fr)
        tables[fb][kFractionSteps * fg + fr] = MakeWeightRecord(fr, fg, fb);
  return tables;
}

inline constexpr WeightTables kInterpolationWeights = MakeWeightTables();

// Sample records of the weight tables.
static_assert(kInterpolationWeights[0][17 * 1 + 3].divisor == 43689);
static_assert(kInterpolationWeights[0][17 * 1 + 3].weight[0] == 35498);
static_assert(kInterpolationWeights[0][17 * 1 + 3].weight[4] == 5461);
static_assert(kInterpolationWeights[0][17 * 1 + 3].weight[5] == 2730);
static_assert(kInterpolationWeights[0][17 * 5 + 3].weight[0] == 30037);
static_assert(kInterpolationWeights[0][17 * 5 + 3].weight[1] == 5461);
static_assert(kInterpolationWeights[0][17 * 5 + 3].weight[5] == 8192);
static_assert(kInterpolationWeights[0][0].divisor == 43690 && kInterpolationWeights[0][0].weight[0] == 43690);

// ---- Grid layout and the weights in the form the conversion loops want -----

constexpr int kPointStride = 4;  // values per grid point
constexpr int kBlueStride = kPointStride;
constexpr int kGreenStride = kGridNodes * kBlueStride;
constexpr int kRedStride = kGridNodes * kGreenStride;
constexpr int kWhiteCorner = 16 * (kRedStride + kGreenStride + kBlueStride);  // value index 19648

// Offset of each cell corner from the cell's (0,0,0) corner, in the order
// of the weight records.
constexpr uint16_t kCornerOffset[8] = {
    0,
    kGreenStride,
    kBlueStride,
    kGreenStride + kBlueStride,
    kRedStride,
    kRedStride + kGreenStride,
    kRedStride + kBlueStride,
    kRedStride + kGreenStride + kBlueStride,
};

// The weight records in the form the conversion loops want: the (at most
// four) corners with a weight, as grid offsets, so that the loop runs
// without a branch per corner; unused slots carry weight 0. The divisor is
// replaced by an exact reciprocal: for every S below 2^26,
// (S x magic) >> 42 equals S / divisor, because magic x divisor exceeds 2^42
// by less than 2^(42 - 26). S stays below 1023 x 43690 < 2^26 since grid
// values are at most 1023 (the table file reader refuses larger ones).
struct CornerWeights {
  uint16_t offset[4];
  uint16_t weight[4];
  uint64_t magic;
};

constexpr int kSumBits = 26;
constexpr int kMagicShift = 42;
static_assert(1023u * 43690u < (1u << kSumBits));

constexpr uint64_t DivisionMagic(uint32_t divisor) {
  return ((uint64_t{1} << kMagicShift) + divisor - 1) / divisor;
}

constexpr bool MagicIsExact(uint32_t divisor) {
  uint64_t excess = DivisionMagic(divisor) * divisor - (uint64_t{1} << kMagicShift);
  return excess <= (uint64_t{1} << (kMagicShift - kSumBits));
}

constexpr std::array<CornerWeights, kFractionSteps * kFractionSteps * kFractionSteps> MakeCornerWeights() {
  std::array<CornerWeights, kFractionSteps * kFractionSteps * kFractionSteps> out{};
  for (int fb = 0; fb < kFractionSteps; ++fb)
    for (int i = 0; i < kFractionSteps * kFractionSteps; ++i) {
      const WeightRecord& record = kInterpolationWeights[fb][i];
      CornerWeights& c = out[fb * kFractionSteps * kFractionSteps + i];
      int used = 0;
      for (int corner = 0; corner < 8; ++corner)
        if (record.weight[corner] != 0) {
          c.offset[used] = kCornerOffset[corner];
          c.weight[used] = record.weight[corner];
          ++used;
        }
      c.magic = DivisionMagic(record.divisor);
    }
  return out;
}

inline constexpr auto kCornerWeights = MakeCornerWeights();
static_assert(MagicIsExact(43687) && MagicIsExact(43688) && MagicIsExact(43689) && MagicIsExact(43690));
