#!/usr/bin/env bash
# Faults and bad input: raster documents cut short or with broken headers,
# a document format no filter reads, a device that cannot be written; the
# server goes on serving after each. Then the server is killed with SIGKILL
# and started again: its printers and their settings are back.
. "$(dirname "$0")/papp_test_lib.sh"

start_server
add_printer kj kestrin-j110
add_printer full kestrin-p100 file:///dev/full

make_pwg "$work/good.pwg" srgb_8
python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
data = open(f"{work}/good.pwg", "rb").read()
open(f"{work}/cut.pwg", "wb").write(data[:2000])            # inside the first page
bad = bytearray(data)
bad[4 + 384:4 + 388] = struct.pack(">I", 4)                  # cupsBitsPerColor 4
open(f"{work}/badbits.pwg", "wb").write(bytes(bad))
bad = bytearray(data)
bad[4 + 392:4 + 396] = struct.pack(">I", 1)                  # cupsBytesPerLine 1
open(f"{work}/badline.pwg", "wb").write(bytes(bad))
open(f"{work}/badsync.pwg", "wb").write(b"XXXX" + data[4:])  # not a raster stream at all
PY
make_ps "$work/doc.ps" 1

# A good job after each fault: the server still serves and prints.
good_job() {
  print_ipp kj "$work/good.pwg" image/pwg-raster "good-$1" || fail "after $1: the good job was refused"
  [ "$(wait_job kj "$job_id")" = completed ] || fail "after $1: the good job did not complete"
  expect_clean "$work/dev/kj/good-$1.prn" 1
}

# name, file, format, the job-state-message expected (a fixed string).
cases=(
  "cut|$work/cut.pwg|image/pwg-raster|The document ended inside page 1"
  "badbits|$work/badbits.pwg|image/pwg-raster|The raster document has a page header that cannot be printed"
  "badline|$work/badline.pwg|image/pwg-raster|The raster document's header cannot be read"
  "badsync|$work/badsync.pwg|image/pwg-raster|The raster document's header cannot be read"
  "excel|$work/doc.ps|application/vnd.ms-excel|The document cannot be read as application/vnd.ms-excel"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name file format message <<< "$c"
  # A raster stream cut short also ends the request early: ipptool sees
  # no response; the job is the last one started.
  if ! print_ipp kj "$file" "$format" "$name" > /dev/null 2>&1; then
    [ "$name" = cut ] || fail "$name: the request failed"
    job_id=$(sed -n 's/.*\[Job \([0-9]*\)\] Starting print job.*/\1/p' "$work/server.log" | tail -1)
  fi
  {
    state=$(wait_job kj "$job_id")
    text=$(job_message kj "$job_id")
    [ "$state" = aborted ] || fail "$name: job ended $state"
    case "$text" in "$message"*) ;; *) fail "$name: message '$text', expected '$message'" ;; esac
    [ ! -s "$work/dev/kj/$name.prn" ] || [ "$name" = cut ] || fail "$name: bytes reached the device"
    echo "$name: aborted: $text"
  }
  good_job "$name"
done

# A job cancelled while it prints: its sheet ends with the form feed and
# the job with the job end, so the stream is whole and clean.
make_pdf "$work/long.pdf" 6
print_ipp kj "$work/long.pdf" application/pdf long -d print-quality=5 || fail "long: refused"
for ((i = 0; i < 300; i++)); do
  grep -q "\[Job $job_id\] Sheet printed" "$work/server.log" && break
  sleep 0.05
done
"$app" cancel -u "$(printer_uri kj)" -j "$job_id" || fail "cancel failed"
[ "$(wait_job kj "$job_id")" = canceled ] || fail "long: the job was not cancelled"
"$bin/kxunprint" check "$work/dev/kj/long.prn" > "$work/check.txt" 2>&1 ||
  { cat "$work/check.txt" >&2; fail "the cancelled job's stream is not clean"; }
echo "cancelled while printing: $(cat "$work/check.txt")"
good_job cancel

# A device that cannot be written (every write fails with ENOSPC): the job
# is aborted with the cause, nothing counts as printed, the printer stops.
print_ipp full "$work/good.pwg" image/pwg-raster full || fail "full: refused"
[ "$(wait_job full "$job_id")" = aborted ] || fail "full: the job was not aborted"
text=$(job_message full "$job_id")
[ "$text" = "Unable to write to the printer: No space left on device" ] || fail "full: message '$text'"
[ "$(job_attr full "$job_id" job-impressions-completed)" = 0 ] || fail "full: sheets reported printed"
attrs=$(ipptool -tv "$(printer_uri full)" get-printer-attributes.test)
echo "$attrs" | grep -q 'printer-state (enum) = stopped' || fail "full: the printer did not stop"
echo "$attrs" | grep -q 'printer-state-reasons (1setOf keyword) = other,paused' ||
  fail "full: reasons $(echo "$attrs" | grep printer-state-reasons)"
echo "full device: job aborted ($text), printer stopped"
good_job full

# Settings survive SIGKILL: defaults set over IPP, the server killed as
# soon as its state file holds them (no job in between: the change alone
# is saved, within a second) and started again on the same state; the
# printers, their defaults and the next job's settings (colour mode,
# halftoning) are as before.
ipptool -t "$(printer_uri kj)" "$tests/set-defaults.test" > /dev/null || fail "cannot set defaults"
wait_saved 'kestrin-halftone-default dither' || fail "the changed defaults were not saved"
stop_server KILL
start_server
printers=$("$app" printers -u "ipp://localhost:$port/ipp/system" | sort | tr '\n' ' ')
[ "$printers" = "full kj " ] || fail "printers after restart: $printers"
attrs=$(ipptool -tv "$(printer_uri kj)" get-printer-attributes.test)
echo "$attrs" | grep -q 'print-color-mode-default (keyword) = monochrome' || fail "colour default lost"
print_ipp kj "$work/good.pwg" image/pwg-raster after-restart || fail "after restart: refused"
[ "$(wait_job kj "$job_id")" = completed ] || fail "after restart: the job did not complete"
expect_clean "$work/dev/kj/after-restart.prn" 1
rc=$(job_rc "$job_id")
grep -qF 'ColorOrMono=Mono\n' <<< "$rc" || fail "after restart: the grey default did not reach the job"
grep -qF 'HalfTone=Dither\n' <<< "$rc" || fail "after restart: the halftone default did not reach the job"
echo "after SIGKILL and restart: printers and their defaults are back"
stop_server
echo PASS
