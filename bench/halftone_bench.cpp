// Speed of the line converters and kernels on one A4 line width at 600 dpi
// (4760 pixels), reported as time per output dot (all four inks).
//
// Colour conversion is not measured here: this program links its own
// ConvertPixel and ink limiters, a few operations per pixel, so the figure is
// that of halftoning alone. The "photo" band changes colour at every pixel
// (the pixel cache never hits); the "flat" band is one tint.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "color/color.h"
#include "halftone/converters.h"
#include "halftone/halftone_state.h"
#include "halftone/kernels.h"
#include "halftone/tables.h"
#include "base/job_state.h"
#include "halftone/converter_test_support.h"
#include "job/print_context.h"

// Stand-ins for the colour stage: each ink follows one RGB byte.
InkValues ConvertPixel(const uint8_t* rgb, InkValues* out, const PageSetup*, ColorContext*) {
  const int c = 255 - rgb[0], m = 255 - rgb[1], y = 255 - rgb[2];
  const int k = c < m ? (c < y ? c : y) : (m < y ? m : y);
  *out = InkValues{{static_cast<uint16_t>(4 * c), static_cast<uint16_t>(4 * m),
                    static_cast<uint16_t>(4 * y), static_cast<uint16_t>(2 * k)}};
  return *out;
}
InkValues LimitInkSeparate(const InkValues* in, InkValues* out, const ColorContext*) {
  *out = *in;
  return *out;
}
InkValues LimitInkShared(const InkValues* in, InkValues* out, const ColorContext*) {
  *out = *in;
  return *out;
}

namespace {

constexpr int kWidth = 4760;

using halftone_test::Mode;

// A mode of the mode table with the chunk rows of its print mode.
struct BenchMode {
  Mode mode;
  int rows;  // chunk rows
};
struct Setup {
  PrintContext ctx{};
  HalftoneState state{};
  std::vector<uint8_t> work = std::vector<uint8_t>(kHalftoneWorkBytes);
  std::vector<int16_t> errors[4];
  std::vector<uint8_t> pixels;
  BandBuffer band{};

  uint16_t greyCurve[256];

  // The colour line work memory the converters took for this context.
  ~Setup() { FreeHalftoneWork(&ctx); }
  Setup(const Setup&) = delete;
  Setup& operator=(const Setup&) = delete;

  Setup(const BenchMode& benchMode, bool photo, bool blackOnly) {
    const Mode& mode = benchMode.mode;
    for (int i = 0; i < 256; ++i) greyCurve[i] = static_cast<uint16_t>(i * 4);
    ctx.greyInkCurve = greyCurve;
    state.blackOnly = blackOnly ? 1 : 0;
    ctx.halftoneWork = work.data();
    ctx.halftoneState = &state;
    const uint32_t entries = 3 * (kWidth * mode.dotRepeat + 24);
    for (int i = 0; i < 4; ++i) {
      errors[i].assign(entries, 0);
      ctx.errorLine[i] = errors[i].data();
    }
    ctx.errorLineEntries = entries;
    ctx.colorMode = 2;
    ctx.lineConverter = mode.converter;
    ctx.forwardKernel = mode.forward;
    ctx.backwardKernel = mode.backward;
    ctx.planeStride = mode.planeStride;
    ctx.dotsPerByte = mode.dotsPerByte;
    ctx.bitsPerDot = mode.bitsPerDot;
    ctx.dotRepeat = mode.dotRepeat;
    state.noise = NoiseTable;
    InstallLevels(&state, mode.levels);
    band.width = kWidth;
    band.rows = benchMode.rows;
    band.stride = 3 * kWidth;
    pixels.resize(static_cast<size_t>(band.stride) * band.rows);
    uint32_t seed = 12345;
    for (int y = 0; y < band.rows; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = &pixels[static_cast<size_t>(y) * band.stride + 3 * x];
        if (photo) {
          // Smooth gradients with a little grain, as in a photograph.
          seed = seed * 1103515245u + 12345u;
          const int grain = static_cast<int>((seed >> 16) & 15) - 8;
          auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
          p[0] = clamp(x * 255 / kWidth + grain);
          p[1] = clamp(128 + (x % 700) / 6 - 58 + grain);
          p[2] = clamp(255 - x * 200 / kWidth + grain);
        } else {
          p[0] = 200, p[1] = 150, p[2] = 90;
        }
      }
    }
    band.data = pixels.data();
  }
};

void Run(benchmark::State& st, const BenchMode& benchMode, bool photo, bool blackOnly = false) {
  Setup s(benchMode, photo, blackOnly);
  const Mode& mode = benchMode.mode;
  const int rows = benchMode.rows;
  for (auto _ : st) {
    benchmark::DoNotOptimize(mode.converter(&s.ctx, &s.ctx, &s.ctx, 0, &s.band, rows, 0, kWidth));
    benchmark::ClobberMemory();
  }
  const int linesPerRow = mode.converter == DiffuseLinesDoubled ? 2 : 1;
  const double dots = static_cast<double>(kWidth) * mode.dotRepeat * rows * linesPerRow;
  // Seconds per output dot; printed with its SI prefix (n for nanoseconds).
  st.counters["per_dot"] = benchmark::Counter(
      dots, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Rows of the mode table, with the dots per pixel and chunk rows of their
// print modes.
BenchMode FromTable(PrintModeCode key) {
  const PrintModeFacts& facts = PrintModeFactsOf(key);
  return {halftone_test::DiffusionRow(key, facts.dotsPerPixel), facts.chunkRows};
}
const BenchMode k2Bit600 = FromTable(0x2300);
const BenchMode k1Bit600 = FromTable(0x0300);
const BenchMode kDoubled1200 = FromTable(0x2500);
const BenchMode kDither600 = {halftone_test::Dither(PrintModeFactsOf(0x0300).dotsPerPixel),
                              PrintModeFactsOf(0x0300).chunkRows};

void BM_DiffuseLines2BitPhoto(benchmark::State& st) { Run(st, k2Bit600, true); }
void BM_DiffuseLines2BitFlat(benchmark::State& st) { Run(st, k2Bit600, false); }
void BM_DiffuseLines1BitPhoto(benchmark::State& st) { Run(st, k1Bit600, true); }
void BM_DiffuseLinesDoubledPhoto(benchmark::State& st) { Run(st, kDoubled1200, true); }
void BM_DitherLinesPhoto(benchmark::State& st) { Run(st, kDither600, true); }
void BM_DiffuseLinesBlackOnlyPhoto(benchmark::State& st) { Run(st, k1Bit600, true, true); }

BENCHMARK(BM_DiffuseLines2BitPhoto);
BENCHMARK(BM_DiffuseLines2BitFlat);
BENCHMARK(BM_DiffuseLines1BitPhoto);
BENCHMARK(BM_DiffuseLinesDoubledPhoto);
BENCHMARK(BM_DitherLinesPhoto);
BENCHMARK(BM_DiffuseLinesBlackOnlyPhoto);

}  // namespace

BENCHMARK_MAIN();
