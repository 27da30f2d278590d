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
  // 256 different lines in turn (0.8 MB), so that the branch predictor
  // cannot learn one line's pattern as it would if a line came again and
  // again.
  constexpr uint32_t kLines = 256;
  std::mt19937 rng(1);
  std::vector<uint8_t> lines(size_t{kLines} * kLine);
  for (uint8_t& b : lines) {
    b = static_cast<int64_t>(rng() % 100) < st.range(0) ? static_cast<uint8_t>(1 + rng() % 255) : 0;
  }
  std::vector<uint8_t> out(MaxCompressedBytes(kLine));
  uint32_t next = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(CompressZeroRuns(out.data(), &lines[size_t{next} * kLine], kLine));
    benchmark::ClobberMemory();
    next = (next + 1) % kLines;
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * kLine);
}

}  // namespace

BENCHMARK(BM_CompressZeroRuns)->Arg(100)->Arg(60)->Arg(10);

BENCHMARK_MAIN();
