#!/usr/bin/env bash
# Figures of the Printer Application (kestrin-printer-app) against kxfilter:
#   - the extra cost per A4 600-dpi page: the application's job time for a
#     PWG raster page (srgb_8, the A4 paper's raster size) from its log
#     ("Starting print job" to "Completed") against kxfilter's wall time on
#     the same raster as a PPM page; the two streams are compared;
#   - submit to completed, seen by a client, for that page and for a
#     two-page PDF (Ghostscript at 600 dpi inside the job);
#   - the server's resident memory idle, its peak over the jobs (every job
#     prints inside the server's process) and after them.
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
read -r rw rh < <(awk -F'\t' '/^A4:/ { print $2, $3 }' samples/paperinf)
# The page as PWG raster at the A4 paper's raster size, and the same
# pixels as a PPM page for kxfilter (read back from the PWG raster).
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -dcupsColorSpace=19 -dcupsBitsPerColor=8 \
  -r600 -g${rw}x${rh} -dFIXEDMEDIA -sOutputFile="$work/a4.pwg" "$work/page.ps"
python3 - "$work/a4.pwg" "$work/a4.ppm" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
width, height, bytes_per_line = (struct.unpack_from(">I", data, 4 + o)[0] for o in (372, 376, 392))
pos = 4 + 1796
with open(sys.argv[2], "wb") as out:
    out.write(b"P6\n%d %d\n255\n" % (width, height))
    y = 0
    while y < height:
        repeat = data[pos] + 1
        pos += 1
        line = bytearray()
        while len(line) < bytes_per_line:
            code = data[pos]
            pos += 1
            if code < 128:  # one pixel, code + 1 times
                line += data[pos:pos + 3] * (code + 1)
                pos += 3
            else:  # 257 - code pixels as they are
                n = 257 - code
                line += data[pos:pos + 3 * n]
                pos += 3 * n
        out.write(bytes(line) * repeat)
        y += repeat
PY
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/two.pdf" "$work/page.ps" "$work/page.ps"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s.%N; }

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/dev" "$work/spool"
# At log level debug: the jobs' settings ("rc settings") are logged.
"$bin/kestrin-printer-app" server -o server-port="$port" -o spool-directory="$work/spool" \
  -o log-file="$work/log" -o log-level=debug -o log-max-size=0 &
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
  id=$(ipptool -tv -f "$1" -d filetype="$2" -d jobname="$3" "$uri" \
       papp/tests/print-named.test | sed -n 's/.*job-id (integer) = \([0-9]*\).*/\1/p' | head -1)
  while :; do
    state=$(ipptool -tv -d job_id="$id" "$uri" papp/tests/job-attributes.test |
            sed -n 's/^ *job-state (enum) = //p')
    case $state in completed) break ;; aborted|canceled) echo "job $id $state" >&2; exit 1 ;; esac
    sleep 0.01
  done
  echo "$(now) - $t0" | bc -l
}
for ((i = 0; i < repeats; i++)); do
  submit_wait "$work/a4.pwg" image/pwg-raster "page$i" >> "$work/page.times"
done
for ((i = 0; i < repeats; i++)); do submit_wait "$work/two.pdf" application/pdf "pdf$i" >> "$work/pdf.times"; done
peak=$(awk '/VmHWM/ { print $2 }' /proc/$server/status)
after=$(awk '/VmRSS/ { print $2 }' /proc/$server/status)

# kxfilter with the settings the first page job logged (PAPPL writes their
# newlines as "\n"), on the same raster.
printf '%b' "$(grep -A1 '\[Job 1\] rc settings:$' "$work/log" | tail -1)" > "$work/rc"
grep -q '^PaperType=A4$' "$work/rc" || { echo "the page job logged no A4 settings" >&2; exit 1; }
for ((i = 0; i < repeats; i++)); do
  t0=$(now); "$bin/kxfilter" -pi samples/paperinf -rc "$work/rc" "$work/a4.ppm" > "$work/kx.out"; t1=$(now)
  echo "$t1 - $t0" | bc -l
done | median > "$work/kx.time"
if cmp -s "$work/kx.out" "$work/dev/page0.prn"; then same="the same bytes"; else same="OTHER BYTES"; fi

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
printf 'application job time, same raster as PWG:       %.3f s (extra %.3f s), %s\n' "$job" \
  "$(echo "$job - $kx" | bc -l)" "$same"
printf 'submit -> completed, one page (client):      %.3f s\n' "$(median < "$work/page.times")"
printf 'submit -> completed, two-page PDF (client):  %.3f s\n' "$(median < "$work/pdf.times")"
echo "server memory: idle ${idle} kB resident, peak ${peak} kB during the jobs, ${after} kB after"
