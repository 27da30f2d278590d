#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each in turn, on one core, for the
# given time, from a working copy of its committed corpus and regressions.
#   scripts/fuzz.sh [SECONDS] [HARNESS...]      (default 600 s; all harnesses)
#   harnesses: ppm_header rc_file paper_info color_table cups_raster
#   (cups_raster only where libcups' development files are installed)
# The working corpora and any crashing input land in $KX_FUZZ_BUILD
# (default build-fuzz/) under corpus/<harness> and artifacts/<harness>. Copy
# a crashing input to fuzz/regressions/<harness>/ before fixing the fault:
# fuzz_replay_test replays every file there in the normal build. The last
# line of each run gives its executions and executions per second.
#
# KX_FUZZ_CXXFLAGS adds compiler flags to the build; KX_WARNINGS_AS_ERRORS=ON
# makes warnings errors, as scripts/test.sh does.
# KX_FUZZ_COVERAGE=1 makes a coverage build instead (build-fuzz-cov/) and,
# rather than fuzzing, replays each committed corpus and prints llvm-cov's
# report for the reader's own source files. (Paths in the report are as the
# compiler saw them, relative to the build folder with ccache.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=(ppm_header rc_file paper_info color_table)
  # The CUPS raster harness is built with the filter for CUPS, when libcups'
  # development files are there (as cups/CMakeLists.txt finds them).
  if [ -f /usr/include/cups/raster.h ]; then harnesses+=(cups_raster); fi
fi
coverage=${KX_FUZZ_COVERAGE:-0}
if [ "$coverage" = 1 ]; then
  build=${KX_FUZZ_BUILD:-$root/build-fuzz-cov}
else
  build=${KX_FUZZ_BUILD:-$root/build-fuzz}
fi
llvm_suffix=${KX_LLVM_SUFFIX:--14}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DKX_FUZZ=ON -DKX_FUZZ_COVERAGE=$([ "$coverage" = 1 ] && echo ON || echo OFF) \
  -DKX_BUILD_TESTS=OFF -DKX_WARNINGS_AS_ERRORS="${KX_WARNINGS_AS_ERRORS:-OFF}" -DCMAKE_CXX_FLAGS="${KX_FUZZ_CXXFLAGS:-}" "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 --target "${harnesses[@]/%/_fuzzer}"

# The source files each harness is meant to cover, for the coverage report.
sources_of() {
  case "$1" in
    ppm_header) echo job/ppm_header.cpp ;;
    rc_file) echo src_header/kxfiletool/rc_reader.cpp src_header/kxfiletool/option_table.cpp \
                  settings/settings.cpp settings/device_settings.cpp ;;
    paper_info) echo settings/paper_info.cpp settings/settings.cpp settings/raster_limits.cpp ;;
    color_table) echo color/color_file.cpp color/color_tables.cpp color/table_select.cpp \
                      color/tone_curves.cpp color/convert.cpp ;;
    cups_raster) echo cups/raster_job.cpp frontend/raster_page.cpp ;;
  esac
}

# Longest input of each harness. Text files and headers are kept short
# (long enough for the lines longer than the 1023-character line buffer):
# letting them grow to 64 KiB halved the rc file harness's speed with no
# new coverage. A colour table file needs room for its 44 KiB of tables. A
# raster stream needs its 1796-byte page headers, a few of them, and a little
# pixel data: every input byte of compressed raster can repeat a line up to
# 256 times, so longer streams only cost time.
max_len_of() {
  case "$1" in
    ppm_header) echo 1024 ;;
    rc_file | paper_info) echo 4096 ;;
    cups_raster) echo 8192 ;;
    *) echo 65536 ;;
  esac
}

# AddressSanitizer options of each harness. libcups allocates a line of the
# width a raster header claims (up to 4 GiB) before the filter sees the
# header; under AddressSanitizer each such allocation and its release write
# its shadow (an eighth of its size), which took most of the harness's time:
# 7 executions per second with no limit, about 1,000 with allocations above
# 256 MiB failing, about 9,500 with 64 MiB (below that libFuzzer's own
# buffers fail). A failed allocation is what libcups meets where memory is
# short: it refuses the header. The filter holds one line of the header's
# length as well (a raster page takes whole lines), allocated without a
# throw: a failed one ends the job with the memory message.
asan_options_of() {
  case "$1" in
    cups_raster) echo allocator_may_return_null=1:max_allocation_size_mb=64 ;;
    *) echo "" ;;
  esac
}

for h in "${harnesses[@]}"; do
  program="$build/fuzz/${h}_fuzzer"
  dict=()
  [ -f "$root/fuzz/$h.dict" ] && dict=(-dict="$root/fuzz/$h.dict")
  if [ "$coverage" = 1 ]; then
    profile="$build/$h.profraw"
    rm -f "$profile"
    inputs=("$root/fuzz/corpus/$h")
    [ -d "$root/fuzz/regressions/$h" ] && inputs+=("$root/fuzz/regressions/$h")
    LLVM_PROFILE_FILE="$profile" ASAN_OPTIONS="$(asan_options_of "$h")" "$program" -runs=0 -close_fd_mask=2 "${inputs[@]}" 2>/dev/null
    "llvm-profdata$llvm_suffix" merge -sparse "$profile" -o "$build/$h.profdata"
    echo "== $h: coverage of the committed corpus (regions, functions, lines, branches)"
    # The report lists every file the program holds; keep the reader's own.
    "llvm-cov$llvm_suffix" report "$program" -instr-profile="$build/$h.profdata" |
      awk -v files="$(sources_of "$h")" '
        BEGIN { n = split(files, want, " ") }
        { for (i = 1; i <= n; ++i) {
            k = "/" want[i]
            if ($1 == want[i] || substr($1, length($1) - length(k) + 1) == k)
              print want[i], "regions", $4, "functions", $7, "lines", $10, "branches", $13
          } }'
    continue
  fi
  corpus="$build/corpus/$h"
  artifacts="$build/artifacts/$h"
  mkdir -p "$corpus" "$artifacts"
  cp "$root/fuzz/corpus/$h"/* "$corpus/"
  cp "$root/fuzz/regressions/$h"/* "$corpus/" 2>/dev/null || true
  log="$build/$h.log"
  echo "== $h: fuzzing for $seconds s (log $log)"
  status=0
  ASAN_OPTIONS="$(asan_options_of "$h")${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len_of "$h")" \
    -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="$artifacts/" "${dict[@]}" \
    "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$h: ${runs:-?} executions, ${rate:-?} per second, exit status $status"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    exit "$status"
  fi
done
