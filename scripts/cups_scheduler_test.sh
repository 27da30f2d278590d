#!/usr/bin/env bash
# A real scheduler: a private cupsd, a queue from a generated PPD on a file
# device, a two-page PDF printed with lp and options; the job completes, the
# stream is valid and its preview looks like the PDF.
. "$(dirname "$0")/cups_test_lib.sh"
make_pdf "$work/doc.pdf" 2
start_scheduler
# Every model is listed from the installed driver file, and a queue is made
# from it by name as a person would.
lpinfo -m | grep '^drv:///kestrin\.drv/' > "$work/models.txt" || true
models=$(grep -c '^  ModelName' "$src/cups/kestrin-generated.defs")
[ "$(wc -l < "$work/models.txt")" -eq "$models" ] ||
  { cat "$work/models.txt" >&2; fail "lpinfo -m lists $(wc -l < "$work/models.txt") of $models models"; }
grep -q -x 'drv:///kestrin.drv/kj530.ppd Kestrin J530, rastertokestrin' "$work/models.txt" ||
  { head -3 "$work/models.txt" >&2; fail "KESTRIN-J530 is not listed"; }
lpadmin -p kestrin -E -v "file://$work/out.kx" -m drv:///kestrin.drv/kj530.ppd
grep -q '^\*KxModel: "KESTRIN-J530"' "$work/cups/ppd/kestrin.ppd" || fail "the queue's PPD is not the J530's"
job=$(lp -d kestrin -n 2 -o media=A4 -o Resolution=300x300dpi -o MediaType=Inkjet \
  -o print-color-mode=monochrome -o KxHalftone=Dither "$work/doc.pdf" | sed -n 's/.*kestrin-\([0-9]*\).*/\1/p')
[ -n "$job" ] || fail "lp gave no job id"
wait_job "$job" completed || fail "job $job did not complete"
"$bin/kxunprint" check "$work/out.kx" | tee "$work/check.txt"
grep -q 'raster job, 4 pages' "$work/check.txt" || fail "2 copies of 2 pages expected"
grep -q 'rc: ColorOrMono=Mono' "$work/cups/log/error_log" || fail "grey not selected"
grep -q 'rc: HalfTone=Dither' "$work/cups/log/error_log" || fail "halftone not passed"
grep -q 'rc: Media=Inkjet' "$work/cups/log/error_log" || fail "media not passed"
# The preview of the first sheet against the PDF rendered by Ghostscript at
# the preview's size (A4 raster at 300 dpi, the page less its margins).
"$bin/kxunprint" render --dpi 75 "$work/out.kx" "$work/preview" > /dev/null
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r75 -dFirstPage=1 -dLastPage=1 \
  -sOutputFile="$work/pdf.png" "$work/doc.pdf"
sim=$(python3 "$src/scripts/image_similarity.py" "$work/preview/page-0001.png" "$work/pdf.png" 0.8) ||
  fail "the preview does not follow the PDF (correlation $sim)"
echo "preview likeness $sim"

# What a person sees over IPP. Each job on a queue of its own (a file
# device each), a one-page document at 150 dpi unless said otherwise.
make_pdf "$work/page.pdf" 1
queue() {  # NAME [LPADMIN OPTION...]
  local name=$1; shift
  lpadmin -p "$name" -E -v "file://$work/$name.kx" -m drv:///kestrin.drv/kj530.ppd "$@"
}
submit() {  # QUEUE OPTION...: the job id
  local q=$1 args=() o; shift
  for o in "$@"; do args+=(-o "$o"); done
  lp -d "$q" "${args[@]}" "$work/page.pdf" | sed -n "s/.*$q-\([0-9]*\).*/\1/p"
}
# Grey as the job's PPD option and as the queue's default: black ink only,
# though the scheduler sends print-color-mode=color beside it.
queue gray-option
queue gray-default -o ColorModel-default=Gray
queue quality
queue a3
for q in gray-option gray-default quality a3; do
  case $q in
    gray-option) id=$(submit $q ColorModel=Gray Resolution=150x150dpi) ;;
    gray-default) id=$(submit $q Resolution=150x150dpi) ;;
    quality) id=$(submit $q print-quality=5) ;;
    a3) id=$(submit $q media=A3 Resolution=150x150dpi) ;;
  esac
  [ -n "$id" ] || fail "$q: lp gave no job id"
  printf -v "job_${q//-/_}" %s "$id"
done
for q in gray-option gray-default quality a3; do
  v="job_${q//-/_}"
  wait_job_on "$q" "${!v}" completed || fail "$q: job ${!v} did not complete"
done
for q in gray-option gray-default; do
  black_only "$work/$q.kx" || fail "$q: grey printed with colour inks"
done
grep -q "\[Job $job_quality\] rc: RResolution=1200x1200dpi" "$work/cups/log/error_log" ||
  fail "print-quality=5 did not select the 1200-dpi mode"
"$bin/kxunprint" check "$work/quality.kx" > /dev/null || fail "quality: stream check failed"
# The job's state message names the paper printed instead.
# (Asked again for a while: on a loaded machine the scheduler has been
# seen to answer for the completed job before it had taken its message.)
a3_named=no
for ((i = 0; i < 50; i++)); do
  lpstat -W completed -l -o a3 > "$work/a3.status"
  if grep -q 'Status: The paper size A3 is not offered by this printer: printed on US Letter instead' "$work/a3.status"; then
    a3_named=yes
    break
  fi
  sleep 0.2
done
[ "$a3_named" = yes ] ||
  { cat "$work/a3.status" >&2; fail "A3: the job's state message does not name the paper printed"; }
# Over IPP itself (ipptool on the scheduler's socket): the print qualities
# offered, and a request for A4 and for A6 with margins of 0 prints on the
# borderless paper (the scheduler matches it only to a size whose margins
# are exactly 0).
uri="ipp://$(printf %s "$CUPS_SERVER" | sed 's#/#%2F#g')/printers/quality"
cat > "$work/attrs.test" <<'TEST'
{
  OPERATION Get-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR keyword requested-attributes print-quality-supported
  STATUS successful-ok
  EXPECT print-quality-supported OF-TYPE enum WITH-VALUE 3 WITH-VALUE 4 WITH-VALUE 5
}
TEST
cat > "$work/borderless.test" <<'TEST'
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name kxtest
  ATTR mimeMediaType document-format application/pdf
  GROUP job-attributes-tag
  ATTR collection media-col {
    MEMBER collection media-size {
      MEMBER integer x-dimension $width
      MEMBER integer y-dimension $length
    }
    MEMBER integer media-bottom-margin 0
    MEMBER integer media-left-margin 0
    MEMBER integer media-right-margin 0
    MEMBER integer media-top-margin 0
  }
  ATTR name Resolution 150x150dpi
  FILE $filename
  STATUS successful-ok
  EXPECT job-id OF-TYPE integer
  DISPLAY job-id
}
TEST
ipptool -t "$uri" "$work/attrs.test" > "$work/attrs.out" 2>&1 ||
  { cat "$work/attrs.out" >&2; fail "print-quality-supported is not draft, normal and high"; }
for paper in "21000 29700 KxA4_B" "10500 14800 KxA6_B"; do
  read -r width length keyword <<< "$paper"
  out=$(ipptool -tv -d width="$width" -d length="$length" -f "$work/page.pdf" "$uri" \
    "$work/borderless.test" 2>&1) || { echo "$out" >&2; fail "$keyword: Print-Job failed"; }
  id=$(echo "$out" | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
  [ -n "$id" ] || { echo "$out" >&2; fail "$keyword: no job id"; }
  wait_job_on quality "$id" completed || fail "$keyword: job $id did not complete"
  grep -q "\[Job $id\] rc: PaperType=$keyword$" "$work/cups/log/error_log" ||
    { grep "\[Job $id\] rc: PaperType" "$work/cups/log/error_log" >&2;
      fail "a borderless request for ${width}x${length} did not print on $keyword"; }
done
stop_scheduler
echo PASS
