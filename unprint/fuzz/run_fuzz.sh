#!/bin/sh
# Builds the libFuzzer harness of the kxunprint decoder with clang and runs
# it from a corpus of well-formed streams.
#   unprint/fuzz/run_fuzz.sh [SECONDS]     (default 300)
# Inputs that crash or hang it land in $BUILD/artifacts; copy them into
# unprint/fuzz/regressions, where unprint_test replays every file.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${KX_FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-300}
cmake -S "$root/unprint/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j2
mkdir -p "$build/corpus" "$build/artifacts"
"$build/make_seeds" "$build/corpus"
cp "$root"/unprint/fuzz/regressions/* "$build/corpus/" 2>/dev/null || true
"$build/decode_fuzzer" -max_total_time="$seconds" -max_len=32768 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict="$root/unprint/fuzz/stream.dict" \
  -artifact_prefix="$build/artifacts/" "$build/corpus"
