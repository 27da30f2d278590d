// Pixel colour conversion speed: ConvertPixel followed by the ink limiter of
// each halftone method, on a photo-like image (smooth colour fields with
// fine grain, so nearly every pixel differs from its neighbour and the line
// converters' pixel cache rarely helps). Reports nanoseconds per pixel, for
// the per-pixel functions and for the row conversion (portable and AVX2
// code), which gives the same values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "color/color.h"
#include "color/color_tables.h"
#include "color/convert_row.h"
#include "color/color_context.h"

namespace {

// Times the conversion of one synthetic image to ink values along two routes: pixel by pixel in
// Convert, and a row at a time in ConvertRows. Both take the pixels from PhotoLikeImage and build
// a Job, which owns the buffers its context points into, before the timed loop starts. The BM_
// functions fix print mode, halftone selector and limiter or row code. Benchmarks that share the
// first two can be compared directly.
constexpr int kWidth = 1024, kHeight = 256;

// The fixed seed and the wrapping 32-bit arithmetic give the same image on each call, so runs can
// be compared.
std::vector<uint8_t> PhotoLikeImage() {
  std::vector<uint8_t> rgb(3 * kWidth * kHeight);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525 + 1013904223;
      // The top four bits give 0 to 15, so grain runs from -8 to 7. One value serves all three
      // channels of a pixel, which shifts its lightness more than its hue.
      int grain = static_cast<int>(seed >> 28) - 8;
      double u = x / 97.0, v = y / 61.0;
      double base[3] = {128 + 110 * std::sin(u + 0.3 * v), 128 + 100 * std::sin(0.7 * u - v + 1),
                        128 + 90 * std::cos(0.5 * u + 0.8 * v)};
      for (int c = 0; c < 3; ++c) {
        int value = static_cast<int>(base[c]) + grain;
        rgb[3 * (y * kWidth + x) + c] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
      }
    }
  return rgb;
}

// A job with the built-in tables of `printMode`, ready for conversion.
struct Job {
  // The table buffer is allocated as 16-bit words, kColorTableBytes / 2 of them, so that the byte
  // pointer handed to the context is also aligned for 16-bit values.
  Job(uint16_t printMode, uint8_t selector)
      : ctx(std::make_unique<ColorStageContext>()), tone(1792), derived(9216), tables(kColorTableBytes / 2) {
    ctx->toneCurves = tone.data();
    ctx->derivedCurveArea = derived.data();
    ctx->colorTableBuffer = reinterpret_cast<uint8_t*>(tables.data());
    ctx->colorMode = 2;
    ctx->colorMatchOn = 1;
    ctx->printMode = printMode;
    ctx->halftoneSelector = selector;
    ctx->brightness = 8;
    ctx->contrast = 10;
    UseBuiltInTables(ctx.get(), ctx.get(), kNatural);
    // These three pointers are views into the one derived buffer, not separate allocations. The
    // darkness curves are read as signed because their entries can be negative.
    ctx->inkCurves = ctx->derivedCurveArea + kInkCurveOffset;
    ctx->darknessCurves = reinterpret_cast<int16_t*>(ctx->derivedCurveArea + kDarknessCurveOffset);
    ctx->greyInkCurve = ctx->derivedCurveArea + kGreyInkCurveOffset;
    BuildOutputCurves(ctx.get(), ctx.get());
    BuildToneCurves(ctx.get(), ctx.get());
  }
  // The context holds raw pointers into the vectors below, so they must live as long as it is used
  // and must not be resized.
  std::unique_ptr<ColorStageContext> ctx;
  std::vector<uint8_t> tone;
  std::vector<uint16_t> derived, tables;
};

enum class Limiter { kNone, kSeparate, kShared };

// Callers here pair selector 2 with the separate limiter and selector 1 with the shared one. With
// kNone the grid values pass through unchanged, so that run less the kSeparate run in the same
// mode shows what the limiter costs.
void Convert(benchmark::State& state, uint16_t printMode, uint8_t selector, Limiter limiter) {
  static const std::vector<uint8_t> image = PhotoLikeImage();
  Job job(printMode, selector);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t p = 0; p < image.size(); p += 3) {
      InkValues grid, ink;
      // The same context goes in twice because ConvertPixel takes the page setup and the colour
      // context as separate arguments.
      ConvertPixel(&image[p], &grid, job.ctx.get(), job.ctx.get());
      if (limiter == Limiter::kSeparate)
        LimitInkSeparate(&grid, &ink, job.ctx.get());
      else if (limiter == Limiter::kShared)
        LimitInkShared(&grid, &ink, job.ctx.get());
      else
        ink = grid;
      // Summing some of the inks makes the loop's result depend on each pixel; otherwise the
      // compiler could drop work whose result nobody reads. The sum may wrap, as its value has no
      // meaning.
      sum += ink.ink[0] + ink.ink[3];
    }
    benchmark::DoNotOptimize(sum);
  }
  // Seconds per pixel, shown with its SI prefix (n = nanoseconds).
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(kWidth) * kHeight,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same pixels a row at a time through the row conversion.
void ConvertRows(benchmark::State& state, uint16_t printMode, uint8_t selector, RowFinish finish, RowCode code) {
  static const std::vector<uint8_t> image = PhotoLikeImage();
  Job job(printMode, selector);
  auto conv = std::make_unique<RowConversion>();
  // Preparation happens once, outside the timing. If the requested row code cannot run, the
  // benchmark is reported as skipped with an error instead of timing something else.
  if (!PrepareRowConversion(job.ctx.get(), job.ctx.get(), finish, code, conv.get())) {
    state.SkipWithError("row code not available on this processor");
    return;
  }
  std::vector<InkValues> row(kWidth);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int y = 0; y < kHeight; ++y) {
      ConvertRow(*conv, &image[3 * kWidth * y], kWidth, row.data());
      sum += row[kWidth / 2].ink[0] + row[kWidth - 1].ink[3];
    }
    benchmark::DoNotOptimize(sum);
    // Only two pixels of a row reach the sum, so this makes the compiler treat the whole row
    // buffer as read.
    benchmark::ClobberMemory();
  }
  // One iteration covers 1024 x 256 = 262144 pixels, so an iteration of 2.62144 ms is shown as 10
  // ns per pixel.
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(kWidth) * kHeight,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RowSeparatePortable(benchmark::State& s) { ConvertRows(s, 0x2300, 2, RowFinish::kLimitSeparate, RowCode::kPortable); }
void BM_RowSeparateAvx2(benchmark::State& s) { ConvertRows(s, 0x2300, 2, RowFinish::kLimitSeparate, RowCode::kAvx2); }
void BM_RowSharedPortable(benchmark::State& s) { ConvertRows(s, 0x300, 1, RowFinish::kLimitShared, RowCode::kPortable); }
void BM_RowSharedAvx2(benchmark::State& s) { ConvertRows(s, 0x300, 1, RowFinish::kLimitShared, RowCode::kAvx2); }

void BM_ConvertPixelOnly(benchmark::State& state) { Convert(state, 0x2300, 2, Limiter::kNone); }
void BM_ConvertAndLimitSeparate(benchmark::State& state) { Convert(state, 0x2300, 2, Limiter::kSeparate); }
void BM_ConvertAndLimitShared(benchmark::State& state) { Convert(state, 0x300, 1, Limiter::kShared); }

}  // namespace

BENCHMARK(BM_ConvertPixelOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertAndLimitSeparate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertAndLimitShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSeparatePortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSeparateAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSharedPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSharedAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
