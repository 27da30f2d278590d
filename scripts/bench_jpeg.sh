#!/bin/sh
# Benchmarks the JPEG path on an A4 page at 600 dpi (4760 x 6814 pixels of
# busy, photo-like content) side by side with libjpeg-turbo's cjpeg on the
# same pixels (-quality 75 -sample 2x2 -baseline -dct int).
#
#   scripts/bench_jpeg.sh [BUILD_DIR] [extra Google Benchmark flags]
#
# Reports seconds per page (the time column, milliseconds) and megapixels
# per second (Mpix/s) for each. cjpeg runs as its own process and also reads
# the PPM file: its own CPU time is the cjpeg_cpu_ms counter, and
# BM_ReadPpmFile shows what reading the file costs. On a shared machine the
# CPU columns are steadier than the wall-clock ones.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}  # shared with bench_pages.sh
[ $# -gt 0 ] && shift

if ! command -v cjpeg >/dev/null 2>&1; then
  echo "cjpeg is missing; installing libjpeg-turbo-progs" >&2
  apt-get install -y libjpeg-turbo-progs >/dev/null
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" -j2 --target jpeg_bench >/dev/null
exec "$build/bench/jpeg_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_min_time=2 "$@"
