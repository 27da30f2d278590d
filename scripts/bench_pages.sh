#!/usr/bin/env bash
# Whole-process timing of kxfilter on A4 pages at 600 dpi (4760 x 6814):
# a busy photo-like page and a text-like page, in the main print modes.
# For each run it reports seconds per page, megapixels per second and peak
# memory, beside the time this machine needs just to read the same page
# from a pipe. Usage: scripts/bench_pages.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats="${1:-3}"
# The Release build in build-bench/ is shared with bench_jpeg.sh.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target kxfilter ppmgen >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
width=4760 height=6814
build-bench/ppmgen $width $height 1 > "$work/photo.ppm"
build-bench/ppmgen $width $height 1 text > "$work/text.ppm"
printf 'A4:A4 at 600 dpi\t%d\t%d\n' $width $height > "$work/paperinf"
mp=$(awk -v w=$width -v h=$height 'BEGIN { printf "%.2f", w * h / 1e6 }')

best() {  # best wall time of a command over the repeats, in seconds
  local t b=""
  for ((i = 0; i < repeats; i++)); do
    t=$( { /usr/bin/time -f '%e %M' "$@" > /dev/null; } 2>&1 | tail -1 | cut -d' ' -f1 )
    if [ -z "$b" ] || awk -v a="$t" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$t; fi
  done
  echo "$b"
}
peak_kb() { { /usr/bin/time -f '%M' "$@" > /dev/null; } 2>&1 | tail -1; }

pipe=$(best sh -c "cat '$work/photo.ppm' | cat > /dev/null")
printf '%-34s %8s %10s %10s %12s\n' "case" "s/page" "MP/s" "peak MB" "x pipe read"
printf '%-34s %8s %10s %10s %12s\n' "read the page from a pipe" "$pipe" "-" "-" "1.0"
run() {  # name page rc-options...
  local name=$1 page=$2; shift 2
  { echo "[KX-BENCH]"; echo "PaperType=A4"; printf '%s\n' "$@"; } > "$work/bench.rc"
  local cmd=(sh -c "cat '$work/$page.ppm' | build-bench/kxfilter -pi '$work/paperinf' -rc '$work/bench.rc'")
  local t m
  t=$(best "${cmd[@]}")
  m=$(peak_kb "${cmd[@]}")
  printf '%-34s %8s %10s %10s %12s\n' "$name" "$t" \
    "$(awk -v mp=$mp -v t=$t 'BEGIN { printf "%.1f", (t > 0 ? mp / t : 0) }')" \
    "$((m / 1024))" "$(awk -v t=$t -v p=$pipe 'BEGIN { printf "%.1f", (p > 0 ? t / p : 0) }')"
}
run "photo, colour, diffusion, 600"  photo ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
run "text, colour, diffusion, 600"   text  ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
run "photo, colour, 1200x1200"       photo ColorOrMono=Color RResolution=1200x1200dpi
run "photo, mono, diffusion, 600"    photo ColorOrMono=Mono RResolution=600x600dpi
run "photo, colour, dither, 600"     photo ColorOrMono=Color RResolution=600x600dpi HalfTone=Dither ColorMatch=Vivid
run "photo, colour, JPEG, glossy"    photo ColorOrMono=Color RResolution=1200x1200dpi Media=KestrinGlossy
