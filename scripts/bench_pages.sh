#!/usr/bin/env bash
# Whole-process timing of kxfilter on A4 pages at 600 dpi (4760 x 6814):
#   busy   a photograph-like page with sensor grain (ppmgen ... busy): almost
#          no two neighbouring pixels are equal, so every pixel is converted;
#   photo  the smooth photo-like test page (ppmgen's default page);
#   text   a text-like page.
# For each case it reports the median wall time per page over the repeats,
# megapixels per second, peak memory (maximum resident size of the filter)
# and the ratio to reading the same page from a pipe. In the same run it
# times cjpeg on the busy page beside the JPEG case (both from a pipe and
# both from the file), a job of ten busy pages and, when Ghostscript is
# installed, Ghostscript's error-diffusion inkjet driver cdj880 against its
# plain raster device on the busy page, and prints our colour diffusion
# time against the time that driver adds.
# The filter runs with its default thread count (the cores available, at
# most two); the "1 thread" cases run the single-threaded path
# (KXFILTER_THREADS=1) for comparison.
# The machine's load average is printed before and after: figures taken
# while other work runs are noisy.
# Usage: scripts/bench_pages.sh [REPEATS]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats="${1:-5}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The Release build in build-bench/ is shared with bench_jpeg.sh.
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build build-bench -j2 --target kxfilter ppmgen >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
width=4760 height=6814
build-bench/ppmgen $width $height 1 busy > "$work/busy.ppm"
build-bench/ppmgen $width $height 1 > "$work/photo.ppm"
build-bench/ppmgen $width $height 1 text > "$work/text.ppm"
printf 'A4:A4 at 600 dpi\t%d\t%d\n' $width $height > "$work/paperinf"
mp=$(awk -v w=$width -v h=$height 'BEGIN { printf "%.2f", w * h / 1e6 }')

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $(nproc)   repeats: $repeats"
echo "busy page: $(build-bench/ppmgen stats < "$work/busy.ppm")"

# measure CMD...: runs the command REPEATS times; sets $secs to the median
# wall time and $peak_mb to the largest maximum resident size of the runs.
measure() {
  local times=() start end kb
  peak_mb=0
  for ((i = 0; i < repeats; i++)); do
    start=$(date +%s%N)
    /usr/bin/time -f '%M' -o "$work/mem" "$@" > /dev/null
    end=$(date +%s%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')")
    kb=$(tail -1 "$work/mem")
    ((kb / 1024 > peak_mb)) && peak_mb=$((kb / 1024))
  done
  secs=$(printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

measure sh -c "cat '$work/busy.ppm' | cat > /dev/null"
pipe=$secs
printf '%-36s %8s %8s %8s %10s\n' "case" "s/page" "MP/s" "peak MB" "x pipe"
printf '%-36s %8s %8s %8s %10s\n' "read the page from a pipe" "$pipe" "-" "-" "1.00"
declare -A result
run() {  # key name page rc-options...
  local key=$1 name=$2 page=$3
  shift 3
  { echo "[KX-BENCH]"; echo "PaperType=A4"; printf '%s\n' "$@"; } > "$work/bench.rc"
  measure sh -c "cat '$work/$page.ppm' | build-bench/kxfilter -pi '$work/paperinf' -rc '$work/bench.rc' 2>/dev/null"
  result[$key]=$secs
  printf '%-36s %8s %8s %8s %10s\n' "$name" "$secs" "$(ratio "$mp" "$secs")" "$peak_mb" "$(ratio "$secs" "$pipe")"
}
run busy_diff "busy, colour, diffusion, 600"  busy  ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
cp "$work/bench.rc" "$work/bench_diff.rc"
run busy_dith "busy, colour, dither, 600"     busy  ColorOrMono=Color RResolution=600x600dpi HalfTone=Dither ColorMatch=Vivid
run busy_1200 "busy, colour, 1200x1200"       busy  ColorOrMono=Color RResolution=1200x1200dpi
run busy_mono "busy, mono, diffusion, 600"    busy  ColorOrMono=Mono RResolution=600x600dpi
run busy_jpeg "busy, colour, JPEG, glossy"    busy  ColorOrMono=Color RResolution=1200x1200dpi Media=KestrinGlossy
KXFILTER_THREADS=1 run busy_diff1 "busy, colour, diffusion, 1 thread" busy ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
KXFILTER_THREADS=1 run busy_dith1 "busy, colour, dither, 1 thread" busy ColorOrMono=Color RResolution=600x600dpi HalfTone=Dither ColorMatch=Vivid
run photo_diff "photo, colour, diffusion, 600" photo ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
run text_diff "text, colour, diffusion, 600"  text  ColorOrMono=Color RResolution=600x600dpi HalfTone=Diffusion
run photo_1200 "photo, colour, 1200x1200"      photo ColorOrMono=Color RResolution=1200x1200dpi
run photo_mono "photo, mono, diffusion, 600"   photo ColorOrMono=Mono RResolution=600x600dpi
run photo_dith "photo, colour, dither, 600"    photo ColorOrMono=Color RResolution=600x600dpi HalfTone=Dither ColorMatch=Vivid
run photo_jpeg "photo, colour, JPEG, glossy"   photo ColorOrMono=Color RResolution=1200x1200dpi Media=KestrinGlossy

echo
# A job of ten busy pages through one pipe: pages follow each other in the
# same buffers, so the job should take no more than ten single pages.
measure sh -c "for i in 1 2 3 4 5 6 7 8 9 10; do cat '$work/busy.ppm'; done |
  build-bench/kxfilter -pi '$work/paperinf' -rc '$work/bench_diff.rc' 2>/dev/null"
printf '%-36s %8s %8s %8s %10s\n' "10 busy pages, colour, diffusion" "$secs" "$(ratio "$(awk -v m="$mp" 'BEGIN { print 10 * m }')" "$secs")" "$peak_mb" "$(ratio "$secs" "$pipe")"
echo "10-page job: $(ratio "$secs" "${result[busy_diff]}") x one page"

echo
# cjpeg beside the JPEG page on the same footing: both reading the page
# from the same kind of pipe, and both reading the file.
if command -v cjpeg >/dev/null; then
  cjpeg=(cjpeg -quality 75 -sample 2x2 -baseline -dct int)
  measure "${cjpeg[@]}" "$work/busy.ppm"
  cjpeg_file=$secs
  printf '%-36s %8s %8s %8s %10s\n' "cjpeg, busy page, from the file" "$secs" "$(ratio "$mp" "$secs")" "$peak_mb" "$(ratio "$secs" "$pipe")"
  measure sh -c "cat '$work/busy.ppm' | ${cjpeg[*]} > /dev/null"
  cjpeg_pipe=$secs
  printf '%-36s %8s %8s %8s %10s\n' "cjpeg, busy page, from a pipe" "$secs" "$(ratio "$mp" "$secs")" "$peak_mb" "$(ratio "$secs" "$pipe")"
  { echo "[KX-BENCH]"; echo "PaperType=A4"; echo ColorOrMono=Color; echo RResolution=1200x1200dpi; echo Media=KestrinGlossy; } > "$work/bench_jpeg.rc"
  measure sh -c "build-bench/kxfilter -pi '$work/paperinf' -rc '$work/bench_jpeg.rc' '$work/busy.ppm' 2>/dev/null"
  printf '%-36s %8s %8s %8s %10s\n' "busy, colour, JPEG, from the file" "$secs" "$(ratio "$mp" "$secs")" "$peak_mb" "$(ratio "$secs" "$pipe")"
  echo "busy JPEG page: from a pipe $(ratio "${result[busy_jpeg]}" "$cjpeg_pipe") x cjpeg from a pipe," \
    "from the file $(ratio "$secs" "$cjpeg_file") x cjpeg from the file (-quality 75 -sample 2x2 -baseline -dct int)"
else
  echo "cjpeg not installed (libjpeg-turbo-progs): no JPEG comparison"
fi

# Ghostscript: the busy page as a PostScript page, its 4760 x 6814 samples
# drawn 1:1 on A4 at 600 dpi (571.2 x 817.68 points, placed 48 device
# pixels from the lower left corner so that samples fall on whole pixels).
if command -v gs >/dev/null; then
  {
    printf '%%!PS\n<< /PageSize [595 842] >> setpagedevice\n'
    printf '5.76 5.76 translate 571.2 817.68 scale /DeviceRGB setcolorspace\n'
    printf '<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n' $width $height
    printf '   /ImageMatrix [%d 0 0 -%d 0 %d] /DataSource currentfile >> image\n' $width $height $height
    tail -c $((width * height * 3)) "$work/busy.ppm"
    printf '\nshowpage\n'
  } > "$work/busy.ps"
  gsargs=(-q -dSAFER -dBATCH -dNOPAUSE -r600 -dFIXEDMEDIA -sPAPERSIZE=a4 -sOutputFile=-)
  measure gs "${gsargs[@]}" -sDEVICE=ppmraw "$work/busy.ps"
  raster=$secs
  printf '%-36s %8s %8s %8s %10s\n' "gs ppmraw -r600, busy page" "$secs" "-" "$peak_mb" "$(ratio "$secs" "$pipe")"
  measure gs "${gsargs[@]}" -sDEVICE=cdj880 -dQuality=1 "$work/busy.ps"
  printf '%-36s %8s %8s %8s %10s\n' "gs cdj880 -dQuality=1 -r600" "$secs" "-" "$peak_mb" "$(ratio "$secs" "$pipe")"
  added=$(awk -v a="$secs" -v b="$raster" 'BEGIN { printf "%.3f", a - b }')
  echo "cdj880 adds $added s to rendering; busy colour diffusion 600: ${result[busy_diff]} s," \
    "$(ratio "$added" "${result[busy_diff]}") x faster than the driver's added time"
else
  echo "Ghostscript not installed: no driver comparison"
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
