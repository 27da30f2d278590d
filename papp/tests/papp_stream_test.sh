#!/usr/bin/env bash
# The jobs are printed inside the server's process, one filter job in each
# job's thread. Two printers print two different jobs at the same time,
# and each stream is byte for byte what kxfilter writes for the settings
# the job logged and its page placed on the paper's raster. A job
# cancelled (IPP Cancel-Job) while its page prints ends its sheet with the
# form feed and the job with the job end.
#
# The printers are socket:// devices of hold_device.py, which stop reading
# part of the way through a stream: a job then waits in its device write,
# so "at the same time" and "while its page prints" are states the test
# makes, not moments it waits for.
. "$(dirname "$0")/papp_test_lib.sh"
[ -x "$bin/kxfilter" ] || fail "$bin/kxfilter is not built"

# Each device stops after the job start and a good part of the first page.
hold=$((1 << 20))
devices="$work/devices"
python3 "$tests/hold_device.py" "$devices" a:$hold b:$hold c:$hold &
server_pids+=("$!")  # ended with the test, by its process id
start_server
for ((i = 0; i < 600; i++)); do [ -e "$devices/ready" ] && break; sleep 0.1; done
[ -e "$devices/ready" ] || fail "the test devices did not start"
socket_uri() { echo "socket://127.0.0.1:$(cat "$devices/$1.port")"; }

# wait_for FILE WHAT: until FILE exists (300 s at most, for a loaded machine).
wait_for() {
  local i
  for ((i = 0; i < 3000; i++)); do [ -e "$1" ] && return 0; sleep 0.1; done
  fail "$2"
}

# The jobs: printer, driver, page size at 600 dpi, media, print-quality,
# halftoning, brightness. a's page is smaller than the A4 raster (padded
# with white), b's is the whole Letter sheet (cropped; the height differs
# from the raster's by an odd number); b's brightness turns colour
# adjustment on by itself.
jobs=(
  "a kestrin-j110 4700 6800 iso_a4_210x297mm 4 diffusion 0"
  "b kestrin-e300 5100 6600 na_letter_8.5x11in 5 dither 20"
  "c kestrin-j120 4700 6800 iso_a4_210x297mm 4 diffusion 0"
)
declare -A width height model seed
n=0
for j in "${jobs[@]}"; do
  read -r name driver w h media quality halftone brightness <<< "$j"
  add_printer "$name" "$driver" "$(socket_uri "$name")"
  n=$((n + 1))
  width[$name]=$w height[$name]=$h seed[$name]=$n
  model[$name]=$(tr 'a-z' 'A-Z' <<< "KESTRIN-${driver#kestrin-}")
  python3 "$tests/grid_page.py" pwg "$work/$name.pwg" "$w" "$h" 600 "${seed[$name]}"
done

# submit NAME: the job of printer NAME in the background (PAPPL prints a
# PWG raster document while the request is read: ipptool returns when the
# job has ended); its process id in submit_pid[NAME].
declare -A submit_pid
submit() {
  local j
  for j in "${jobs[@]}"; do
    read -r name driver w h media quality halftone brightness <<< "$j"
    [ "$name" = "$1" ] || continue
    ipptool -t -f "$work/$name.pwg" -d filetype=image/pwg-raster -d jobname="$name" \
      -d media="$media" -d quality="$quality" -d halftone="$halftone" -d brightness="$brightness" \
      "$(printer_uri "$name")" "$tests/print-settings.test" > "$work/$name.ipptool" 2>&1 &
    submit_pid[$name]=$!
  done
}

# expected NAME: what kxfilter writes for the job's logged settings and its
# page, into $work/NAME.expected. The settings are the line after "rc
# settings:" that starts with the job's model (each printer is another
# model; PAPPL writes their newlines as "\n"); the pages are at 600 dpi, so
# the paper's raster is its size in the paper file.
rc_line() { grep -A1 '\] rc settings:$' "$work/server.log" | grep -F "[${model[$1]}]\n" | head -1; }
expected() {
  local rc rw rh
  rc=$(rc_line "$1")
  [ -n "$rc" ] || fail "$1: no rc settings in the log"
  printf '%b' "$rc" > "$work/$1.rc"
  read -r rw rh < <(awk -F'\t' -v p="$(sed -n 's/^PaperType=//p' "$work/$1.rc"):" \
                      'index($1, p) == 1 { print $2, $3 }' "$src/samples/paperinf")
  python3 "$tests/grid_page.py" ppm "${width[$1]}" "${height[$1]}" "$rw" "$rh" "${seed[$1]}" |
    "$bin/kxfilter" -pi "$src/samples/paperinf" -rc "$work/$1.rc" > "$work/$1.expected" 2> "$work/$1.kxfilter" ||
    { cat "$work/$1.kxfilter" >&2; fail "$1: kxfilter failed"; }
}

# Two printers at the same time: a and b each stop at $hold bytes; both
# get there only when both jobs print together, since each job then
# waits in its device write for its printer to read on.
submit a
submit b
wait_for "$devices/a.held" "a: the job did not reach its printer"
wait_for "$devices/b.held" "b: the job did not print while a's job printed"
touch "$devices/a.go" "$devices/b.go"
for name in a b; do
  wait "${submit_pid[$name]}" || { cat "$work/$name.ipptool" >&2; fail "$name: the job failed"; }
  wait_for "$devices/$name.done" "$name: the stream did not end"
done
rc_line b | grep -qF 'ColorEnhance=ON\n' ||
  fail "b: a brightness of 20 did not turn colour adjustment on"
# A job that fits in the socket buffers could have ended before the other
# began: each stream must be larger than what the buffers hold.
wmem=$(awk '{ print $3 }' /proc/sys/net/ipv4/tcp_wmem 2>/dev/null || echo $((4 << 20)))
for name in a b; do
  expected "$name"
  cmp "$work/$name.expected" "$devices/$name.prn" ||
    fail "$name: the stream differs from kxfilter's for the same settings and page"
  size=$(stat -c %s "$devices/$name.prn")
  ((size > hold + wmem + (1 << 20))) ||
    fail "$name: a stream of $size bytes does not show two jobs printing together"
  echo "$name: $(grep -c = "$work/$name.rc") settings, $size bytes, the same as kxfilter's"
done
echo "two printers printed two jobs at the same time"

# A cancel while the page prints: c's printer stops reading inside the
# page; the job is cancelled over IPP, then the printer reads on.
submit c
wait_for "$devices/c.held" "c: the job did not reach its printer"
id=$(ipptool -tv "$(printer_uri c)" get-jobs.test | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
[ -n "$id" ] || fail "c: no job listed"
"$app" cancel -u "$(printer_uri c)" -j "$id" || fail "c: Cancel-Job failed"
touch "$devices/c.go"
wait "${submit_pid[c]}" || true  # the request of a cancelled job may fail
wait_for "$devices/c.done" "c: the stream did not end"
[ "$(wait_job c "$id")" = canceled ] || fail "c: the job was not cancelled"
expected c
python3 - "$devices/c.prn" "$work/c.expected" <<'PY' || fail "c: the cancelled stream does not end as it should"
import sys
got, full = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
job_end = b"\x1b@" + bytes(4096)
if not got.endswith(b"\x0c" + job_end):
    sys.exit("c: the stream does not end with the form feed and the job end: %r" % got[-4100:-4096])
cut = got[:-len(job_end) - 1]
if not full.startswith(cut) or len(cut) >= len(full) - len(job_end) - 1:
    sys.exit("c: the stream is not the page cut short (%d of %d bytes)" % (len(cut), len(full)))
print("cancelled: %d of the page's %d bytes, then the form feed and the job end" % (len(cut), len(full)))
PY
"$bin/kxunprint" check "$devices/c.prn" > "$work/check.txt" 2>&1 ||
  { cat "$work/check.txt" >&2; fail "c: the cancelled stream is not clean"; }
echo "cancelled while its page printed: $(cat "$work/check.txt")"
stop_server
echo PASS
