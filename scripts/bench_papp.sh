#!/usr/bin/env bash
# Figures of the Printer Application (kestrin-printer-app) against kxfilter:
#   - the extra cost per A4 600-dpi page: the application's job time for a
#     PWG raster page (srgb_8, the full sheet) from its log ("Starting print
#     job" to "Completed") against kxfilter's wall time on the same drawing
#     rendered at the paper's raster size;
#   - submit to completed, seen by a client, for that page and for a
#     two-page PDF (Ghostscript at 600 dpi inside the job);
#   - the server's resident memory idle and its peak after the jobs, and
#     the filter core's peak (the forked child) during a page.
# Uses the build in build/ (any build type; say which when quoting).
# Usage: scripts/bench_papp.sh [REPEATS]   (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-3}
bin=${KX_BINARY_DIR:-build}
src=$PWD
work=$(mktemp -d)
export TMPDIR=$work XDG_DATA_HOME=$work/data KESTRIN_PAPERINF=$src/samples/paperinf
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# The drawing: colour fills and a smooth shaded band over the page.
cat > "$work/page.ps" <<'PS'
%!PS
<</PageSize [595 842]>> setpagedevice
0 1 99 { /i exch def i 100 div 0.5 1 i 100 div sub setrgbcolor 0 i 8.42 mul 595 8.5 rectfill } for
0.1 0.2 0.9 setrgbcolor 100 100 300 400 rectfill
/Helvetica findfont 40 scalefont setfont 0 setgray 72 760 moveto (Kestrin A4 page) show
showpage
PS
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
  -r600 -sOutputFile="$work/a4.pwg" "$work/page.ps"
read -r rw rh < <(awk -F'\t' '/^A4:/ { print $2, $3 }' samples/paperinf)
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r600 -g${rw}x${rh} -dFIXEDMEDIA -dPDFFitPage \
  -sOutputFile="$work/a4.ppm" "$work/page.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/two.pdf" "$work/page.ps" "$work/page.ps"
sed -e 's/^PaperType=.*/PaperType=A4/' -e 's/^RResolution=.*/RResolution=600x600dpi/' \
  -e 's/^Copies=.*/Copies=1/' samples/kestrin.rc > "$work/rc"
grep -q '^PaperType=A4' "$work/rc" || { echo "samples/kestrin.rc has no PaperType line" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

for ((i = 0; i < repeats; i++)); do
  t0=$(now); "$bin/kxfilter" -pi samples/paperinf -rc "$work/rc" "$work/a4.ppm" > "$work/kx.out"; t1=$(now)
  echo "$t1 - $t0" | bc -l
done | median > "$work/kx.time"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/dev" "$work/spool"
"$bin/kestrin-printer-app" server -o server-port="$port" -o spool-directory="$work/spool" \
  -o log-file="$work/log" -o log-level=info &
server=$!
for ((i = 0; i < 100; i++)); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done
"$bin/kestrin-printer-app" add -u "ipp://localhost:$port/ipp/system" -d kx -m kestrin-j110 \
  -v "file://$work/dev" -o media-default=iso_a4_210x297mm
sleep 1
idle=$(awk '/VmRSS/ { print $2 }' /proc/$server/status)
uri="ipp://localhost:$port/ipp/print/kx"

# submit_wait FILE FORMAT NAME: seconds from submit to completed.
submit_wait() {
  local t0 id state
  t0=$(now)
  id=$(ipptool -tv -f "$1" -d filetype="$2" -d jobname="$3" -d media=iso_a4_210x297mm "$uri" \
       papp/tests/print-named.test | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
  while :; do
    state=$(ipptool -tv -d job_id="$id" "$uri" papp/tests/job-attributes.test |
            sed -n 's/^ *job-state (enum) = //p')
    case $state in completed) break ;; aborted|canceled) echo "job $id $state" >&2; exit 1 ;; esac
    sleep 0.01
  done
  echo "$(now) - $t0" | bc -l
}
core_peak=0
for ((i = 0; i < repeats; i++)); do
  submit_wait "$work/a4.pwg" image/pwg-raster "page$i" >> "$work/page.times" &
  w=$!
  # The core's peak: sampled from the forked child while the job runs.
  while kill -0 $w 2>/dev/null; do
    for c in $(pgrep -P "$server" || true); do
      p=$(awk '/VmHWM/ { print $2 }' /proc/$c/status 2>/dev/null || echo 0)
      [ "${p:-0}" -gt "$core_peak" ] && core_peak=$p
    done
    sleep 0.02
  done
  wait $w
done
for ((i = 0; i < repeats; i++)); do submit_wait "$work/two.pdf" application/pdf "pdf$i" >> "$work/pdf.times"; done
peak=$(awk '/VmHWM/ { print $2 }' /proc/$server/status)
# The application's own job time for each page job, from its log.
python3 - "$work/log" > "$work/job.times" <<'PY'
import re, sys, datetime
start = {}
for line in open(sys.argv[1]):
    m = re.search(r'\[(\S+)Z\] \[Job (\d+)\] (Starting print job|Completed)', line)
    if not m:
        continue
    t = datetime.datetime.fromisoformat(m.group(1)).timestamp()
    if m.group(3).startswith('Starting'):
        start[m.group(2)] = t
    elif m.group(2) in start:
        print(t - start[m.group(2)])
PY
head -n "$repeats" "$work/job.times" | median > "$work/job.time"
kx=$(cat "$work/kx.time"); job=$(cat "$work/job.time")
printf 'kxfilter, A4 600 dpi page (%sx%s):          %.3f s\n' "$rw" "$rh" "$kx"
printf 'application job time, same page as PWG raster: %.3f s (extra %.3f s)\n' "$job" "$(echo "$job - $kx" | bc -l)"
printf 'submit -> completed, one page (client):      %.3f s\n' "$(median < "$work/page.times")"
printf 'submit -> completed, two-page PDF (client):  %.3f s\n' "$(median < "$work/pdf.times")"
echo "server memory: idle ${idle} kB resident, peak ${peak} kB; filter core peak ${core_peak} kB"
