// Error diffusion kernels: one dot for each halftoned ink at the current
// position of a line.
//
// The six kernels are one template: bits per dot (1 or 2), direction of the
// line and the cap of the noisy threshold offset. For every ink, in the
// order black, cyan, magenta, yellow (black only in black-only printing):
// gather the errors of six neighbours, add the ink value, lift a working
// value that fell below the floor of its ink value, draw the threshold
// offset, decide the dot, shift it into the ink's output byte, store the
// remaining error under the current-row cursor and step the cursors.
#include "halftone/kernels.h"

#include "halftone/halftone_state.h"
#include "halftone/tables.h"

namespace {

// The three rows are interleaved in the error buffers, so one dot is three
// entries.
constexpr int kEntriesPerDot = 3;
constexpr uint32_t kNoiseMask = 1023;
// The threshold offset is drawn only where the noise gate entry reaches
// this; elsewhere it is the small fixed offset.
constexpr int kNoisyGate = 80;
constexpr int kNoisyBase = 514;
constexpr int kQuietOffset = 2;

enum class Direction { kLeftToRight, kRightToLeft };

template <int kBitsPerDot, Direction kDirection, int kOffsetCap>
inline void DiffuseChannel(ChannelState* ch, const int16_t* noise, uint32_t* noiseIndex,
                           uint32_t* thresholdIndex) {
  constexpr bool kForward = kDirection == Direction::kLeftToRight;
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;  // one dot on
  int16_t* current = ch->cursorCurrent;
  const int16_t* previous = ch->cursorPrevious;
  const int16_t* beforePrevious = ch->cursorBeforePrevious;

  // Gather: the two dots this line has already made (weights 1 and 2), the
  // previous line around this dot (1, 2, 1) and the line before (1).
  const int sum = previous[-kEntriesPerDot] + 2 * previous[0] + previous[kEntriesPerDot] +
                  beforePrevious[0] + current[-2 * kAhead] + 2 * current[-kAhead];
  const int average = static_cast<int16_t>(sum) >> 3;
  const int value = ch->value;
  int work = static_cast<int16_t>(average + value);

  const uint32_t ni = *noiseIndex & kNoiseMask;
  uint32_t ti = *thresholdIndex & kNoiseMask;
  const int gate = noise[ni];

  // Floor: a working value far below what its ink value allows is lifted
  // to the floor, shaken by a quarter of the gate entry.
  const int floor = ErrorFloorTable[value];
  if (work < floor) work = static_cast<int16_t>(floor + gate / 4);

  // Threshold offset: noisy at gate entries of 80 or more, else fixed.
  int offset = kQuietOffset;
  if (gate >= kNoisyGate) {
    offset = noise[ti] + kNoisyBase;
    ti = ti + 1;
    if (offset < kQuietOffset) offset = kQuietOffset;
    if (offset > kOffsetCap) offset = kOffsetCap;
  }
  *noiseIndex = ni + 1;
  *thresholdIndex = ti;

  int level = 0;
  if (value == 0) {
    // No ink never makes a dot; the error creeps up and is drained in steps.
    work = static_cast<int16_t>(work + 1);
    if (work >= ch->zeroThreshold + offset) work = static_cast<int16_t>(work - ch->zeroDrain);
  } else if constexpr (kBitsPerDot == 2) {
    if (work >= ch->upper + offset) {
      level = 3;
      work = static_cast<int16_t>(work - ch->large);
    } else if (work >= ch->middle + offset) {
      level = 2;
      work = static_cast<int16_t>(work - ch->medium);
    } else if (work >= ch->lower + offset) {
      level = 1;
      work = static_cast<int16_t>(work - ch->small);
    }
  } else {
    if (work >= ch->lower + offset) {
      level = 1;
      work = static_cast<int16_t>(work - ch->small);
    }
  }

  // New dots enter at the low end of the byte on left-to-right lines and at
  // the high end on right-to-left lines.
  if constexpr (kForward) {
    ch->outByte = static_cast<uint8_t>((ch->outByte << kBitsPerDot) | level);
  } else {
    ch->outByte = static_cast<uint8_t>((ch->outByte >> kBitsPerDot) | (level << (8 - kBitsPerDot)));
  }
  ch->work = static_cast<int16_t>(work);
  *current = static_cast<int16_t>(work);
  ch->cursorCurrent = current + kAhead;
  ch->cursorPrevious = ch->cursorPrevious + kAhead;
  ch->cursorBeforePrevious = ch->cursorBeforePrevious + kAhead;
}

template <int kBitsPerDot, Direction kDirection, int kOffsetCap>
void Diffuse(HalftoneState* state) {
  const int channels = state->blackOnly == 1 ? 1 : 4;
  uint32_t noiseIndex = state->noiseIndex;
  uint32_t thresholdIndex = state->thresholdIndex;
  for (int c = 0; c < channels; ++c) {
    DiffuseChannel<kBitsPerDot, kDirection, kOffsetCap>(&state->channels[c], state->noise,
                                                        &noiseIndex, &thresholdIndex);
  }
  state->noiseIndex = noiseIndex;
  state->thresholdIndex = thresholdIndex;
}

constexpr int kCap = 1023;
constexpr int kWideCap = 1535;

}  // namespace

void Diffuse1Forward(HalftoneState* state) { Diffuse<1, Direction::kLeftToRight, kCap>(state); }
void Diffuse1Backward(HalftoneState* state) { Diffuse<1, Direction::kRightToLeft, kCap>(state); }
void Diffuse2Forward(HalftoneState* state) { Diffuse<2, Direction::kLeftToRight, kCap>(state); }
void Diffuse2Backward(HalftoneState* state) { Diffuse<2, Direction::kRightToLeft, kCap>(state); }
void Diffuse2WideForward(HalftoneState* state) {
  Diffuse<2, Direction::kLeftToRight, kWideCap>(state);
}
void Diffuse2WideBackward(HalftoneState* state) {
  Diffuse<2, Direction::kRightToLeft, kWideCap>(state);
}
