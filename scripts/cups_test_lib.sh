# Shared setup of the CUPS driver tests (sourced). Exits 77 (skipped) when
# the CUPS tools are not installed; otherwise makes a private work
# directory, removed on exit, with the PPDs compiled from cups/kestrin.drv
# and a server directory (ServerBin) that links the system's filters,
# backends and daemons and holds rastertokestrin.
set -euo pipefail
src=${KX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
bin=${KX_BINARY_DIR:-$src/build}
for tool in cupsd cupsfilter cupstestppd ppdc lp lpadmin lpstat cancel ipptool gs ps2pdf cups-config; do
  if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ]; then
    echo "SKIP: $tool is not installed" >&2
    exit 77
  fi
done
export PATH="$PATH:/usr/sbin"
for built in rastertokestrin kxunprint ppdgen; do
  [ -x "$bin/$built" ] || { echo "FAIL: $bin/$built is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kxcups.XXXXXX")
chmod 0755 "$work"
cleanup_hooks=()
cleanup() {
  local h
  for h in "${cleanup_hooks[@]}"; do eval "$h" || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs FUNC once for every ARG, two at a time (KX_CUPS_JOBS), each in a
# subshell whose fail ends only that run; fails once all are done when any
# of them failed.
parallel_each() {  # FUNC ARG...
  local f=$1 a failed="$work/failed.$1"; shift
  : > "$failed"
  for a in "$@"; do
    { ( "$f" "$a" ) || echo "$f $a" >> "$failed"; } &
    while (($(jobs -rp | wc -l) >= ${KX_CUPS_JOBS:-2})); do wait -n || true; done
  done
  wait
  [ ! -s "$failed" ] || { cat "$failed" >&2; fail "$(wc -l < "$failed") of $# runs of $f failed"; }
}

# PPDs of every model.
mkdir -p "$work/ppd"
ppdc -d "$work/ppd" "$src/cups/kestrin.drv"
ppd="$work/ppd/kj530.ppd"

# ServerBin: the system's programs linked, ours copied (root-owned, 0755).
serverbin=$(cups-config --serverbin)
sb="$work/serverbin"
for d in filter backend daemon cgi-bin monitor notifier driver; do
  mkdir -p "$sb/$d"
  if [ -d "$serverbin/$d" ]; then
    for f in "$serverbin/$d"/*; do [ -e "$f" ] && ln -s "$f" "$sb/$d/"; done
  fi
done
# cupsfilter hands its filters a fixed environment: a wrapper sets the paper
# file, read from $work/paperinf.path, and becomes the filter with exec.
rm -f "$sb/filter/rastertokestrin"
install -m 0755 "$bin/rastertokestrin" "$work/rastertokestrin.bin"
echo "$src/samples/paperinf" > "$work/paperinf.path"
printf '#!/bin/sh\nKESTRIN_PAPERINF=$(cat %s/paperinf.path) exec %s/rastertokestrin.bin "$@"\n' \
  "$work" "$work" > "$sb/filter/rastertokestrin"
chmod 0755 "$sb/filter/rastertokestrin"

# A cups-files.conf for cupsfilter: our ServerBin, the system's data.
cat > "$work/cups-files.conf" <<CONF
ServerBin $sb
DataDir $(cups-config --datadir)
CONF

# A two-page test document: colour shapes and text on each page.
make_pdf() {  # OUT [PAGES]
  local out=$1 pages=${2:-2} i
  {
    echo '%!PS'
    for ((i = 1; i <= pages; i++)); do
      echo '/Helvetica findfont 36 scalefont setfont'
      echo "0.9 0.1 0.1 setrgbcolor 60 60 200 300 rectfill"
      echo "0.1 0.6 0.1 setrgbcolor 300 400 200 200 rectfill"
      echo "0 0 0 setrgbcolor 72 700 moveto (Kestrin page $i) show"
      echo "0.1 0.2 0.9 setrgbcolor 8 setlinewidth 60 500 moveto 500 650 lineto stroke"
      echo showpage
    done
  } > "$work/doc.ps"
  ps2pdf "$work/doc.ps" "$out"
}

# True when the decoded stream STREAM prints with black ink only: every
# pass of it carries dots of black and none of cyan, magenta or yellow.
black_only() {  # STREAM
  "$bin/kxunprint" list "$1" > "$1.list" || return 1
  grep -q ' pass [0-9]*: .*K [1-9]' "$1.list" || return 1
  ! grep ' pass [0-9]*: ' "$1.list" | grep -v -q 'C 0 M 0 Y 0 K '
}

# A blank document of PAGES pages: the cheapest thing Ghostscript renders.
make_blank_pdf() {  # OUT PAGES
  local i
  { echo '%!PS'; for ((i = 0; i < $2; i++)); do echo showpage; done; } > "$work/blank.ps"
  ps2pdf "$work/blank.ps" "$1"
}

# A private scheduler in the foreground from its own ServerRoot, on a
# domain socket in the work directory; never the system's CUPS.
start_scheduler() {
  local root="$work/cups"
  mkdir -p "$root"/{spool/tmp,cache,state,log,ppd}
  chmod 0755 "$root" "$root/spool" "$root/spool/tmp"
  cat > "$root/cupsd.conf" <<CONF
Listen $root/cupsd.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel debug
MaxLogSize 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  # DataDir: the system's data linked, and a drv directory that holds the
  # system's driver files and ours, as an install puts them: cups-driverd
  # then lists the Kestrin models (lpinfo -m) and builds their PPDs
  # (lpadmin -m drv:///kestrin.drv/...).
  local datadir sysdata f
  datadir="$work/data"
  sysdata=$(cups-config --datadir)
  mkdir -p "$datadir/drv"
  for f in "$sysdata"/*; do [ "$(basename "$f")" = drv ] || ln -s "$f" "$datadir/"; done
  # The tree's files first: where our package is installed, its copies of
  # them in the system's drv directory are passed over, so the tree's win.
  for f in "$src/cups/kestrin.drv" "$src/cups/kestrin-generated.defs" "$sysdata"/drv/*; do
    [ -e "$f" ] && [ ! -e "$datadir/drv/$(basename "$f")" ] && ln -s "$f" "$datadir/drv/"
  done
  cat > "$root/cups-files.conf" <<CONF
ServerRoot $root
ServerBin $sb
DataDir $datadir
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
Printcap $root/printcap
FileDevice Yes
Sandboxing Relaxed
CONF
  cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" &
  cupsd_pid=$!
  cleanup_hooks+=("stop_scheduler")
  export CUPS_SERVER="$root/cupsd.sock"
  local i
  for ((i = 0; i < 100; i++)); do
    [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  cat "$root/log/error_log" >&2 || true
  fail "the private scheduler did not start"
}
stop_scheduler() {
  [ -n "${cupsd_pid:-}" ] || return 0
  kill -TERM "$cupsd_pid" 2>/dev/null || true
  wait "$cupsd_pid" 2>/dev/null || true
  cupsd_pid=
  # A test that failed may leave a job's filter running: end every process
  # started from this test's directory, by its id.
  local pid
  for pid in $(pgrep -f "$work/" || true); do kill -KILL "$pid" 2>/dev/null || true; done
}
# The job's state as the scheduler reports it over IPP: completed, or
# stopped when the queue stopped on a failed filter, else pending. The
# queue is "kestrin" unless wait_queue names another.
job_state() {  # JOB-ID
  local q=${wait_queue:-kestrin}
  if lpstat -W completed -o "$q" 2>/dev/null | grep -q "^$q-$1 "; then echo completed
  elif lpstat -p "$q" 2>/dev/null | grep -q disabled; then echo stopped
  else echo pending; fi
}
wait_job() {  # JOB-ID STATE... : waits (at most 300 s) until the job is in one of the states
  local id=$1 s i; shift
  for ((i = 0; i < 1500; i++)); do
    s=$(job_state "$id")
    for want in "$@"; do [ "$s" = "$want" ] && return 0; done
    case $s in aborted|canceled|stopped) [ "$*" != "${*/$s/}" ] || break ;; esac
    sleep 0.2
  done
  echo "job $id is '$s', expected $*" >&2
  tail -50 "$work/cups/log/error_log" >&2 || true
  return 1
}
wait_job_on() {  # QUEUE JOB-ID STATE...
  local wait_queue=$1; shift
  wait_job "$@"
}
