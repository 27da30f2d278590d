#!/usr/bin/env bash
# Whole-job timing of the CUPS driver on one A4 page at 600 dpi (Release
# build in build-bench/):
#  1. lp to a completed job under a private scheduler, with the wall time
#     of each filter of the job (pdftopdf, gstoraster with Ghostscript,
#     rastertokestrin), measured by wrappers in the private ServerBin;
#  2. rastertokestrin against kxfilter alone on the same page: the raster
#     Ghostscript made, and the same pixels as a PPM page with the job's rc
#     settings. Both must write the same bytes.
# Usage: scripts/bench_cups.sh [REPEATS]
set -euo pipefail
cd "$(dirname "$0")/.."
repeats="${1:-3}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target kxfilter rastertokestrin kxunprint ppdgen >/dev/null
export KX_SOURCE_DIR=$PWD KX_BINARY_DIR=$PWD/build-bench
. scripts/cups_test_lib.sh
make_pdf "$work/page.pdf" 1
options=(media=A4 Resolution=600x600dpi)

# Each filter of the job runs through a wrapper that notes its start and
# end (seconds since the epoch) in a file of its own.
mkdir -m 1777 "$work/times"
for f in pdftopdf gstoraster rastertokestrin; do
  real="$sb/filter/$f.real"
  mv "$sb/filter/$f" "$real"
  printf '#!/bin/sh\ns=$(date +%%s.%%N)\n%s "$@"\nrc=$?\necho "$s $(date +%%s.%%N)" > %s/times/%s.$$\nexit $rc\n' \
    "$real" "$work" "$f" > "$sb/filter/$f"
  chmod 0755 "$sb/filter/$f"
done

start_scheduler
lpadmin -p kestrin -E -v "file://$work/out.kx" -m drv:///kestrin.drv/kj530.ppd 2>/dev/null
lp_args=()
for o in "${options[@]}"; do lp_args+=(-o "$o"); done
# Columns: wall time of each filter; "after gs": rastertokestrin's time
# after Ghostscript ended (it prints while Ghostscript renders, reading its
# raster as it comes).
printf '%-6s %9s %9s %11s %16s %9s\n' "job" "lp->done" "pdftopdf" "gstoraster" "rastertokestrin" "after gs"
for ((i = 1; i <= repeats; i++)); do
  rm -f "$work/times"/*
  t0=$(date +%s.%N)
  id=$(lp -d kestrin "${lp_args[@]}" "$work/page.pdf" | sed -n 's/.*kestrin-\([0-9]*\).*/\1/p')
  until lpstat -W completed -o kestrin 2>/dev/null | grep -q "^kestrin-$id "; do sleep 0.02; done
  t1=$(date +%s.%N)
  read -r _ gs_end < "$(echo "$work"/times/gstoraster.*)"
  read -r _ rk_end < "$(echo "$work"/times/rastertokestrin.*)"
  span() { awk '{ printf "%.2f", $2 - $1 }' "$work/times/$1".*; }
  printf '%-6s %9.2f %9s %11s %16s %9.2f\n' "$id" "$(echo "$t1 - $t0" | bc)" \
    "$(span pdftopdf)" "$(span gstoraster)" "$(span rastertokestrin)" "$(echo "$rk_end - $gs_end" | bc)"
done
stop_scheduler

# The same page to both filters.
cupsfilter -c "$work/cups-files.conf" -p "$ppd" -m application/vnd.cups-raster \
  $(printf -- '-o %s ' "${options[@]}") "$work/page.pdf" > "$work/page.ras" 2>/dev/null
IFS=$'\t' read -r _ w h < <(grep '^A4:' "$src/samples/paperinf")
PPD=$ppd KESTRIN_PAPERINF=$src/samples/paperinf "$bin/rastertokestrin" 1 user title 1 \
  "${options[*]}" "$work/page.ras" > "$work/cups.kx" 2> "$work/cups.err"
sed -n 's/^DEBUG: rc: //p' "$work/cups.err" > "$work/job.rc"
# Ghostscript's uncompressed raster (sync word "3SaR") as a PPM page of the
# paper's raster size, centred on it (cropped evenly, padded white, the odd
# pixel to the right and bottom) as the filter places it.
python3 - "$work/page.ras" "$work/page.ppm" "$w" "$h" <<'PY'
import struct, sys
src, dst, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(src, 'rb').read()
assert data[:4] == b'3SaR', data[:4]
head = data[4:4 + 1796]
width, height = struct.unpack_from('<2I', head, 372)
bpp, bpl = struct.unpack_from('<2I', head, 388)
assert bpp == 24, bpp
rows = data[4 + 1796:]
def first(page, paper):  # the page's pixel on the paper's first one
    d = page - paper
    return d // 2 if d >= 0 else -((-d) // 2)
ox, oy = first(width, w), first(height, h)
x0, x1 = max(0, -ox), min(w, width - ox)
with open(dst, 'wb') as out:
    out.write(b'P6\n%d %d\n255\n' % (w, h))
    for y in range(oy, oy + h):
        line = bytearray(b'\xff' * (w * 3))
        if 0 <= y < height and x1 > x0:
            line[x0 * 3:x1 * 3] = rows[y * bpl + (x0 + ox) * 3:y * bpl + (x1 + ox) * 3]
        out.write(line)
PY
"$bin/kxfilter" -pi "$src/samples/paperinf" -rc "$work/job.rc" "$work/page.ppm" > "$work/core.kx" 2>/dev/null
cmp "$work/cups.kx" "$work/core.kx" || fail "rastertokestrin and kxfilter wrote different streams"

best() {  # best wall time and best CPU time (user + system) over the repeats, in seconds
  local t c bt="" bc=""
  for ((i = 0; i < repeats; i++)); do
    /usr/bin/time -o "$work/time" -f '%e %U %S' "$@" > /dev/null 2>&1
    read -r t u s < "$work/time"
    c=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
    if [ -z "$bt" ] || awk -v a="$t" -v b="$bt" 'BEGIN { exit !(a < b) }'; then bt=$t; fi
    if [ -z "$bc" ] || awk -v a="$c" -v b="$bc" 'BEGIN { exit !(a < b) }'; then bc=$c; fi
  done
  echo "$bt $bc"
}
read -r core core_cpu < <(best sh -c "'$bin/kxfilter' -pi '$src/samples/paperinf' -rc '$work/job.rc' '$work/page.ppm'")
read -r cups cups_cpu < <(best sh -c "PPD='$ppd' KESTRIN_PAPERINF='$src/samples/paperinf' '$bin/rastertokestrin' 1 user title 1 '${options[*]}' '$work/page.ras'")
diff() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }
echo "same A4 page at 600 dpi, same bytes out (best of $repeats; wall s, CPU s):"
echo "  kxfilter on the PPM page        $core $core_cpu"
echo "  rastertokestrin on the raster   $cups $cups_cpu"
echo "  extra cost of the CUPS filter   $(diff "$cups" "$core") $(diff "$cups_cpu" "$core_cpu")"
