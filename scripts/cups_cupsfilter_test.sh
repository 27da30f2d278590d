#!/usr/bin/env bash
# The filter chain without a scheduler (cupsfilter -e: pdftopdf, gstoraster,
# rastertokestrin): every option reaches the rc settings, every paper has
# the paper file's raster size at every raster resolution, and errors give
# an ERROR: line and a failed job. Independent runs go two at a time.
. "$(dirname "$0")/cups_test_lib.sh"
make_pdf "$work/doc.pdf" 2
make_blank_pdf "$work/blank.pdf" 1
make_blank_pdf "$work/blank2.pdf" 2

run() {  # DIR PDF OPTIONS...: output in DIR/out.kx, messages in DIR/err.txt; the job's status
  local d=$1 pdf=$2; shift 2
  local args=() o
  for o in "$@"; do args+=(-o "$o"); done
  mkdir -p "$d"
  cupsfilter -e -c "$work/cups-files.conf" -p "$ppd" -m printer/kestrin "${args[@]}" "$pdf" \
    > "$d/out.kx" 2> "$d/err.txt"
}
# The filter's lines end the physical line they stand on, but Ghostscript's
# filter, writing to the same standard error at the same time, may leave a
# fragment of its own in front of one: the lines are matched from "DEBUG:"
# (or "WARNING:") to the end of the line.
rc_has() {  # DIR LINE WHAT
  grep -q "DEBUG: rc: $2\$" "$1/err.txt" || { cat "$1/err.txt" >&2; fail "rc lacks $2 ($3)"; }
}
# Output of a job that must have printed SHEETS sheets.
check_stream() {  # DIR SHEETS WHAT
  "$bin/kxunprint" check "$1/out.kx" > "$1/check.txt" || fail "$3: stream check failed"
  grep -q "raster job, $2 pages\?," "$1/check.txt" || { cat "$1/check.txt" >&2; fail "$3: $2 sheets expected"; }
}

# Options -> rc lines. Each row: job options | rc lines expected. The
# C++ tests (cups/job_settings_test.cpp) map every choice; these show the
# chain hands the options through.
cases=(
  "|Media=Plain RResolution=600x600dpi ColorOrMono=Color PaperType=Letter Copies=1 Collate=OFF BiDirPrint=ON ColorMatch=Natural HalfTone=Diffusion JpegPrinting=Recommended"
  "media=A4 print-color-mode=monochrome Resolution=150x150dpi|PaperType=A4 ColorOrMono=Mono"
  "PageSize=A4.Fullbleed ColorModel=Gray Resolution=150x150dpi|PaperType=KxA4_B ColorOrMono=Mono"
  "MediaType=KestrinGlossy Resolution=1200x1200dpi KxJpegPrinting=SpeedPrior|Media=KestrinGlossy RResolution=1200x1200dpi JpegPrinting=SpeedPrior"
  "KxColorMatch=Vivid KxHalftone=Dither KxPaperThickness=Thick Resolution=150x150dpi|ColorMatch=Vivid HalfTone=Dither PaperThick=Thick"
  "KxColorMatch=None KxBidirectional=False KxMirror=True KxReverse=True KxSlowDrying=True Resolution=150x150dpi|ColorMatch=None BiDirPrint=OFF MirrorPrint=True ReversePrinting=ON SlowDrying=ON"
  "KxColorEnhance=True KxBrightness=-20 KxContrast=30 KxRedKey=10 KxGreenKey=-10 KxBlueKey=100 Resolution=150x150dpi|ColorEnhance=ON Brightness=-20 Contrast=30 RedKey=10 GreenKey=-10 BlueKey=100"
  "print-quality=5|RResolution=1200x1200dpi"
  "print-quality=3 Resolution=600x600dpi|RResolution=150x150dpi"
  "KxBrightness=30 Resolution=150x150dpi|ColorEnhance=ON Brightness=30"
  "copies=3 Resolution=150x150dpi media=EnvDL|Copies=3 Collate=OFF RResolution=150x150dpi PaperType=EnvDL"
  "copies=2 collate=true Resolution=300x300dpi|Copies=2 Collate=ON RResolution=300x300dpi"
  "media=Postcard.Fullbleed MediaType=Transparencies Resolution=150x150dpi|PaperType=KxHagaki_B Media=Transparencies"
)
option_case() {  # INDEX
  local row=${cases[$1]} d="$work/options/$1"
  local opts=${row%%|*} want=${row#*|} line
  # shellcheck disable=SC2086
  run "$d" "$work/blank.pdf" ${opts:-} || { cat "$d/err.txt" >&2; fail "job failed: $opts"; }
  for line in $want; do rc_has "$d" "$line" "$opts"; done
  [ "$(grep -c 'DEBUG: rc: ' "$d/err.txt")" -eq 23 ] || fail "rc is not section + 22 options: $opts"
  "$bin/kxunprint" check "$d/out.kx" > /dev/null || fail "stream check failed: $opts"
}
# Copies: uncollated 3 copies of 2 pages print 6 sheets, page by page;
# collated 2 copies print 4, document by document (the replayed document
# counts on: its sheets are pages 3 and 4).
copies_case() {  # uncollated|collated
  local d="$work/copies/$1"
  if [ "$1" = uncollated ]; then
    run "$d" "$work/doc.pdf" copies=3 Resolution=150x150dpi || fail "3 uncollated copies failed"
    [ "$(grep -o '^PAGE: [0-9]* [0-9]*' "$d/err.txt" | tr '\n' ' ')" = \
      "PAGE: 1 1 PAGE: 1 1 PAGE: 1 1 PAGE: 2 1 PAGE: 2 1 PAGE: 2 1 " ] || fail "uncollated sheets"
    check_stream "$d" 6 "3 uncollated copies of 2 pages"
  else
    run "$d" "$work/doc.pdf" copies=2 collate=true Resolution=150x150dpi || fail "collated copies failed"
    [ "$(grep -o '^PAGE: [0-9]* [0-9]*' "$d/err.txt" | tr '\n' ' ')" = \
      "PAGE: 1 1 PAGE: 2 1 PAGE: 3 1 PAGE: 4 1 " ] || fail "collated sheets"
    check_stream "$d" 4 "2 collated copies of 2 pages"
    # The debug line of a replayed sheet names the page of the document and
    # its copy.
    [ "$(grep -o '^DEBUG: sheet [0-9]* printed (page [0-9]*, copy [0-9]*)' "$d/err.txt" | tr '\n' ' ')" = \
      "DEBUG: sheet 1 printed (page 1, copy 1) DEBUG: sheet 2 printed (page 2, copy 1) DEBUG: sheet 3 printed (page 1, copy 2) DEBUG: sheet 4 printed (page 2, copy 2) " ] ||
      { grep '^DEBUG: sheet' "$d/err.txt" >&2; fail "collated sheets: debug lines"; }
  fi
}
echo "[$SECONDS s] options and copies" >&2
parallel_each option_case "${!cases[@]}"
parallel_each copies_case uncollated collated

# What a person sees of the options: grey prints with black ink only,
# whether the PPD's colour model alone asks for it or IPP's colour mode
# says "color" beside it (the scheduler always sends one); a colour
# adjustment alone changes the stream; a paper the printer lacks is named
# and printed on the default, or fails the job when the request must be met.
seen_case() {  # NAME
  local d="$work/seen/$1"
  case $1 in
    gray|gray-ipp-color)
      local opts=(ColorModel=Gray Resolution=150x150dpi)
      [ "$1" = gray ] || opts+=(print-color-mode=color)
      run "$d" "$work/doc.pdf" "${opts[@]}" || { cat "$d/err.txt" >&2; fail "$1: job failed"; }
      black_only "$d/out.kx" || fail "$1: the stream prints with colour inks"
      ;;
    color)
      run "$d" "$work/doc.pdf" Resolution=150x150dpi || fail "color: job failed"
      ! black_only "$d/out.kx" || fail "color: the stream prints with black ink only"
      ;;
    plain|brighter)
      local opts=(Resolution=150x150dpi)
      [ "$1" = plain ] || opts+=(KxBrightness=40)
      run "$d" "$work/doc.pdf" "${opts[@]}" || fail "$1: job failed"
      ;;
    a3)
      run "$d" "$work/blank.pdf" media=A3 Resolution=150x150dpi || { cat "$d/err.txt" >&2; fail "A3: job failed"; }
      grep -q 'WARNING: The paper size A3 is not offered by this printer: printed on US Letter instead$' \
        "$d/err.txt" || { cat "$d/err.txt" >&2; fail "A3: no message naming the paper printed instead"; }
      rc_has "$d" PaperType=Letter "A3 prints on the default"
      ;;
    a3-fidelity)
      if run "$d" "$work/blank.pdf" media=A3 ipp-attribute-fidelity=true Resolution=150x150dpi; then
        fail "A3 with fidelity: job succeeded"
      fi
      grep -q '^ERROR: The paper size A3 is not offered by this printer; .*ipp-attribute-fidelity' "$d/err.txt" ||
        { cat "$d/err.txt" >&2; fail "A3 with fidelity: no ERROR: line"; }
      [ ! -s "$d/out.kx" ] || fail "A3 with fidelity: something was printed"
      ;;
  esac
}
echo "[$SECONDS s] grey, adjustments, unsupported paper" >&2
parallel_each seen_case gray gray-ipp-color color plain brighter a3 a3-fidelity
cmp -s "$work/seen/plain/out.kx" "$work/seen/brighter/out.kx" &&
  fail "a brightness change alone leaves the stream as it was"

# Every paper at every raster resolution (the 1200-dpi modes render at 600).
# The chain up to Ghostscript's raster for each: its page is the paper
# file's raster, give or take a row or column; the filter centres the page
# on the paper's raster, cropping or padding the difference
# (cups/raster_job_test.cpp), and the whole chain is run below for papers
# where Ghostscript gives less and where it gives more.
# Four resolutions and the "High" print quality preset.
[ "$(grep -c 'HWResolution\[600 600\]' "$ppd")" -eq 5 ] || fail "the 600 and 1200 modes render at 600 dpi"
papers=()
while IFS=$'\t' read -r name w h; do
  for res in 150 300 600; do papers+=("${name%%:*} $w $h $res"); done
done < <(grep -E '^[A-Za-z0-9_]+:' "$src/samples/paperinf")
size_of() {  # KEYWORD: the PPD page size of a paper keyword
  sed -n "s/^\*KxPaperType \([^:]*\): \"$1\"$/\1/p" "$ppd"
}
size_case() {  # "KEYWORD WIDTH HEIGHT RES"
  local kw w h res d size sync got gw gh ew eh tol
  read -r kw w h res <<< "$1"
  d="$work/sizes/$kw-$res"
  mkdir -p "$d"
  size=$(size_of "$kw")
  [ -n "$size" ] || fail "no page size for $kw"
  cupsfilter -c "$work/cups-files.conf" -p "$ppd" -m application/vnd.cups-raster \
    -o "PageSize=$size" -o "Resolution=${res}x${res}dpi" -o ColorModel=Gray "$work/blank.pdf" \
    2> "$d/err.txt" | head -c 400 > "$d/header" || true
  # The page header follows the 4-byte sync word; cupsWidth and cupsHeight
  # are its 30th and 31st 32-bit words, in the sync word's byte order.
  sync=$(head -c 4 "$d/header")
  [ "$sync" = 3SaR ] || [ "$sync" = 2SaR ] || { cat "$d/err.txt" >&2; fail "$kw at $res dpi: no raster ($sync)"; }
  got=$(od -An -tu4 -j376 -N8 "$d/header")
  read -r gw gh <<< "$got"
  ew=$((w * res / 600)) eh=$((h * res / 600))
  # A borderless raster a little larger than its paper (Photo 2L is 178 mm,
  # its size 7 in) gets the whole paper, and the filter pads the rest.
  tol=1; [[ $kw == *_B ]] && tol=5
  [ $((gw - ew)) -ge -$tol ] && [ $((gw - ew)) -le 1 ] && [ $((gh - eh)) -ge -$tol ] && [ $((gh - eh)) -le 1 ] ||
    fail "$kw at $res dpi: Ghostscript page ${gw}x${gh}, paper raster ${ew}x${eh}"
  echo "$kw $res $gw $gh $ew $eh" > "$d/size"
}
echo "[$SECONDS s] page sizes: ${#papers[@]} papers and resolutions" >&2
parallel_each size_case "${papers[@]}"
[ "$(cat "$work"/sizes/*/size | wc -l)" -eq $((26 * 3)) ] || fail "not every paper and resolution measured"

# The whole chain on a two-page document where Ghostscript's page is
# smaller, larger and equal to the paper's raster (and Letter and EnvDL at
# 150 dpi, which round differently): the filter receives Ghostscript's
# size and prints both pages at the paper's; a page of the wrong size would
# shift the second page's header and break the job.
samples=("Letter 150" "EnvDL 150"
  "$(awk '$3 < $5 || $4 < $6 {print $1, $2; exit}' "$work"/sizes/*/size)"
  "$(awk '$3 > $5 || $4 > $6 {print $1, $2; exit}' "$work"/sizes/*/size)"
  "$(awk '$3 == $5 && $4 == $6 {print $1, $2; exit}' "$work"/sizes/*/size)")
chain_case() {  # "KEYWORD RES"
  local kw res gw gh ew eh d
  read -r kw res <<< "$1"
  [ -n "$kw" ] || fail "no paper for a sample"
  read -r _ _ gw gh ew eh < "$work/sizes/$kw-$res/size"
  d="$work/chain/$kw-$res"
  run "$d" "$work/blank2.pdf" "PageSize=$(size_of "$kw")" "Resolution=${res}x${res}dpi" ColorModel=Gray ||
    { cat "$d/err.txt" >&2; fail "$kw at $res dpi failed"; }
  [ "$(grep -c -x "DEBUG: page [12] is ${gw}x${gh}, the paper's raster ${ew}x${eh}" "$d/err.txt")" -eq 2 ] ||
    { grep '^DEBUG: page' "$d/err.txt" >&2; fail "$kw at $res dpi: not ${gw}x${gh} onto ${ew}x${eh}"; }
  check_stream "$d" 2 "$kw at $res dpi"
}
echo "[$SECONDS s] whole chain for ${#samples[@]} sizes" >&2
parallel_each chain_case "${samples[@]}"
echo "chain samples (keyword, dpi, Ghostscript size, paper raster):"
for s in "${samples[@]}"; do read -r kw res <<< "$s"; cat "$work/sizes/$kw-$res/size"; done

echo "[$SECONDS s] errors" >&2
# Errors: each gives an ERROR: line and a failed job.
expect_failure() {  # DIR WHAT PATTERN
  grep -q "^ERROR: .*$3" "$1/err.txt" || { cat "$1/err.txt" >&2; fail "$2: no ERROR: line"; }
  grep -q "rastertokestrin (PID [0-9]*) stopped with status" "$1/err.txt" ||
    fail "$2: the filter did not fail"
}
echo "$work/missing-paperinf" > "$work/paperinf.path"
if run "$work/err/missing" "$work/blank.pdf" media=A4 Resolution=150x150dpi; then
  fail "missing paper file: job succeeded"
fi
# The message says what the file is for, where it was looked for and why it
# could not be read, once.
expect_failure "$work/err/missing" "missing paper file" \
  "Unable to read the paper information file, which gives the raster size of each paper, at $work/missing-paperinf: No such file or directory"
[ "$(grep -c '^ERROR: .*paper information file' "$work/err/missing/err.txt")" -eq 1 ] &&
  ! grep -q 'cannot open file' "$work/err/missing/err.txt" || fail "missing paper file: reported more than once"
sed 's/^A4:\(.*\)\t4760\t6814/A4:\1\t6000\t6814/' "$src/samples/paperinf" > "$work/wide-paperinf"
echo "$work/wide-paperinf" > "$work/paperinf.path"
if run "$work/err/wide" "$work/blank.pdf" media=A4 Resolution=300x300dpi; then
  fail "paper too wide: job succeeded"
fi
expect_failure "$work/err/wide" "paper too wide" "A4 :out of setting range"
echo "$src/samples/paperinf" > "$work/paperinf.path"
# A raster stream cut inside its first page, and one that is not raster.
cupsfilter -c "$work/cups-files.conf" -p "$ppd" -m application/vnd.cups-raster \
  -o Resolution=150x150dpi "$work/doc.pdf" > "$work/page.ras" 2>/dev/null
head -c $(($(stat -c %s "$work/page.ras") / 3)) "$work/page.ras" > "$work/cut.ras"
rawrun() {  # DIR RASTER
  mkdir -p "$1"
  cupsfilter -e -c "$work/cups-files.conf" -p "$ppd" -m printer/kestrin \
    -i application/vnd.cups-raster "$2" > "$1/out.kx" 2> "$1/err.txt"
}
if rawrun "$work/err/cut" "$work/cut.ras"; then fail "cut raster: job succeeded"; fi
expect_failure "$work/err/cut" "cut raster" "raster data of page 1 ended"
check_stream "$work/err/cut" 1 "cut raster"
# A write that fails (a full device): its cause is reported once, and
# nothing blames the raster data that stopped coming because of it.
mkdir -p "$work/err/full"
if cupsfilter -e -c "$work/cups-files.conf" -p "$ppd" -m printer/kestrin -o Resolution=600x600dpi \
  "$work/doc.pdf" > /dev/full 2> "$work/err/full/err.txt"; then
  fail "full device: job succeeded"
fi
[ "$(grep -c '^ERROR: Writing to the printer failed: No space left on device$' "$work/err/full/err.txt")" -eq 1 ] &&
  ! grep -q '^ERROR: .*raster data' "$work/err/full/err.txt" ||
  { grep '^ERROR' "$work/err/full/err.txt" >&2; fail "full device: the cause is not reported once, alone"; }
head -c 5000 /dev/urandom > "$work/noise.ras"
if rawrun "$work/err/noise" "$work/noise.ras"; then fail "noise: job succeeded"; fi
expect_failure "$work/err/noise" "not raster" "not a CUPS raster stream"
echo "PASS"
