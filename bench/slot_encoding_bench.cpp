// Speed of the zero-run compression of plane lines (CompressZeroRuns), per
// source byte, on lines of the widest plane (3088 bytes) with a given share
// of non-zero bytes scattered at random: 100 % is a solid line, 60 % a busy
// page at 1200 dpi (groups of about four bytes), 10 % a light one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "command/slot_encoding.h"

namespace {

void BM_CompressZeroRuns(benchmark::State& st) {
  constexpr uint32_t kLine = 3088;
  std::mt19937 rng(1);
  std::vector<uint8_t> line(kLine);
  for (uint8_t& b : line) {
    b = static_cast<int64_t>(rng() % 100) < st.range(0) ? static_cast<uint8_t>(1 + rng() % 255) : 0;
  }
  std::vector<uint8_t> out(MaxCompressedBytes(kLine));
  for (auto _ : st) {
    benchmark::DoNotOptimize(CompressZeroRuns(out.data(), line.data(), kLine));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kLine);
}

}  // namespace

BENCHMARK(BM_CompressZeroRuns)->Arg(100)->Arg(60)->Arg(10);

BENCHMARK_MAIN();
