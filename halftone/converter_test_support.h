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
#include "halftone/halftone_setup.h"
#include "page/page_context.h"

namespace halftone_test {

// The records a line converter is handed: the page setup, the halftone
// stage's own and the colour stage's whose conversion it calls.
struct HalftoneTestContext : PageSetup, HalftoneContext, ColorContext {};

// The level sets of the mode table, by a key of a row that uses them.
using Levels = LevelSet;
inline const Levels kS1 = *FindDiffusionMode(0x0300)->levels;
inline const Levels kS2 = *FindDiffusionMode(0x2300)->levels;
inline const Levels kS3 = *FindDiffusionMode(0x2508)->levels;
inline const Levels kS4 = *FindDiffusionMode(0x2548)->levels;

inline void SetLevels(ChannelState* ch, const Levels& l) { InstallChannelLevels(ch, l); }

struct Mode {
  LineConverterFn converter;
  KernelFn forward, backward;
  uint32_t planeStride, dotsPerByte, bitsPerDot, dotRepeat;
  Levels levels;
};

// The converter, kernels, dot geometry and levels of the diffusion row of
// `key` in the mode table, with `repeat` dots per pixel.
inline Mode DiffusionRow(uint32_t key, uint32_t repeat) {
  const DiffusionMode& m = *FindDiffusionMode(key);
  const DiffusionLines& l = *m.lines;
  return {l.converter, l.forwardKernel, l.backwardKernel,
          l.widePlanes ? kPlaneStrideWide : kPlaneStrideNarrow,
          l.bitsPerDot == 2 ? 4u : 8u, l.bitsPerDot, repeat, *m.levels};
}

// Every mode family of the mode tables.
inline Mode OneBit(uint32_t repeat) { return DiffusionRow(0x0300, repeat); }
inline Mode TwoBit(uint32_t repeat) { return DiffusionRow(0x2300, repeat); }
inline Mode Doubled() { return DiffusionRow(0x2508, PrintModeFactsOf(0x2508).dotsPerPixel); }
inline Mode DoubledWide() { return DiffusionRow(0x2500, PrintModeFactsOf(0x2500).dotsPerPixel); }
// Every dither row uses DitherLines with 1-bit dots on narrow planes.
inline Mode Dither(uint32_t repeat) {
  return {DitherLines, nullptr, nullptr, kPlaneStrideNarrow, 8, 1, repeat, kS1};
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
    InstallLevels(&state, mode.levels);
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

// The error rows and diffusion state of a halftone record, sized as the job
// sizes them for a band of `width` pixels (3 x (4 width + 24) entries per
// ink, with kGuard entries past them that nothing may write).
class HalftoneWorkMemory {
 public:
  HalftoneWorkMemory(HalftoneContext* ht, int32_t width) {
    const uint32_t dots = static_cast<uint32_t>(width) * 4;
    ht->errorLineEntries = 3 * (dots + 24);
    for (int i = 0; i < 4; ++i) {
      errorLines_[i].assign(ht->errorLineEntries + kGuard, 0);
      ht->errorLine[i] = errorLines_[i].data();
    }
    ht->halftoneState = &state_;
  }
  HalftoneWorkMemory(const HalftoneWorkMemory&) = delete;
  HalftoneWorkMemory& operator=(const HalftoneWorkMemory&) = delete;

  int16_t* errorLine(int i) { return errorLines_[i].data(); }
  static constexpr uint32_t kGuard = 64;

 private:
  std::vector<int16_t> errorLines_[4];
  HalftoneState state_{};
};

}  // namespace halftone_test
