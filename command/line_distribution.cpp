#include "command/line_distribution.h"

#include <algorithm>
#include <cstring>

#include "command/slot_encoding.h"
#include "command/swath_state.h"
#include "base/job_state.h"
#include "page/page_context.h"
#include "page/print_mode.h"

namespace {

// One blank slot: counted while the buffer stores nothing yet, else "Z".
void AppendBlankSlot(PassBuffer* pb) {
  if (pb->write == pb->start) {
    ++pb->leadingBlanks;
  } else {
    AppendToPass(pb, &kBlankSlot, 1);
  }
}

// `count` blank slots at once; a stored run is built in the scratch buffer.
void AppendBlankSlots(PassBuffer* pb, uint32_t count, uint8_t* scratch) {
  if (pb->write == pb->start) {
    pb->leadingBlanks = static_cast<uint16_t>(pb->leadingBlanks + count);
    return;
  }
  while (count > 0) {
    const uint32_t n = std::min(count, kScratchBufferBytes);
    std::memset(scratch, kBlankSlot, n);
    AppendToPass(pb, scratch, n);
    count -= n;
  }
}

// Blank slots up to slot `position` of the pass.
void FillToSlot(PassBuffer* pb, uint32_t position, uint8_t* scratch) {
  if (position <= pb->slotCount) return;
  AppendBlankSlots(pb, position - pb->slotCount, scratch);
  pb->slotCount = static_cast<uint16_t>(position);
}

// One plane line into its slot: a "G" record when the chunk has ink and the
// line holds a dot, else a blank slot. At 1200x2400 and 1200x6000 dpi every
// line is sent several times, each time with the dots of its own mask.
void PlaceSlot(const CommandContext* out, SwathState* swath, PassBuffer* pb, const uint8_t* plane) {
  if (swath->hasInk == 0 || InkedLength(plane, swath->lineBytes) == 0) {
    AppendBlankSlot(pb);
    return;
  }
  if (swath->maskedSends > kUnmasked) plane = MaskLine(out, swath, plane);
  EncodeSlot(pb, plane, swath->lineBytes, swath);
}

}  // namespace

void DistributeLineSinglePass(CommandContext* out, SwathState* swath) {
  PassBuffer* pb = &out->passBuffers[0];
  const uint8_t* line = swath->planeData;
  const uint32_t bytes = swath->lineBytes;
  if (swath->slotsPerRow == 2) {
    if (swath->hasInk != 0 && InkedLength(line, bytes) != 0) {
      AppendToPass(pb, &kBlankSlot, 1);
      EncodeSlot(pb, line, bytes, swath);
    } else {
      AppendBlankSlots(pb, 2, swath->scratchBuffer);
    }
  } else {
    bool anyInk = false;
    uint32_t inked[4] = {0, 0, 0, 0};
    if (swath->hasInk != 0) {
      for (int i = 0; i < 4; ++i) {
        inked[i] = InkedLength(line + i * swath->planeStride, bytes);
        anyInk = anyInk || inked[i] != 0;
      }
    }
    if (anyInk) {
      for (int i = 0; i < 4; ++i) {
        if (i == 3) AppendToPass(pb, &kBlankSlot, 1);
        if (inked[i] != 0) {
          EncodeSlot(pb, line + i * swath->planeStride, bytes, swath);
        } else {
          AppendToPass(pb, &kBlankSlot, 1);
        }
      }
    } else {
      AppendBlankSlots(pb, 5, swath->scratchBuffer);
    }
  }
  pb->slotCount = static_cast<uint16_t>(pb->slotCount + swath->slotsPerRow);
  swath->planeData += 4 * swath->planeStride;
}

void DistributeLineInterleaved(CommandContext* out, SwathState* swath) {
  const uint32_t map = out->passIndex % swath->mapCount;
  const uint32_t base = out->passIndex - map;
  const SlotEntry e = swath->slotMaps[map][out->passLineCount];
  PassBuffer* pbA = &out->passBuffers[(e.a + base) % swath->passCount];
  PassBuffer* pbB = &out->passBuffers[(e.b + base) % swath->passCount];
  const uint8_t* line = swath->planeData;
  if (swath->slotsPerRow == 2) {
    FillToSlot(pbB, 2u * e.rb + 1, swath->scratchBuffer);
    PlaceSlot(out, swath, pbB, line);
    pbB->slotCount = static_cast<uint16_t>(pbB->slotCount + 1);
  } else {
    FillToSlot(pbA, 5u * e.ra, swath->scratchBuffer);
    FillToSlot(pbB, 5u * e.rb + 4, swath->scratchBuffer);
    for (int i = 0; i < 3; ++i) PlaceSlot(out, swath, pbA, line + i * swath->planeStride);
    PlaceSlot(out, swath, pbB, line + 3 * swath->planeStride);
    pbA->slotCount = static_cast<uint16_t>(pbA->slotCount + 3);
    pbB->slotCount = static_cast<uint16_t>(pbB->slotCount + 1);
  }
  // The finest vertical resolutions send every halftoned line twice
  // (1200x2400 dpi) or five times (1200x6000 dpi), once per dot mask.
  if (swath->maskedSends > kUnmasked) {
    swath->phase = static_cast<uint8_t>((swath->phase + 1) % swath->maskedSends);
    // The order of the half masks swaps every 32 repetitions (MaskLine).
    if (swath->maskedSends == kHalfMaskSends) {
      out->passCycle = static_cast<uint8_t>((out->passCycle + 1) % 64);
    }
  }
  if (swath->phase == 0) swath->planeData += 4 * swath->planeStride;
}

const uint8_t* MaskLine(const CommandContext* out, SwathState* swath, const uint8_t* source) {
  static constexpr uint8_t kHalf1[2] = {0xAA, 0x55};
  static constexpr uint8_t kHalf2[2] = {0xCC, 0x33};
  static constexpr uint8_t kFifth1[5] = {0x84, 0x21, 0x08, 0x42, 0x10};
  static constexpr uint8_t kFifth2[5] = {0xC0, 0x30, 0x0C, 0x03, 0x00};
  const bool twoBit = IsTwoBitMode(swath->mode);
  uint8_t* masked = swath->scratchBuffer;
  const uint32_t n = swath->lineBytes;
  if (swath->maskedSends == kHalfMaskSends) {
    // Every 32 repetitions the order of the two masks swaps.
    const uint32_t x = (out->passCycle + out->passCycle / 32) % 2;
    const uint8_t mask = twoBit ? kHalf2[x] : kHalf1[x];
    for (uint32_t k = 0; k < n; ++k) masked[k] = source[k] & mask;
  } else if (twoBit) {
    for (uint32_t k = 0; k < n; ++k) masked[k] = source[k] & kFifth2[(2 * swath->phase + k) % 5];
  } else {
    for (uint32_t k = 0; k < n; ++k) masked[k] = source[k] & kFifth1[(swath->phase + k) % 5];
  }
  return masked;
}
