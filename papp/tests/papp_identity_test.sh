#!/usr/bin/env bash
# The same request gives the same stream through either front end: for a
# table of option sets, one PWG raster page printed by rastertokestrin
# (called as CUPS calls it, with the queue's PPD and the job's options) and
# by the Printer Application (under ipptool, to a file device) must be
# byte-identical streams, both clean.
. "$(dirname "$0")/papp_test_lib.sh"
command -v ppdc >/dev/null 2>&1 || { echo "SKIP: ppdc is not installed" >&2; exit 77; }
[ -x "$bin/rastertokestrin" ] || { echo "SKIP: rastertokestrin is not built" >&2; exit 77; }

model=kestrin-j530
mkdir -p "$work/ppd"
ppdc -d "$work/ppd" "$src/cups/kestrin.drv" 2> "$work/ppdc.txt" || { cat "$work/ppdc.txt" >&2; fail "ppdc"; }
ppd=$(grep -l '^\*KxModel: "KESTRIN-J530"' "$work/ppd"/*.ppd | head -1)
[ -n "$ppd" ] || fail "no PPD for KESTRIN-J530"

# One A4 page with colour, grey and text, as PWG raster at 600 and 150 dpi.
{
  echo '%!PS'
  echo '<</PageSize [595 842]>> setpagedevice'
  echo '0.9 0.2 0.1 setrgbcolor 60 80 220 300 rectfill'
  echo '0.1 0.5 0.8 setrgbcolor 300 420 220 260 rectfill'
  echo '0.5 setgray 60 420 200 200 rectfill'
  echo '/Helvetica findfont 40 scalefont setfont 0 setgray 72 740 moveto (Kestrin identity) show'
  echo showpage
} > "$work/page.ps"
for dpi in 600 150; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
    -r$dpi -sPAPERSIZE=a4 -dFIXEDMEDIA -sOutputFile="$work/page$dpi.pwg" "$work/page.ps" 2> /dev/null ||
    fail "gs cannot make the PWG page at $dpi dpi"
done

start_server
add_printer same "$model"

# name | raster | CUPS options (argv 5 of the filter) | IPP job attributes (ipptool ATTR lines)
cases=(
  "normal|600|media=iso_a4_210x297mm|keyword media iso_a4_210x297mm"
  "mono|600|media=iso_a4_210x297mm print-color-mode=monochrome|keyword media iso_a4_210x297mm;keyword print-color-mode monochrome"
  "high|600|media=iso_a4_210x297mm print-quality=5|keyword media iso_a4_210x297mm;enum print-quality 5"
  "draft150|150|media=iso_a4_210x297mm print-quality=3|keyword media iso_a4_210x297mm;enum print-quality 3"
  "dither-bright|600|media=iso_a4_210x297mm KxHalftone=Dither KxBrightness=20|keyword media iso_a4_210x297mm;keyword kestrin-halftone dither;integer kestrin-brightness 20"
  "glossy-jpeg|600|media=iso_a4_210x297mm print-quality=5 MediaType=KestrinGlossy|collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700 } MEMBER keyword media-type photographic-glossy };enum print-quality 5"
  "copies|600|media=iso_a4_210x297mm Collate=False|keyword media iso_a4_210x297mm;integer copies 2"
)

for c in "${cases[@]}"; do
  IFS='|' read -r name dpi cupsopts ippattrs <<< "$c"
  copies=1
  [ "$name" = copies ] && copies=2
  # The CUPS front end, as the scheduler calls it.
  PPD="$ppd" KESTRIN_PAPERINF="$src/samples/paperinf" \
    "$bin/rastertokestrin" 1 tester "$name" "$copies" "$cupsopts" "$work/page$dpi.pwg" \
    > "$work/$name.cups" 2> "$work/$name.cups.err" ||
    { cat "$work/$name.cups.err" >&2; fail "$name: rastertokestrin failed"; }
  # The Printer Application, through IPP.
  {
    echo '{'
    echo '  OPERATION Print-Job'
    echo '  GROUP operation-attributes-tag'
    echo '  ATTR charset attributes-charset utf-8'
    echo '  ATTR language attributes-natural-language en'
    echo '  ATTR uri printer-uri $uri'
    echo '  ATTR name requesting-user-name $user'
    echo "  ATTR name job-name $name"
    echo '  ATTR mimeMediaType document-format image/pwg-raster'
    echo '  GROUP job-attributes-tag'
    IFS=';' read -ra attrs <<< "$ippattrs"
    for a in "${attrs[@]}"; do echo "  ATTR $a"; done
    echo "  FILE $work/page$dpi.pwg"
    echo '  STATUS successful-ok'
    echo '  STATUS server-error-busy REPEAT-MATCH REPEAT-LIMIT 100'
    echo '  EXPECT job-id'
    echo '}'
  } > "$work/$name.test"
  out=$(ipptool -tv "$(printer_uri same)" "$work/$name.test") || { echo "$out" >&2; fail "$name: Print-Job refused"; }
  job_id=$(echo "$out" | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
  state=$(wait_job same "$job_id")
  [ "$state" = completed ] || fail "$name: job $job_id ended $state ($(job_message same "$job_id"))"
  # Both streams decode clean, raster or JPEG, with every sheet.
  for f in "$work/$name.cups" "$work/dev/same/$name.prn"; do
    "$bin/kxunprint" check "$f" > "$work/check.txt" 2>&1 || { cat "$work/check.txt" >&2; fail "$f is not clean"; }
    grep -qE "(raster|JPEG) job, $copies page" "$work/check.txt" || { cat "$work/check.txt" >&2; fail "$f: $copies pages expected"; }
  done
  cmp "$work/$name.cups" "$work/dev/same/$name.prn" > "$work/cmp.txt" 2>&1 ||
    { cat "$work/cmp.txt" >&2; grep -h 'rc:' "$work/$name.cups.err" >&2 || true
      grep -A1 "\[Job $job_id\] rc settings" "$work/server.log" >&2 || true
      fail "$name: the two front ends' streams differ"; }
  echo "$name: rastertokestrin and the Printer Application give the same $(stat -c %s "$work/$name.cups") bytes"
done
