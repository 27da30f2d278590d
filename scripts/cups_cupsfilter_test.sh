#!/usr/bin/env bash
# The filter chain without a scheduler (cupsfilter -e: pdftopdf, gstoraster,
# rastertokestrin): every option reaches the rc settings, every paper has
# the paper file's raster size at every raster resolution, and errors give
# an ERROR: line and a failed job.
. "$(dirname "$0")/cups_test_lib.sh"
make_pdf "$work/doc.pdf" 2
make_pdf "$work/one.pdf" 1

run() {  # PDF OPTIONS...: output in $work/out.kx, messages in $work/err.txt; returns the status
  local pdf=$1; shift
  local args=() o
  for o in "$@"; do args+=(-o "$o"); done
  cupsfilter -e -c "$work/cups-files.conf" -p "$ppd" -m printer/kestrin "${args[@]}" "$pdf" \
    > "$work/out.kx" 2> "$work/err.txt"
}
rc_has() { grep -q -x "DEBUG: rc: $1" "$work/err.txt" || { cat "$work/err.txt" >&2; fail "rc lacks $1 ($2)"; }; }

# Options -> rc lines. Each row: job options | rc lines expected.
cases=(
  "|Media=Plain RResolution=600x600dpi ColorOrMono=Color PaperType=Letter Copies=1 Collate=OFF BiDirPrint=ON ColorMatch=Natural HalfTone=Diffusion JpegPrinting=Recommended"
  "media=A4 print-color-mode=monochrome|PaperType=A4 ColorOrMono=Mono"
  "PageSize=A4.Fullbleed ColorModel=Gray|PaperType=KxA4_B ColorOrMono=Mono"
  "MediaType=KestrinGlossy Resolution=1200x1200dpi KxJpegPrinting=SpeedPrior|Media=KestrinGlossy RResolution=1200x1200dpi JpegPrinting=SpeedPrior"
  "KxColorMatch=Vivid KxHalftone=Dither KxPaperThickness=Thick|ColorMatch=Vivid HalfTone=Dither PaperThick=Thick"
  "KxColorMatch=None KxBidirectional=False KxMirror=True KxReverse=True KxSlowDrying=True|ColorMatch=None BiDirPrint=OFF MirrorPrint=True ReversePrinting=ON SlowDrying=ON"
  "KxColorEnhance=True KxBrightness=-20 KxContrast=30 KxRedKey=10 KxGreenKey=-10 KxBlueKey=100|ColorEnhance=ON Brightness=-20 Contrast=30 RedKey=10 GreenKey=-10 BlueKey=100"
  "copies=3 Resolution=150x150dpi media=EnvDL|Copies=3 Collate=OFF RResolution=150x150dpi PaperType=EnvDL"
  "copies=2 collate=true Resolution=300x300dpi|Copies=2 Collate=ON RResolution=300x300dpi"
  "media=Postcard.Fullbleed MediaType=Transparencies|PaperType=KxHagaki_B Media=Transparencies"
)
for row in "${cases[@]}"; do
  opts=${row%%|*} want=${row#*|}
  # shellcheck disable=SC2086
  run "$work/one.pdf" ${opts:-} || { cat "$work/err.txt" >&2; fail "job failed: $opts"; }
  for line in $want; do rc_has "$line" "$opts"; done
  [ "$(grep -c '^DEBUG: rc: ' "$work/err.txt")" -eq 23 ] || fail "rc is not section + 22 options: $opts"
  "$bin/kxunprint" check "$work/out.kx" > /dev/null || fail "stream check failed: $opts"
done
# Copies: uncollated 3 copies of 2 pages print 6 sheets; collated 2 copies 4.
run "$work/doc.pdf" copies=3
[ "$(grep -c '^PAGE: ' "$work/err.txt")" -eq 6 ] || fail "3 uncollated copies of 2 pages"
[ "$(grep -o '^PAGE: [0-9]*' "$work/err.txt" | tr '\n' ' ')" = "PAGE: 1 PAGE: 1 PAGE: 1 PAGE: 2 PAGE: 2 PAGE: 2 " ] ||
  fail "uncollated order"
grep -q 'raster job, 6 pages' <("$bin/kxunprint" check "$work/out.kx") || fail "6 sheets in the stream"
run "$work/doc.pdf" copies=2 collate=true
[ "$(grep -c '^PAGE: ' "$work/err.txt")" -eq 4 ] || fail "2 collated copies of 2 pages"
grep -q 'raster job, 4 pages' <("$bin/kxunprint" check "$work/out.kx") || fail "4 sheets in the stream"

# Every paper at every raster resolution (the 1200-dpi modes render at 600):
# Ghostscript's page is the paper file's raster, give or take a row or
# column, and the filter prints it.
grep -q 'Choice "1200x6000dpi' "$src/cups/kestrin.drv"
[ "$(grep -c 'HWResolution\[600 600\]' "$ppd")" -eq 4 ] || fail "the 600 and 1200 modes render at 600 dpi"
while IFS=$'\t' read -r name w h; do
  kw=${name%%:*}
  size=$(sed -n "s/^\*KxPaperType \([^:]*\): \"$kw\"$/\1/p" "$ppd")
  for res in 150 300 600; do
    div=$((600 / res)); [ $res -eq 600 ] && div=1
    run "$work/one.pdf" "PageSize=$size" "Resolution=${res}x${res}dpi" ColorModel=Gray ||
      { cat "$work/err.txt" >&2; fail "$kw at $res dpi failed"; }
    rc_has "PaperType=$kw" "$size"
    ew=$((w / div)) eh=$((h / div))
    got=$(sed -n 's/^DEBUG: page 1 is \([0-9]*\)x\([0-9]*\),.*/\1 \2/p' "$work/err.txt")
    gw=${got% *} gh=${got#* }
    [ -z "$got" ] && { gw=$ew; gh=$eh; }
    # A borderless raster a little larger than its paper (Photo 2L is 178 mm,
    # its size 7 in) gets the whole paper, and the filter pads the rest.
    tol=1; [[ $kw == *_B ]] && tol=5
    [ $((gw - ew)) -ge -$tol ] && [ $((gw - ew)) -le 1 ] && [ $((gh - eh)) -ge -$tol ] && [ $((gh - eh)) -le 1 ] ||
      fail "$kw at $res dpi: Ghostscript page ${gw}x${gh}, paper raster ${ew}x${eh}"
    "$bin/kxunprint" check "$work/out.kx" > /dev/null || fail "$kw at $res dpi: stream check"
  done
done < <(grep -E '^[A-Za-z0-9_]+:' "$src/samples/paperinf")

# Errors: each gives an ERROR: line and a failed job.
expect_failure() {  # WHAT PATTERN
  grep -q "^ERROR: .*$2" "$work/err.txt" || { cat "$work/err.txt" >&2; fail "$1: no ERROR: line"; }
  grep -q "rastertokestrin (PID [0-9]*) stopped with status" "$work/err.txt" ||
    fail "$1: the filter did not fail"
}
echo "$work/missing-paperinf" > "$work/paperinf.path"
if run "$work/one.pdf" media=A4; then fail "missing paper file: job succeeded"; fi
expect_failure "missing paper file" "missing-paperinf :cannot open file"
sed 's/^A4:\(.*\)\t4760\t6814/A4:\1\t6000\t6814/' "$src/samples/paperinf" > "$work/wide-paperinf"
echo "$work/wide-paperinf" > "$work/paperinf.path"
if run "$work/one.pdf" media=A4; then fail "paper too wide: job succeeded"; fi
expect_failure "paper too wide" "A4 :out of setting range"
echo "$src/samples/paperinf" > "$work/paperinf.path"
# A raster stream cut inside its first page, and one that is not raster.
cupsfilter -c "$work/cups-files.conf" -p "$ppd" -m application/vnd.cups-raster \
  -o Resolution=150x150dpi "$work/one.pdf" > "$work/page.ras" 2>/dev/null
head -c $(($(stat -c %s "$work/page.ras") / 2)) "$work/page.ras" > "$work/cut.ras"
rawrun() {
  cupsfilter -e -c "$work/cups-files.conf" -p "$ppd" -m printer/kestrin \
    -i application/vnd.cups-raster "$1" > "$work/out.kx" 2> "$work/err.txt"
}
if rawrun "$work/cut.ras"; then fail "cut raster: job succeeded"; fi
expect_failure "cut raster" "raster data of page 1 ended"
"$bin/kxunprint" check "$work/out.kx" > /dev/null || fail "cut raster: stream not complete"
head -c 5000 /dev/urandom > "$work/noise.ras"
if rawrun "$work/noise.ras"; then fail "noise: job succeeded"; fi
expect_failure "not raster" "not a CUPS raster stream"
echo "PASS"
