// The JPEG path on an A4 page at 600 dpi (4760 x 6814 pixels of busy,
// photo-like content), side by side with libjpeg-turbo's cjpeg on the same
// pixels with the same tables and sampling:
//   cjpeg -quality 75 -sample 2x2 -baseline -dct int
// Each benchmark reports seconds per page (the time column) and megapixels
// per second. cjpeg runs as its own process and also reads the PPM file;
// BM_ReadPpmFile shows what that reading costs.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/termination.h"
#include "command/output_writer.h"
#include "base/job_state.h"
#include "jpeg/jpeg_band.h"
#include "jpeg/jpeg_kernels.h"
#include "job/print_context.h"

// Encodes one generated page in memory with the filter's JPEG path, and the same page from a PPM
// file with a cjpeg child process. Page builds the pixels once and PpmPath writes the file once,
// each at its first use, so both sides get identical pixels whichever benchmark runs first. The
// filter benchmarks share RunFilterPage, which sets up one context and reuses it for its
// iterations through SendPage. Building the page, copying it and writing the file stay outside the
// timed loops.
extern char** environ;

namespace {

constexpr int kWidth = 4760;
constexpr int kHeight = 6814;
constexpr double kMegapixels = kWidth * static_cast<double>(kHeight) / 1e6;

uint8_t ToByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Busy, photo-like content: smooth colour fields, textures of several
// sizes, hard edges and sensor-like noise.
const std::vector<uint8_t>& Page() {
  static const std::vector<uint8_t> page = [] {
    std::vector<int> wave(4096);
    for (int i = 0; i < 4096; ++i) wave[i] = static_cast<int>(std::lround(1000 * std::sin(i * 2 * M_PI / 4096)));
    // The mask wraps a phase into the table, negative ones too: at x = 1, y = 0 the phase y * 5 -
    // x is -1 and reads entry 4095.
    auto sine = [&](long phase) { return wave[static_cast<size_t>(phase) & 4095]; };
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const int field = sine(x * 3 + y * 2) / 12 + sine(y * 5 - x) / 16;
        const int texture = sine(x * 97 + sine(y * 7) / 4) * sine(y * 113) / 40000;
        const int fine = sine(x * 613 + y * 411) / 60;
        // Cells of 331 by 227 pixels, every third diagonal brighter: x = 400, y = 300 gives (1 +
        // 1) % 3 = 2, so -20.
        const int edge = ((x / 331 + y / 227) % 3 == 0) ? 45 : -20;
        uint8_t* p = rgb.data() + (static_cast<size_t>(y) * kWidth + x) * 3;
        for (int c = 0; c < 3; ++c) {
          noise = noise * 1664525u + 1013904223u;
          // Taken from the top byte because the low bits of such a generator repeat after short
          // periods; the result is -12..12. The fixed seed gives the same page in each run.
          const int grain = static_cast<int>((noise >> 24) % 25) - 12;
          // The terms can add up to about 413 or fall below zero, so ToByte clamps; a bare cast
          // would wrap highlights to dark.
          p[c] = ToByte(120 + field + sine(x * (c + 1) + y * (3 - c)) / 20 + texture + fine + edge + grain);
        }
      }
    }
    return rgb;
  }();
  return page;
}

void SendPage(PrintContext* ctx, std::vector<uint8_t>* pixels, std::vector<uint8_t>* out) {
  BandBuffer band{};
  band.width = kWidth;
  band.rows = kHeight;
  band.pixelCount = kWidth * kHeight;
  band.data = pixels->data();
  band.cursor = band.data;
  band.stride = kWidth * 3;
  band.format = BAND_FORMAT_RGB;
  // Clearing keeps the capacity, so the room RunFilterPage reserves serves every iteration.
  out->clear();
  TerminationState termination{};
  OutputWriter writer{};
  writer.sink = VectorSink(out);
  writer.sink.unbuffered = true;
  writer.termination = &termination;
  ctx->output = &writer;
  (void)SendJpegBandData(ctx, ctx, ctx, &band);
  // The writer and its termination state end with this call, so the context must not keep pointing
  // at them.
  ctx->output = nullptr;
}

void RunFilterPage(benchmark::State& state, bool vector, uint32_t pageFlags = 0) {
  std::vector<uint8_t> pixels = Page();
  PrintContext* ctx = AllocPrintContext();
  ctx->resolutionDpi = 600;
  ctx->colorMode = 2;
  ctx->jpegQuality = 0.5f;
  ctx->jpegSampling = 0x22;
  ctx->jpegPrinting = 1;
  ctx->bandCount = 1;
  // The whole page is one band, so both heights equal the rows SendPage puts into it.
  ctx->bandHeight = kHeight;
  ctx->lastBandHeight = kHeight;
  ctx->pageFlags = pageFlags;
  // Follows bit 1 of the flags only: the mirrored run passes 1 and leaves this 0.
  ctx->reversePrinting = (pageFlags & 2) != 0 ? 1 : 0;
  ctx->jpegConfig.portableKernels = vector ? 0 : 1;
  std::vector<uint8_t> out;
  out.reserve(64u << 20);
  for (auto _ : state) SendPage(ctx, &pixels, &out);
  FreePrintContext(ctx);
  state.counters["Mpix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_FilterJpegPage(benchmark::State& state) { RunFilterPage(state, true); }
void BM_FilterJpegPagePortable(benchmark::State& state) { RunFilterPage(state, false); }
// Mirror printing reverses every row on its way into the encoder.
void BM_FilterJpegPageMirrored(benchmark::State& state) { RunFilterPage(state, true, 1); }

std::string PpmPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp != nullptr ? tmp : "/tmp") + "/kx_jpeg_bench_page.ppm";
    FILE* f = std::fopen(p.c_str(), "wb");
    if (f != nullptr) {
      std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
      std::fwrite(Page().data(), 1, Page().size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void BM_Cjpeg(benchmark::State& state) {
  const std::string path = PpmPath();
  std::vector<std::string> args = {"cjpeg", "-quality", "75", "-sample", "2x2", "-baseline", "-dct",
                                   "int", "-outfile", "/dev/null", path};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the last spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  rusage before{};
  // Counts children already waited for, so the difference from the later reading leaves out cjpeg
  // runs of earlier calls.
  getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cjpeg not found (Debian package libjpeg-turbo-progs)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cjpeg failed");
      break;
    }
  }
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                     seconds(before.ru_stime);
  // The time column holds only the parent's share; this is cjpeg's own.
  state.counters["cjpeg_cpu_ms"] =
      benchmark::Counter(1000.0 * cpu / static_cast<double>(state.iterations()));
  state.counters["Mpix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadPpmFile(benchmark::State& state) {
  const std::string path = PpmPath();
  // The 64 spare bytes hold the PPM header, 17 bytes here.
  std::vector<uint8_t> buffer(Page().size() + 64);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("no PPM file");
      break;
    }
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
    std::fclose(f);
  }
}

}  // namespace

BENCHMARK(BM_FilterJpegPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterJpegPageMirrored)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilterJpegPagePortable)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is needed for the rate: the parent's CPU time would miss the work done in the child.
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPpmFile)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
