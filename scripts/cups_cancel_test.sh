#!/usr/bin/env bash
# Cancelling a running multi-page job: the scheduler sends SIGTERM to the
# filter; the stream written so far ends with a complete job (form feed,
# job end), no filter process remains and no temporary file is left.
. "$(dirname "$0")/cups_test_lib.sh"
make_pdf "$work/doc.pdf" 8
start_scheduler
lpadmin -p kestrin -E -v "file://$work/out.kx" -P "$ppd" 2>/dev/null
job=$(lp -d kestrin -n 3 -o media=A4 -o Resolution=600x600dpi "$work/doc.pdf" |
  sed -n 's/.*kestrin-\([0-9]*\).*/\1/p')
# Wait for the first printed sheet, then cancel.
for ((i = 0; i < 600; i++)); do
  grep -q "PAGE: 1 1" "$work/cups/log/error_log" 2>/dev/null && break
  sleep 0.2
done
grep -q "PAGE: 1 1" "$work/cups/log/error_log" || fail "the job never printed a sheet"
cancel "$job"
for ((i = 0; i < 300; i++)); do
  pgrep -f "$work/rastertokestrin.bin" >/dev/null || break
  sleep 0.2
done
pgrep -f "$work/rastertokestrin.bin" && fail "a filter process remains"
grep -q "\[Job $job\] Job completed" "$work/cups/log/error_log" && fail "the job completed before the cancel"
sleep 1
"$bin/kxunprint" check "$work/out.kx" || fail "the cancelled job's stream is not complete"
# The job's temporary directory holds none of the filter's files (its copy
# file, its replay file). Ghostscript, killed in the middle of the job,
# leaves its copy of the PDF (gs_*): that one is the scheduler's filter's.
left=$(find "$work/cups/spool/tmp" -type f ! -name '*.ppd' ! -name 'gs_*')
[ -z "$left" ] || { echo "$left" >&2; fail "temporary files remain"; }
stop_scheduler
echo PASS
