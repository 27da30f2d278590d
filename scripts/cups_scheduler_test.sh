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
stop_scheduler
echo PASS
