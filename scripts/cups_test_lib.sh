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
