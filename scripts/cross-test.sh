#!/usr/bin/env bash
# Builds the tree for other architectures with Debian's cross compilers and
# runs the test suite under qemu-user.
#   scripts/cross-test.sh [options] ARCH... [-- CTEST-ARGS...]
#     ARCH             arm64, armhf, s390x or ppc64el
#     --timeout SEC    time one test program may run under qemu (default 300)
#     -j N             parallel compile jobs and tests (default: nproc)
#     --werror         compiler warnings are errors (default: counted, listed)
#     --no-install     install nothing; fail when something is missing
#     CTEST-ARGS       passed to ctest, e.g. -- -R 'threads_test'
# Each architecture has its own build directory, build-cross-ARCH/, and in it:
#   _sysroot/        the target's libraries: Debian's packages for ARCH
#                    fetched with `apt-get download` and unpacked (never
#                    installed: a multiarch install must match the host's
#                    versions exactly and upgrades the host's libc), and
#                    GoogleTest built from /usr/src/googletest
#   _qemu-run        the emulator ctest runs every test program with (qemu
#                    with -L /usr/TRIPLET, bounded by `timeout`)
#   _build.log, _test.log, _failures/NAME.txt (the output of each failed test)
# Programs that a test starts as child processes (kxfilter, ppmgen,
# kxunprint through BuiltProgram/RunProcess) cannot be executed directly
# unless binfmt_misc has qemu registered: the test support runs them under
# the command in KX_TEST_EMULATOR, which this script exports.
# The filter core, ppmgen, kxunprint, the front ends' shared layer and their
# tests are built; the CUPS driver, the Printer Application, Little-CMS and
# libtiff support and the benchmarks are not (their libraries are not put in
# the sysroot; their tests need host services). The summary at the end names
# built and skipped parts, wall times, and each failed test with the first
# lines of its failure; a test program still running after --timeout seconds
# is killed, reported as timed out, and run once more with KXFILTER_THREADS=1
# (one filter thread). Exit status: 0 when every architecture built and
# passed every test, 1 otherwise, 2 for a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

usage() { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

timeout_s=300
jobs=$(nproc)
werror=OFF
install=1
arches=()
ctest_args=()
while (($#)); do
  case $1 in
    --timeout) timeout_s=${2:?}; shift 2 ;;
    -j) jobs=${2:?}; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --werror) werror=ON; shift ;;
    --no-install) install=0; shift ;;
    --) shift; ctest_args=("$@"); break ;;
    -h|--help) usage ;;
    -*) echo "unknown option: $1" >&2; usage ;;
    *) arches+=("$1"); shift ;;
  esac
done
((${#arches[@]})) || usage

# ARCH -> GNU triplet (also the multiarch directory) and qemu program.
triplet_of() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    s390x) echo s390x-linux-gnu ;;
    ppc64el) echo powerpc64le-linux-gnu ;;
    *) return 1 ;;
  esac
}
qemu_of() {
  case $1 in
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
    s390x) echo qemu-s390x ;;
    ppc64el) echo qemu-ppc64le ;;
  esac
}
for arch in "${arches[@]}"; do
  triplet_of "$arch" >/dev/null || { echo "unknown architecture: $arch" >&2; usage; }
done

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
log() { printf '[cross-test %s] %s\n' "$(date +%T)" "$*" >&2; }

# The target's packages unpacked into the sysroot. libcups' development
# packages give only their headers (the front ends' layer needs
# cups/raster.h; the CUPS driver, which would link libcups, is not built).
target_packages=(libjpeg62-turbo-dev libjpeg62-turbo libpng-dev libpng16-16 zlib1g-dev zlib1g)
header_packages=(libcups2-dev libcupsimage2-dev)

apt_updated=0
apt_update() {
  ((apt_updated)) && return 0
  log "apt-get update"
  $sudo apt-get update -qq
  apt_updated=1
}

# Host packages: the cross compiler, qemu, the build tools, GoogleTest's
# sources.
install_host_packages() {  # arch
  local arch=$1 missing=() p
  for p in cmake make googletest qemu-user "crossbuild-essential-$arch"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if ((!install)); then
    echo "missing packages: ${missing[*]} (--no-install)" >&2
    return 1
  fi
  apt_update
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends --no-remove \
    "${missing[@]}" >/dev/null
}

# The architecture's package lists, for apt-get download.
enable_architecture() {  # arch
  local arch=$1
  if ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
     [ "$(dpkg --print-architecture)" != "$arch" ]; then
    ((install)) || { echo "architecture $arch is not enabled (--no-install)" >&2; return 1; }
    log "dpkg --add-architecture $arch"
    $sudo dpkg --add-architecture "$arch"
    apt_updated=0
  fi
  if ! apt-cache show "zlib1g:$arch" >/dev/null 2>&1; then
    ((install)) || { echo "no package lists for $arch (--no-install)" >&2; return 1; }
    apt_updated=0
    apt_update
  fi
}

# Fetches the target's .deb files (only those not already there) and unpacks
# them into a fresh sysroot when the set of files changed.
make_sysroot() {  # arch dir
  local arch=$1 dir=$2 debs=$2/_debs root=$2/_sysroot
  mkdir -p "$debs"
  local names=() name pkg fields version parch
  for pkg in "${target_packages[@]}" "${header_packages[@]}"; do
    # The candidate's file name as apt-get download writes it (epoch as %3a).
    fields=$(apt-cache show --no-all-versions "$pkg:$arch" 2>/dev/null) ||
      { echo "no package $pkg for $arch" >&2; return 1; }
    version=$(sed -n 's/^Version: //p' <<<"$fields" | head -1)
    parch=$(sed -n 's/^Architecture: //p' <<<"$fields" | head -1)
    name=${pkg}_${version//:/%3a}_$parch.deb
    names+=("$name")
    if [ ! -s "$debs/$name" ]; then
      (cd "$debs" && apt-get download -qq "$pkg:$arch=$version" 2>/dev/null) && [ -s "$debs/$name" ] ||
        { echo "cannot download $pkg:$arch $version" >&2; return 1; }
    fi
  done
  local stamp
  stamp=$(printf '%s\n' "${names[@]}" | sort)
  if [ -d "$root" ] && [ "$(cat "$root/.debs" 2>/dev/null)" = "$stamp" ]; then
    return 0
  fi
  log "$arch: unpacking ${#names[@]} packages into $root"
  rm -rf "$root"
  mkdir -p "$root"
  local headers=" ${header_packages[*]} " deb base
  for name in "${names[@]}"; do
    deb=$debs/$name
    base=${name%%_*}
    if [[ $headers == *" $base "* ]]; then
      dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$root" --wildcards './usr/include/*'
    else
      dpkg-deb -x "$deb" "$root"
    fi
  done
  # /lib merged into /usr/lib, as on the target (zlib1g ships /lib/TRIPLET),
  # so that one library directory holds every library.
  if [ -d "$root/lib" ]; then
    mkdir -p "$root/usr/lib"
    cp -a "$root/lib/." "$root/usr/lib/"
    rm -rf "$root/lib"
    ln -s usr/lib "$root/lib"
  fi
  # Absolute links (libz.so -> /lib/TRIPLET/libz.so.1...) point into the sysroot.
  local link target
  while IFS= read -r -d '' link; do
    target=$(readlink "$link")
    [[ $target == /* ]] && ln -sfn "$root$target" "$link"
  done < <(find "$root" -type l -print0)
  echo "$stamp" >"$root/.debs"
}

# GoogleTest for the target, from Debian's sources, installed into the sysroot.
build_googletest() {  # arch dir toolchain
  local arch=$1 dir=$2 toolchain=$3 root=$2/_sysroot
  [ -f "$root/usr/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  log "$arch: building GoogleTest from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$dir/_googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKX_CROSS_SYSROOT="$root" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$root/usr" >"$dir/_googletest.log" 2>&1 &&
  cmake --build "$dir/_googletest" -j"$jobs" >>"$dir/_googletest.log" 2>&1 &&
  cmake --install "$dir/_googletest" >>"$dir/_googletest.log" 2>&1 ||
    { echo "GoogleTest build failed for $arch: see $dir/_googletest.log" >&2; return 1; }
}

# The emulator ctest runs each test program with: qemu, at most timeout_s
# seconds for the program and every child it started (timeout signals its
# whole process group).
write_emulator() {  # arch dir
  local arch=$1 dir=$2 qemu triplet
  qemu=$(command -v "$(qemu_of "$arch")")
  triplet=$(triplet_of "$arch")
  cat >"$dir/_qemu-run" <<EOF
#!/bin/sh
# Written by scripts/cross-test.sh: runs one $arch program under qemu, at most $timeout_s s.
start=\$(date +%s)
timeout -k 10 $timeout_s $qemu -L /usr/$triplet -E LD_LIBRARY_PATH=$dir/_sysroot/usr/lib/$triplet "\$@"
status=\$?
if [ \$status -eq 124 ] || { [ \$status -eq 137 ] && [ \$((\$(date +%s) - start)) -ge $timeout_s ]; }; then
  echo "cross-test: TIMEOUT: killed after $timeout_s s under qemu: \$*" >&2
fi
exit \$status
EOF
  chmod +x "$dir/_qemu-run"
}

# Whether a program of the target runs when executed directly (binfmt_misc).
direct_exec_works() {  # program
  "$1" --version >/dev/null 2>&1
}

summary=()
add() { summary+=("$*"); }
failed_any=0

# The output of each failed test, from ctest's log, into _failures/NAME.txt.
split_failures() {  # dir
  local dir=$1
  rm -rf "$dir/_failures"
  mkdir -p "$dir/_failures"
  awk -v out="$dir/_failures" '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
    /^Command: / && name != "" {  # the emulator, then the test program
      prog = ""
      for (i = 2; i <= NF && prog == ""; i++) {
        word = $i; gsub(/"/, "", word); sub(/.*\//, "", word)
        if (word != "_qemu-run") prog = word
      }
      next
    }
    /^Output:$/ { grab = 1; n = 0; split("", lines); next }
    grab && n == 0 && /^-+$/ { next }
    grab && /^<end of output>$/ { grab = 0; next }
    grab { lines[n++] = $0; next }
    /^Test (Passed|Failed|Timeout|Not Run)|^Test .*\.$/ && name != "" {
      if ($0 !~ /^Test Passed/) {
        file = name; sub(/  # GetParam.*/, "", file); gsub(/\//, "_", file); file = out "/" file ".txt"
        print "program: " prog > file
        for (i = 0; i < n; i++) print lines[i] > file
        close(file)
      }
      name = ""; prog = ""
    }' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

# The first lines of a failure: from gtest's first "Failure" (or the
# timeout notice, or a fatal message), else the end of the output.
first_lines() {  # file
  local f=$1 at
  at=$(grep -n -m1 -E 'TIMEOUT: killed|: Failure$|Failure$|^unknown file|terminate called|Assertion|qemu: uncaught' "$f" | cut -d: -f1 || true)
  if [ -n "$at" ] && sed -n "${at}p" "$f" | grep -q 'TIMEOUT: killed'; then
    # Where it hung: the last lines before the notice.
    sed -n "$((at > 4 ? at - 4 : 2)),${at}p" "$f"
  elif [ -n "$at" ]; then
    sed -n "${at},$((at + 5))p" "$f"
  else
    tail -n 6 "$f"
  fi
}

run_arch() {  # arch
  local arch=$1 triplet toolchain dir
  triplet=$(triplet_of "$arch")
  toolchain=$src/cmake/toolchains/$arch.cmake
  dir=$src/build-cross-$arch
  add ""
  add "== $arch ($triplet, $(qemu_of "$arch")) =="
  mkdir -p "$dir"

  local t0 t1 t2 t3
  t0=$(date +%s)
  if ! install_host_packages "$arch" || ! enable_architecture "$arch" ||
     ! { make_sysroot "$arch" "$dir" ||
         { ((install)) && apt_updated=0 && apt_update && make_sysroot "$arch" "$dir"; }; } ||
     ! build_googletest "$arch" "$dir" "$toolchain"; then
    add "SETUP FAILED (packages, sysroot or GoogleTest): nothing built"
    failed_any=1
    return
  fi
  write_emulator "$arch" "$dir"
  t1=$(date +%s)

  log "$arch: configuring and building in $dir"
  if ! { cmake -S "$src" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
           -DKX_CROSS_SYSROOT="$dir/_sysroot" -DKX_CROSS_EMULATOR="$dir/_qemu-run" \
           -DKX_BUILD_TESTS=ON -DKX_WARNINGS_AS_ERRORS=$werror \
           -DKX_BUILD_BENCH=OFF -DKX_CUPS_TESTS=OFF -DKX_PACKAGE_TESTS=OFF \
           -DKX_PRINTER_APP=OFF -DKX_FUZZ=OFF -DKX_SANITIZE=OFF &&
         cmake --build "$dir" -j"$jobs"; } >"$dir/_build.log" 2>&1; then
    t2=$(date +%s)
    add "BUILD FAILED after $((t2 - t1)) s (setup $((t1 - t0)) s); the first errors ($dir/_build.log):"
    while IFS= read -r line; do add "    $line"; done < <(grep -m6 -A2 -E "error:|CMake Error|Error [0-9]" "$dir/_build.log")
    failed_any=1
    return
  fi
  t2=$(date +%s)

  # What was built and what not.
  local built=() p
  for p in kxfilter ppmgen kxunprint kxcolortool rastertokestrin kestrin-printer-app; do
    [ -x "$dir/$p" ] && built+=("$p")
  done
  [ -f "$dir/frontend/libkxfrontend.a" ] && built+=("front ends' layer (kxfrontend)")
  add "built: ${built[*]}"
  local suites
  suites=$(find "$dir" -path "$dir/_*" -prune -o -type f -perm -u+x \( -name '*_test' \) -printf '%f\n' | sort | tr '\n' ' ')
  add "test programs: $suites"
  add "skipped:"
  [ -x "$dir/rastertokestrin" ] ||
    add "  CUPS driver (rastertokestrin, cups_unit_test, cups_ppd_test, the CUPS raster fuzz harness): libcups is not in the cross sysroot (its tests need ppdc, cupsd, Ghostscript)"
  [ -f "$dir/frontend/libkxfrontend.a" ] ||
    add "  front ends' layer (kxfrontend, frontend_test): cups/raster.h not found"
  [ -x "$dir/kestrin-printer-app" ] ||
    add "  Printer Application: KX_PRINTER_APP=OFF (PAPPL is not in the cross sysroot; needs libcups)"
  grep -q 'lcms2 not found' "$dir/_build.log" &&
    add "  kxcolortool from-icc and calibration_test: Little-CMS is not in the cross sysroot"
  add "  kxcolortool TIFF chart input: libtiff is not in the cross sysroot"
  add "  benchmarks: KX_BUILD_BENCH=OFF (Google Benchmark is not in the cross sysroot)"
  add "  CUPS chain/scheduler/cancel tests, package test, fuzzers: host-only (KX_CUPS_TESTS, KX_PACKAGE_TESTS, KX_FUZZ off)"
  local nwarn
  nwarn=$(grep -c 'warning:' "$dir/_build.log" || true)
  add "compiler warnings: $nwarn"
  if ((nwarn)); then
    while IFS= read -r line; do add "    $line"; done < <(grep 'warning:' "$dir/_build.log" | sed "s|$src/||" | sort -u | head -20)
  fi

  # Child processes: directly (binfmt_misc) or through the test support's
  # emulator variable.
  local qemu_cmd
  qemu_cmd="$(command -v "$(qemu_of "$arch")") -L /usr/$triplet -E LD_LIBRARY_PATH=$dir/_sysroot/usr/lib/$triplet"
  local binfmt="binfmt_misc is not mounted"
  [ -e /proc/sys/fs/binfmt_misc/status ] && binfmt="binfmt_misc has no qemu entry for $arch"
  if direct_exec_works "$dir/kxfilter"; then
    add "child processes: executed directly (binfmt_misc runs $arch programs); KX_TEST_EMULATOR set as well"
  elif grep -q KX_TEST_EMULATOR "$src/base/process_test_support.cpp"; then
    add "child processes: under qemu through KX_TEST_EMULATOR ($binfmt)"
  else
    add "child processes: WARNING: $binfmt and base/process_test_support.cpp does not honour KX_TEST_EMULATOR: every test that starts kxfilter, ppmgen or kxunprint fails (exit 127)"
  fi

  log "$arch: running the tests (ctest -j$jobs, $timeout_s s per test program)"
  local status=0
  KX_TEST_EMULATOR=$qemu_cmd QEMU_LD_PREFIX=/usr/$triplet \
    ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout "$((timeout_s + 30))" \
      "${ctest_args[@]}" >"$dir/_test.log" 2>&1 || status=$?
  t3=$(date +%s)
  add "wall time: setup $((t1 - t0)) s, build $((t2 - t1)) s, tests $((t3 - t2)) s"

  local total passed nfailed
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$dir/_test.log" | tail -1)
  nfailed=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$dir/_test.log" | tail -1)
  if [ -z "$total" ]; then
    add "TESTS DID NOT RUN (ctest exit $status; see $dir/_test.log):"
    while IFS= read -r line; do add "    $line"; done < <(tail -n 8 "$dir/_test.log")
    failed_any=1
    return
  fi
  passed=$((total - nfailed))
  split_failures "$dir"
  local failed=() timed=0 name reason f number
  while IFS= read -r line; do
    number=$(echo "$line" | sed -E 's/^[[:space:]]*([0-9]+) - .*/\1/')
    # "	 12 - threads_test.Name (Failed)"
    name=$(echo "$line" | sed -E 's/^[[:space:]]*[0-9]+ - (.*) \(([^)]*)\).*$/\1/; s/  # GetParam.*//')
    reason=$(echo "$line" | sed -E 's/^.*\(([^)]*)\)[^(]*$/\1/')
    f="$dir/_failures/${name//\//_}.txt"
    if [ -f "$f" ] && grep -q 'TIMEOUT: killed' "$f"; then
      reason="timed out after $timeout_s s"
      timed=$((timed + 1))
    elif [ "$reason" = Timeout ]; then
      timed=$((timed + 1))
    fi
    failed+=("$number|$name|$reason")
  done < <(sed -n '/The following tests FAILED:/,$p' "$dir/_test.log" | grep -E '^[[:space:]]+[0-9]+ - ')
  add "tests: $passed passed, $nfailed failed ($timed timed out) of $total"
  local entry
  for entry in "${failed[@]}"; do
    IFS='|' read -r number name reason <<<"$entry"
    f="$dir/_failures/${name//\//_}.txt"
    local prog=""
    [ -f "$f" ] && prog="$(sed -n '1s/^program: //p' "$f"): "
    add "  FAILED $prog$name ($reason)"
    if [ -f "$f" ]; then
      while IFS= read -r line; do add "      $line"; done < <(first_lines "$f" | cut -c1-220)
    fi
    # A test that hung: once more with one filter thread, the threads'
    # part told from the rest.
    if [[ $reason == timed* || $reason == Timeout ]]; then
      local again=failed
      KXFILTER_THREADS=1 KX_TEST_EMULATOR=$qemu_cmd QEMU_LD_PREFIX=/usr/$triplet \
        ctest --test-dir "$dir" -I "$number,$number" --output-on-failure --timeout "$((timeout_s + 30))" \
          >"$dir/_failures/rerun-$number.log" 2>&1 && again=passed
      grep -q 'TIMEOUT: killed' "$dir/_failures/rerun-$number.log" && again="timed out again"
      add "      with KXFILTER_THREADS=1: $again"
    fi
  done
  ((nfailed == 0 && status == 0)) || failed_any=1
}

for arch in "${arches[@]}"; do
  run_arch "$arch"
done

printf '%s\n' "${summary[@]}"
exit $failed_any
