#pragma once
// The decision of one error diffusion dot for one ink, shared by the kernels
// (one call per dot, state in HalftoneState) and the converters' black-only
// line loops (state held in locals for a whole line). Both compute every dot
// with this one function, so they give the same dots, errors and noise
// positions. The converters' colour lines take the same steps four inks at
// a time (four_ink_line_sse41.cpp); a randomised test holds them to the
// kernels.
#include <cstdint>

#include "halftone/halftone_state.h"
#include "halftone/tables.h"

namespace diffusion {

// The three rows are interleaved in the error buffers: one dot is three
// entries.
constexpr int kEntriesPerDot = 3;
constexpr uint32_t kNoiseMask = 1023;
// The threshold offset is drawn only where the noise gate entry reaches
// this; elsewhere it is the small fixed offset.
constexpr int kNoisyGate = 80;
constexpr int kNoisyBase = 514;
constexpr int kQuietOffset = 2;
// Caps of the drawn offset: the narrow and the wide kernels.
constexpr int kOffsetCap = 1023;
constexpr int kWideOffsetCap = 1535;

// A noise entry at the gate position opens the gate when it is 80 or more;
// then the entry at the threshold position gives the threshold offset.
[[gnu::always_inline]] inline bool GateOpens(int entry) { return entry >= kNoisyGate; }

template <int kCap>
[[gnu::always_inline]] inline int DrawnOffset(int entry) {
  const int offset = entry + kNoisyBase;
  return offset < kQuietOffset ? kQuietOffset : offset > kCap ? kCap : offset;
}

// a when the condition holds, else b, computed with a mask: the noise gate
// and the dot levels change from dot to dot without a pattern a processor
// could predict, and a compiler would otherwise turn the choice into a branch.
[[gnu::always_inline]] inline int Select(bool condition, int a, int b) {
  const int mask = -static_cast<int>(condition);
  return (a & mask) | (b & ~mask);
}

// The level parameters of a channel, widened once per line.
struct Levels {
  int upper, middle, lower;
  int large, medium, small;
  int zeroThreshold, zeroDrain;
};

inline Levels LevelsOf(const ChannelState& ch) {
  return {ch.upper,  ch.middle, ch.lower,         ch.large,
          ch.medium, ch.small,  ch.zeroThreshold, ch.zeroDrain};
}

struct Dot {
  int level;  // 0 none; 1 small, 2 medium, 3 large (1-bit: 0 or 1)
  int error;  // the working value after the dot, as stored in the current row
};

// One dot of one ink. `gathered` is the weighted sum of the six neighbouring
// errors (weights 1, 2 on this line; 1, 2, 1 on the previous line; 1 on the
// line before); `noiseIndex` and `thresholdIndex` move on as the dot uses
// the noise table.
template <int kBitsPerDot, int kCap>
[[gnu::always_inline]] inline Dot DecideDot(int gathered, int value, const Levels& lv,
                                            const int16_t* noise, uint32_t* noiseIndex,
                                            uint32_t* thresholdIndex) {
  // The sum wraps to 16 bits and is divided by 8 rounding down.
  int work = static_cast<int16_t>((static_cast<int16_t>(gathered) >> 3) + value);

  const uint32_t ni = *noiseIndex & kNoiseMask;
  const uint32_t ti = *thresholdIndex & kNoiseMask;
  const int gate = noise[ni];

  // Floor: a working value far below what its ink value allows is lifted
  // to the floor, shaken by a quarter of the gate entry.
  const int floor = ErrorFloorTable[value];
  const int lifted = static_cast<int16_t>(floor + gate / 4);
  work = work < floor ? lifted : work;

  // Threshold offset: drawn from the table at gate entries of 80 or more
  // (and the draw index moves on), else the small fixed offset.
  const bool noisy = GateOpens(gate);
  const int offset = Select(noisy, DrawnOffset<kCap>(noise[ti]), kQuietOffset);
  *noiseIndex = ni + 1;
  *thresholdIndex = ti + static_cast<uint32_t>(noisy);

  // The dot: the highest level whose threshold the working value reaches
  // (upper before middle before lower; 1-bit dots have only the lower
  // threshold), less that dot's value. Each higher level overrides the
  // lower ones, so the order of the thresholds does not matter.
  const bool reachesLower = work >= lv.lower + offset;
  int level = Select(reachesLower, 1, 0);
  int taken = Select(reachesLower, lv.small, 0);
  if constexpr (kBitsPerDot == 2) {
    const bool reachesMiddle = work >= lv.middle + offset;
    const bool reachesUpper = work >= lv.upper + offset;
    level = Select(reachesMiddle, 2, level);
    taken = Select(reachesMiddle, lv.medium, taken);
    level = Select(reachesUpper, 3, level);
    taken = Select(reachesUpper, lv.large, taken);
  }
  // No ink never makes a dot: the error creeps up by one per dot and is
  // drained in steps.
  int idle = static_cast<int16_t>(work + 1);
  const int drained = static_cast<int16_t>(idle - lv.zeroDrain);
  idle = Select(idle >= lv.zeroThreshold + offset, drained, idle);
  const int made = static_cast<int16_t>(work - taken);
  const bool empty = value == 0;
  return {empty ? 0 : level, empty ? idle : made};
}

// New dots enter an output byte at its low end on left-to-right lines and at
// its high end on right-to-left lines.
template <int kBitsPerDot, bool kForward>
[[gnu::always_inline]] inline uint32_t PushDot(uint32_t outByte, int level) {
  if constexpr (kForward) {
    return static_cast<uint8_t>((outByte << kBitsPerDot) | static_cast<uint32_t>(level));
  } else {
    return static_cast<uint8_t>((outByte >> kBitsPerDot) |
                                (static_cast<uint32_t>(level) << (8 - kBitsPerDot)));
  }
}

}  // namespace diffusion
