# Shared setup of the Printer Application tests (sourced). Exits 77
# (skipped) when ipptool is missing. Each test runs private servers on
# free loopback ports with their spool, state and sockets in a work
# directory removed on exit; every server is stopped by its process id.
set -euo pipefail
src=${KX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
bin=${KX_BINARY_DIR:-$src/build}
app="$bin/kestrin-printer-app"
tests="$src/papp/tests"
for tool in ipptool gs python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed" >&2; exit 77; }
done
[ -x "$app" ] || { echo "FAIL: $app is not built" >&2; exit 1; }
[ -x "$bin/kxunprint" ] || { echo "FAIL: $bin/kxunprint is not built" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kxpapp.XXXXXX")
chmod 0755 "$work"
# The client commands find the server's domain socket in $TMPDIR; the state
# goes to $XDG_DATA_HOME. Both stay inside the work directory.
export TMPDIR="$work" XDG_DATA_HOME="$work/data" KESTRIN_PAPERINF="$src/samples/paperinf"
# The server names its local socket after the program's name (as root,
# /run/NAME.sock): run it under a name of this test's own, so that test
# servers never take the socket of another test or of the machine's own
# service.
mkdir -p "$work/bin"
ln -s "$app" "$work/bin/kestrin-printer-app-test-$$"
app="$work/bin/kestrin-printer-app-test-$$"
server_pids=()
cleanup_hooks=()
cleanup() {
  local p h
  for h in "${cleanup_hooks[@]}"; do eval "$h" || true; done
  for p in "${server_pids[@]}"; do stop_pid "$p"; done
  rm -f "/run/kestrin-printer-app-test-$$.sock"  # left by a killed server
  if [ -n "${KX_KEEP_WORK:-}" ]; then echo "work directory kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; [ -f "$work/server.log" ] && tail -20 "$work/server.log" >&2; exit 1; }

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# start_server: a server on a free port ($port, or the one given), its pid
# in $server_pid; its whole log stays in one file (no rotation at 1 MB),
# since the tests read the jobs' lines from it. A free port can be taken by
# another process between free_port and the server's bind: a server that
# stops at start is tried again on another port (unless the port was
# given). Waits as long as a loaded machine needs (60 s); a normal start
# takes a fraction of a second.
start_server() {
  local fixed=${port:-} attempt deadline
  mkdir -p "$work/spool"
  for ((attempt = 0; attempt < 5; attempt++)); do
    port=${fixed:-$(free_port)}
    "$app" server -o server-port="$port" -o listen-hostname=localhost \
      -o spool-directory="$work/spool" -o log-file="$work/server.log" -o log-level=debug -o log-max-size=0 \
      >> "$work/server.out" 2>&1 &
    server_pid=$!
    server_pids+=("$server_pid")
    deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
      kill -0 "$server_pid" 2>/dev/null || break
      if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; then
        # Ours, not another process that took the port: still running.
        kill -0 "$server_pid" 2>/dev/null && return 0
        break
      fi
      sleep 0.1
    done
    kill -0 "$server_pid" 2>/dev/null && fail "the server did not start listening on port $port"
    [ -z "$fixed" ] || fail "the server stopped at start (port $port)"
    echo "the server stopped at start on port $port; another port" >&2
  done
  fail "the server stopped at start"
}

# stop_pid PID [SIGNAL]: the signal (TERM), then KILL after 10 s.
stop_pid() {
  local i
  kill "-${2:-TERM}" "$1" 2>/dev/null || return 0
  for ((i = 0; i < 100; i++)); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
# stop_server [SIGNAL]: stops the server (TERM). Jobs print inside the
# server's process: a server of the sanitizer build reports its leaks and
# faults as it ends, and a report fails the test (PAPPL's own are
# suppressed, tests/lsan.supp).
stop_server() {
  stop_pid "$server_pid" "${1:-TERM}"
  if grep -q 'ERROR: \(LeakSanitizer\|AddressSanitizer\)\|runtime error:' "$work/server.out" 2>/dev/null; then
    cat "$work/server.out" >&2
    fail "the server reported a fault as it ended"
  fi
}

printer_uri() { echo "ipp://localhost:$port/ipp/print/$1"; }

# add_printer NAME DRIVER [DEVICE-URI]: the device defaults to a directory
# $work/dev/NAME, where each job's stream becomes JOBNAME.prn.
add_printer() {
  local dev=${3:-}
  if [ -z "$dev" ]; then mkdir -p "$work/dev/$1"; dev="file://$work/dev/$1"; fi
  "$app" add -u "ipp://localhost:$port/ipp/system" -d "$1" -m "$2" -v "$dev" ||
    fail "cannot add printer $1 ($2)"
}

# print_ipp PRINTER FILE FORMAT JOBNAME [ipptool -d options...]: prints
# $job_id; the job's name names its stream file.
print_ipp() {
  local printer=$1 file=$2 format=$3 name=$4; shift 4
  local out
  out=$(ipptool -tv -f "$file" -d filetype="$format" -d jobname="$name" "$@" \
        "$(printer_uri "$printer")" "$tests/print-named.test") || { echo "$out" >&2; return 1; }
  job_id=$(echo "$out" | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
  [ -n "$job_id" ]
}

# job_attr PRINTER JOB NAME: the value of one job attribute.
job_attr() {
  ipptool -tv -d job_id="$2" "$(printer_uri "$1")" "$tests/job-attributes.test" |
    sed -n "s/^ *$3 ([^)]*) = //p" | head -1
}

# job_message PRINTER JOB: the job-state-message of an ended job. PAPPL
# makes a job aborted before the application's event callback gives it its
# message; for that moment the message is PAPPL's generic one, and a poll
# that lands in it is asked again (5 s at most).
job_message() {
  local text i
  for ((i = 0; i < 50; i++)); do
    text=$(job_attr "$1" "$2" job-state-message) || text=
    [ "$text" = "Job aborted." ] || break
    sleep 0.1
  done
  echo "$text"
}

# job_rc JOB: the settings the job logged ("rc settings"), one line with
# "\n" after each (PAPPL's form of a newline). Job ids count per printer:
# of several jobs with the id, the last one's.
job_rc() { grep -A1 "\[Job $1\] rc settings:\$" "$work/server.log" | tail -1; }

# wait_job PRINTER JOB: waits until the job has ended (300 s at most, for
# a loaded machine); prints its state.
wait_job() {
  local state deadline=$((SECONDS + 300))
  while ((SECONDS < deadline)); do
    kill -0 "$server_pid" 2>/dev/null || { echo "server-stopped"; return 0; }
    state=$(job_attr "$1" "$2" job-state)
    case "$state" in
      completed|aborted|canceled) echo "$state"; return 0 ;;
    esac
    sleep 0.1
  done
  echo "$state"
}

# wait_saved TEXT: waits until the server's state file holds the line TEXT
# (saved within a second of a change; 30 s allowed for a loaded machine).
wait_saved() {
  local i
  for ((i = 0; i < 300; i++)); do
    grep -qF "$1" "$XDG_DATA_HOME/kestrin-printer-app.state" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# expect_clean FILE PAGES: the stream decodes clean with PAGES pages.
expect_clean() {
  [ -s "$1" ] || fail "no stream in $1"
  "$bin/kxunprint" check "$1" > "$work/check.txt" 2>&1 || { cat "$work/check.txt" >&2; fail "$1 is not clean"; }
  grep -q "raster job, $2 page" "$work/check.txt" || { cat "$work/check.txt" >&2; fail "$1: $2 pages expected"; }
}

# Test documents.
make_ps() {  # OUT PAGES
  local i
  {
    echo '%!PS'
    echo '<</PageSize [612 792]>> setpagedevice'
    for ((i = 1; i <= $2; i++)); do
      echo '/Helvetica findfont 36 scalefont setfont'
      echo "0.9 0.1 0.1 setrgbcolor 60 60 200 300 rectfill"
      echo "0.1 0.6 0.1 setrgbcolor 300 400 200 200 rectfill"
      echo "0 0 0 setrgbcolor 72 700 moveto (Kestrin page $i) show"
      echo showpage
    done
  } > "$1"
}
make_pdf() {  # OUT PAGES
  make_ps "$work/doc.ps" "$2"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$1" "$work/doc.ps"
}
# make_pwg OUT TYPE: one Letter page at 300 dpi in black_1, sgray_8 or srgb_8.
make_pwg() {
  local cs bits
  case "$2" in
    black_1) cs=3 bits=1 ;;
    sgray_8) cs=18 bits=8 ;;
    srgb_8) cs=19 bits=8 ;;
  esac
  make_ps "$work/page.ps" 1
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=$cs -dcupsBitsPerColor=$bits \
    -r300 -sOutputFile="$1" "$work/page.ps" 2> /dev/null
}
make_jpeg() {  # OUT
  make_ps "$work/page.ps" 1
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -r50 -sOutputFile="$1" "$work/page.ps"
}
