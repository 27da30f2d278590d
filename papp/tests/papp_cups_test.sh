#!/usr/bin/env bash
# CUPS as a client of the Printer Application: a private cupsd (as in the
# scheduler test) with a driverless queue made by "lpadmin -m everywhere"
# pointing at a private application server; a two-page PDF printed with lp
# in colour and in grey; both complete and decode clean, the grey one in
# the core's monochrome mode.
. "$(dirname "$0")/../../scripts/cups_test_lib.sh"
app="$bin/kestrin-printer-app"
[ -x "$app" ] || fail "$app is not built"

# Under a name of its own: the server names its local socket after it (as
# root, /run/NAME.sock), so it never takes the machine's service's socket.
mkdir -p "$work/bin"
ln -s "$app" "$work/bin/kestrin-printer-app-test-$$"
app="$work/bin/kestrin-printer-app-test-$$"

make_pdf "$work/doc.pdf" 2
start_scheduler

# The application: its sockets, spool and state in the work directory.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/app/dev" "$work/app/spool"
TMPDIR="$work/app" XDG_DATA_HOME="$work/app/data" KESTRIN_PAPERINF="$src/samples/paperinf" \
  "$app" server -o server-port="$port" -o spool-directory="$work/app/spool" \
  -o log-file="$work/app/server.log" -o log-level=debug -o log-max-size=0 > "$work/app/server.out" 2>&1 &
app_pid=$!
cleanup_hooks+=("kill -TERM $app_pid 2>/dev/null; wait $app_pid 2>/dev/null; rm -f /run/kestrin-printer-app-test-$$.sock")
for ((i = 0; i < 100; i++)); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
TMPDIR="$work/app" "$app" add -u "ipp://localhost:$port/ipp/system" -d kx -m kestrin-j110 \
  -v "file://$work/app/dev" || fail "cannot add the application's printer"

lpadmin -p kestrin -E -v "ipp://localhost:$port/ipp/print/kx" -m everywhere ||
  fail "lpadmin -m everywhere failed"
# print_through_cups MODE: lp the PDF; true once the application has
# completed a job and its stream is in the device directory.
print_through_cups() {
  local mode=$1 opts=() job i
  [ "$mode" = grey ] && opts=(-o print-color-mode=monochrome)
  job=$(lp -d kestrin -t "$mode" "${opts[@]}" "$work/doc.pdf" | sed -n 's/.*kestrin-\([0-9]*\).*/\1/p')
  [ -n "$job" ] || fail "lp gave no job id"
  wait_job "$job" completed || fail "$mode: job $job did not complete"
  # The application's job ends before the stream is read.
  for ((i = 0; i < 600; i++)); do
    [ "$(grep -c '\] Completed, job-impressions' "$work/app/server.log")" -gt "$completed" ] && break
    sleep 0.1
  done
  [ -s "$work/app/dev/$mode.prn" ] && { completed=$((completed + 1)); return 0; }
  # What each side saw, for whoever reads the log.
  echo "$mode: CUPS completed job $job, but no stream reached the application's device" >&2
  ls -l "$work/app/dev" >&2
  lpstat -W completed -l -o kestrin >&2 || true
  tail -30 "$work/cups/log/error_log" >&2 || true
  tail -20 "$work/app/server.log" >&2
  return 1
}
completed=0
for mode in colour grey; do
  # Seen once in a loaded CI run (and not since): CUPS reported the job
  # completed while the application never received it. The job is sent a
  # second time then, loudly, so that run's output shows both sides.
  if ! print_through_cups "$mode"; then
    echo "WARNING: $mode: sending the job through CUPS again" >&2
    print_through_cups "$mode" || fail "$mode: no stream from the application"
  fi
  "$bin/kxunprint" check "$work/app/dev/$mode.prn" | tee "$work/check.txt"
  grep -q 'raster job, 2 pages' "$work/check.txt" || fail "$mode: 2 pages expected"
done
grep -A1 'rc settings' "$work/app/server.log" | grep -F 'ColorOrMono=Mono\n' > /dev/null ||
  fail "the grey job did not reach the core as Mono"
echo PASS
