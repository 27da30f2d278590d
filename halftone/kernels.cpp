// Error diffusion kernels: one dot for each halftoned ink at the current
// position of a line.
//
// The six kernels are one template: bits per dot (1 or 2), direction of the
// line and the cap of the noisy threshold offset. For every ink, in the
// order black, cyan, magenta, yellow (black only in black-only printing):
// gather the errors of six neighbours, decide the dot (diffusion_dot.h),
// shift it into the ink's output byte, store the remaining error under the
// current-row cursor and step the cursors one dot on.
#include "halftone/kernels.h"

#include "halftone/diffusion_dot.h"
#include "halftone/halftone_state.h"

namespace {

using diffusion::kEntriesPerDot;

template <int kBitsPerDot, bool kForward, int kCap>
void Diffuse(HalftoneState* state) {
  constexpr int kAhead = kForward ? kEntriesPerDot : -kEntriesPerDot;  // one dot on
  const int channels = state->blackOnly == 1 ? 1 : 4;
  uint32_t noiseIndex = state->noiseIndex;
  uint32_t thresholdIndex = state->thresholdIndex;
  for (int c = 0; c < channels; ++c) {
    ChannelState& ch = state->channels[c];
    int16_t* const current = ch.cursorCurrent;
    int16_t* const previous = ch.cursorPrevious;
    int16_t* const beforePrevious = ch.cursorBeforePrevious;
    // The previous lines around this dot, and the two dots this line has
    // already made (behind it in the direction of travel).
    const int gathered = previous[-kEntriesPerDot] + 2 * previous[0] + previous[kEntriesPerDot] +
                         beforePrevious[0] + current[-2 * kAhead] + 2 * current[-kAhead];
    const diffusion::Dot dot = diffusion::DecideDot<kBitsPerDot, kCap>(
        gathered, ch.value, diffusion::LevelsOf(ch), state->noise, &noiseIndex, &thresholdIndex);
    ch.outByte =
        static_cast<uint8_t>(diffusion::PushDot<kBitsPerDot, kForward>(ch.outByte, dot.level));
    ch.work = static_cast<int16_t>(dot.error);
    *current = static_cast<int16_t>(dot.error);
    ch.cursorCurrent = current + kAhead;
    ch.cursorPrevious = previous + kAhead;
    ch.cursorBeforePrevious = beforePrevious + kAhead;
  }
  state->noiseIndex = noiseIndex;
  state->thresholdIndex = thresholdIndex;
}

using diffusion::kOffsetCap;
using diffusion::kWideOffsetCap;

}  // namespace

void Diffuse1Forward(HalftoneState* state) { Diffuse<1, true, kOffsetCap>(state); }
void Diffuse1Backward(HalftoneState* state) { Diffuse<1, false, kOffsetCap>(state); }
void Diffuse2Forward(HalftoneState* state) { Diffuse<2, true, kOffsetCap>(state); }
void Diffuse2Backward(HalftoneState* state) { Diffuse<2, false, kOffsetCap>(state); }
void Diffuse2WideForward(HalftoneState* state) { Diffuse<2, true, kWideOffsetCap>(state); }
void Diffuse2WideBackward(HalftoneState* state) { Diffuse<2, false, kWideOffsetCap>(state); }
