#!/usr/bin/env bash
# Compares the speed of two kxfilter programs on the benchmark's A4 pages
# (scripts/bench_pages.sh), run by turns so that a change in the machine's
# load falls on both alike: for each case the median wall time of each over
# the repeats, and their ratio.
# Usage: scripts/bench_compare.sh KXFILTER_A KXFILTER_B [REPEATS]   (default 9)
set -euo pipefail
a=$1 b=$2 repeats=${3:-9}
here="$(cd "$(dirname "$0")/.." && pwd)"
ppmgen="$(dirname "$b")/ppmgen"
[ -x "$ppmgen" ] || ppmgen="$here/build-bench/ppmgen"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
width=4760 height=6814
"$ppmgen" $width $height 1 busy > "$work/busy.ppm"
"$ppmgen" $width $height 1 > "$work/photo.ppm"
printf 'A4:A4 at 600 dpi\t%d\t%d\n' $width $height > "$work/paperinf"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)   repeats: $repeats"
echo "A: $a"
echo "B: $b"
printf '%-34s %8s %8s %7s\n' case "A s" "B s" "B/A"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
seconds() {  # program page rc
  local start end
  start=$(date +%s%N)
  cat "$work/$2.ppm" | "$1" -pi "$work/paperinf" -rc "$3" > /dev/null 2>&1
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}
compare() {  # name page rc-options...
  local name=$1 page=$2 ta=() tb=() i
  shift 2
  { echo "[KX-BENCH]"; echo "PaperType=A4"; printf '%s\n' "$@"; } > "$work/bench.rc"
  for ((i = 0; i < repeats; i++)); do
    ta+=("$(seconds "$a" "$page" "$work/bench.rc")")
    tb+=("$(seconds "$b" "$page" "$work/bench.rc")")
  done
  local ma mb
  ma=$(printf '%s\n' "${ta[@]}" | median)
  mb=$(printf '%s\n' "${tb[@]}" | median)
  printf '%-34s %8s %8s %7s\n' "$name" "$ma" "$mb" "$(awk -v x="$mb" -v y="$ma" 'BEGIN { printf "%.3f", x / y }')"
}
compare "busy, colour, diffusion, 600" busy ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
compare "busy, colour, dither, 600" busy ColorOrMono=Color RResolution=600x600dpi HalfTone=Dither ColorMatch=Vivid
compare "busy, colour, 1200x1200" busy ColorOrMono=Color RResolution=1200x1200dpi
compare "busy, mono, diffusion, 600" busy ColorOrMono=Mono RResolution=600x600dpi
compare "busy, colour, JPEG, glossy" busy ColorOrMono=Color RResolution=1200x1200dpi Media=KestrinGlossy
compare "photo, colour, diffusion, 600" photo ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
