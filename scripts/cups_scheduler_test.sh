#!/usr/bin/env bash
# A real scheduler: a private cupsd, a queue from a generated PPD on a file
# device, a two-page PDF printed with lp and options; the job completes, the
# stream is valid and its preview looks like the PDF.
. "$(dirname "$0")/cups_test_lib.sh"
make_pdf "$work/doc.pdf" 2
start_scheduler
lpadmin -p kestrin -E -v "file://$work/out.kx" -P "$ppd"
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
