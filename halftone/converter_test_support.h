#pragma once
// Test rig of the halftone tests: the page setup, halftone and colour
// records set up for one print mode with their own work area, error rows,
// halftone state and band, as the band conductor would leave them before
// calling a converter.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "color/color.h"
#include "halftone/converters.h"
#include "halftone/halftone_state.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "base/job_state.h"
#include "halftone/halftone_context.h"
#include "page/page_context.h"

namespace halftone_test {

// The records a line converter is handed: the page setup, the halftone
// stage's own and the colour stage's whose conversion it calls.
struct HalftoneTestContext : PageSetup, HalftoneContext, ColorContext {};

struct Levels {
  int16_t upper, middle, lower, large, medium, small, zeroThreshold, zeroDrain;
};
constexpr Levels kS1 = {0, 0, 0, 1023, 1023, 1023, 0, 388};
constexpr Levels kS2 = {506, 306, 0, 1023, 506, 447, 0, 388};
constexpr Levels kS3 = {300, 100, 0, 1536, 792, 731, 0, 388};
constexpr Levels kS4 = {400, 130, 0, 1023, 411, 362, 0, 325};

inline void SetLevels(ChannelState* ch, const Levels& l) {
  ch->upper = l.upper, ch->middle = l.middle, ch->lower = l.lower;
  ch->large = l.large, ch->medium = l.medium, ch->small = l.small;
  ch->zeroThreshold = l.zeroThreshold, ch->zeroDrain = l.zeroDrain;
}

struct Mode {
  LineConverterFn converter;
  KernelFn forward, backward;
  uint32_t planeStride, dotsPerByte, bitsPerDot, dotRepeat;
  Levels levels;
};

// Every mode family of the mode tables.
inline Mode OneBit(uint32_t repeat) {
  return {DiffuseLines, Diffuse1Forward, Diffuse1Backward, 1544, 8, 1, repeat, kS1};
}
inline Mode TwoBit(uint32_t repeat) {
  return {DiffuseLines, Diffuse2Forward, Diffuse2Backward, 1544, 4, 2, repeat, kS2};
}
inline Mode Doubled() {
  return {DiffuseLinesDoubled, Diffuse2Forward, Diffuse2Backward, 1544, 4, 2, 1, kS3};
}
inline Mode DoubledWide() {
  return {DiffuseLinesDoubled, Diffuse2WideForward, Diffuse2WideBackward, 3088, 4, 2, 2, kS3};
}
inline Mode Dither(uint32_t repeat) {
  return {DitherLines, nullptr, nullptr, 1544, 8, 1, repeat, kS1};
}

constexpr uint8_t kSentinel = 0x5A;

struct Rig {
  HalftoneTestContext ctx{};
  HalftoneState state{};
  std::vector<uint8_t> work;
  std::vector<int16_t> errors[4];
  uint16_t greyCurve[256] = {};
  std::vector<uint8_t> pixels;
  BandBuffer band{};

  // A band of `width` x `rows` white pixels; error rows for lines of `dots`
  // dots (3 x (dots + 24) entries each, zero).
  Rig(const Mode& mode, int width, int rows, uint32_t dots)
      : work(kHalftoneWorkBytes, kSentinel), pixels(static_cast<size_t>(width) * rows * 3, 0xFF) {
    ctx.halftoneWork = work.data();
    ctx.halftoneState = &state;
    const uint32_t entries = 3 * (dots + 24);
    for (int i = 0; i < 4; ++i) {
      errors[i].assign(entries, 0);
      ctx.errorLine[i] = errors[i].data();
    }
    ctx.errorLineEntries = entries;
    ctx.colorMode = 2;
    ctx.greyInkCurve = greyCurve;
    ctx.lineConverter = mode.converter;
    ctx.forwardKernel = mode.forward;
    ctx.backwardKernel = mode.backward;
    ctx.planeStride = mode.planeStride;
    ctx.dotsPerByte = mode.dotsPerByte;
    ctx.bitsPerDot = mode.bitsPerDot;
    ctx.dotRepeat = mode.dotRepeat;
    ctx.halftoneSelector = mode.converter == DitherLines ? 1 : 2;
    state.noise = NoiseTable;
    for (ChannelState& ch : state.channels) SetLevels(&ch, mode.levels);
    band.width = width;
    band.rows = rows;
    band.stride = 3 * width;
    band.data = pixels.data();
    band.cursor = pixels.data();
    band.pixelCount = width * rows;
    band.format = BAND_FORMAT_RGB;
  }
  // The colour line work memory the converters took for this context.
  ~Rig() { FreeHalftoneWork(&ctx); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void SetPixel(int x, int y, uint32_t rgb) {
    uint8_t* p = &pixels[static_cast<size_t>(y) * band.stride + 3 * x];
    p[0] = static_cast<uint8_t>(rgb >> 16), p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
  }
  uint32_t Convert(int firstRow, int rows, int firstPixel, int pixels) {
    return ctx.lineConverter(&ctx, &ctx, &ctx, firstRow, &band, rows, firstPixel, pixels);
  }
  // Byte `byte` of plane `ink` (INK_CYAN ... INK_BLACK) of output line `line`.
  uint8_t Plane(int line, int ink, uint32_t byte) const {
    return work[(static_cast<size_t>(line) * 4 + ink) * ctx.planeStride + byte];
  }
  // Offset of a cursor in entries from the start of its error buffer.
  std::ptrdiff_t Offset(int channel, const int16_t* cursor) const {
    static constexpr int kInk[4] = {INK_BLACK, INK_CYAN, INK_MAGENTA, INK_YELLOW};
    return cursor - errors[kInk[channel]].data();
  }
};

}  // namespace halftone_test
