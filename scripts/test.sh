#!/usr/bin/env bash
# Installs what the tests need, then builds and runs every test in three
# configurations, each with warnings as errors:
#   build/          the default build type (RelWithDebInfo), with the CUPS
#                   chain, scheduler and cancel tests and the Debian package
#                   test (as root: builds, installs, tests and purges it)
#   build-asan/     AddressSanitizer and UndefinedBehaviorSanitizer
#   build-release/  Release (-O3), with the benchmarks compiled as well
# and then the fuzz harnesses with clang (scripts/fuzz.sh), 20 s each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
run() {  # build-dir cmake-options...
  local dir=$1; shift
  cmake -S . -B "$dir" -DKX_BUILD_TESTS=ON -DKX_WARNINGS_AS_ERRORS=ON "$@"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}
run build -DKX_CUPS_TESTS=ON -DKX_PACKAGE_TESTS=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run build-asan -DKX_SANITIZE=ON
run build-release -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_BENCH=ON
# The fuzz harnesses, built with clang (which also proves the core builds
# with a second compiler), each run briefly from its committed corpus.
KX_WARNINGS_AS_ERRORS=ON scripts/fuzz.sh "${KX_FUZZ_SECONDS:-20}"
