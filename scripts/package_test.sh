#!/usr/bin/env bash
# The Debian package, tested as a user gets it: built from the tree by
# scripts/package.sh, checked by lintian (an error fails), installed on this
# machine with apt-get, then run from the INSTALLED files only:
#   - every program answers --version with the package's version, and every
#     manual page formats without a warning;
#   - a private cupsd using the system's filter and driver directories lists
#     every model (lpinfo -m) and prints a two-page PDF to a file device,
#     and the installed kxunprint finds the stream clean;
#   - the tree's CUPS scheduler and cancel tests pass while the package is
#     installed;
#   - when the package holds kestrin-printer-app: started on a free local
#     port with a temporary state directory, it takes a printer by
#     Create-Printer and answers get-printer-attributes;
# then apt-get purge, after which no file of the package may be left.
# Needs root (it installs and removes the package; run by scripts/test.sh
# with -DKX_PACKAGE_TESTS=ON). Exit 77 (skipped) when not root or without
# the tools.
set -euo pipefail
src=${KX_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
bin=${KX_BINARY_DIR:-$src/build}
export PATH="$PATH:/usr/sbin:/sbin"
skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || skip "the package test installs a package: run it as root"
for tool in apt-get dpkg dpkg-deb lintian man cupsd lpinfo lpadmin lp lpstat ipptool ps2pdf cups-config; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
package=kestrin-printer-driver

work=$(mktemp -d "${TMPDIR:-/tmp}/kxpackage.XXXXXX")
chmod 0755 "$work"
pids=()
installed=no
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  # A failed run still leaves the machine without the package.
  if [ "$installed" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  rm -f "/run/kestrin-printer-app-test-$$.sock"  # the Printer Application step's socket, as root
}
trap cleanup EXIT

# Build and lint.
deb=$("$src/scripts/package.sh" "$bin/debian-package" 2>"$work/package.log" | tail -1) ||
  { tail -30 "$work/package.log" >&2; fail "scripts/package.sh failed"; }
[ -f "$deb" ] || fail "scripts/package.sh did not name a package: '$deb'"
echo "package: $deb"
lintian_status=0
lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors"
version=$(dpkg-deb -f "$deb" Version)
# The package's files (not its directories), as installed paths.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' > "$work/files.txt"
[ -s "$work/files.txt" ] || fail "the package holds no file"

# Install; from here on only the installed files are used.
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/apt.log" 2>&1 ||
  { tail -30 "$work/apt.log" >&2; fail "apt-get install failed"; }
dpkg -s "$package" | grep -q '^Status: install ok installed' || fail "$package is not installed"
while read -r f; do [ -e "$f" ] || fail "$f of the package is not installed"; done < "$work/files.txt"

# Every program: its version is the package's.
programs=$(grep -E '^/usr/(s?bin|lib/cups/filter)/' "$work/files.txt")
for p in $programs; do
  out=$("$p" --version) || fail "$p --version failed"
  # Ours print "NAME VERSION"; PAPPL's main loop (kestrin-printer-app)
  # prints the bare version it is given.
  [ "$out" = "$(basename "$p") $version" ] || [ "$out" = "$version" ] ||
    fail "$p --version says '$out', the package is $version"
done
# Every manual page formats cleanly, and man finds kxfilter's.
for page in $(grep '^/usr/share/man/' "$work/files.txt"); do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
done
[ "$(man -w kxfilter)" = /usr/share/man/man1/kxfilter.1.gz ] || fail "man kxfilter does not find the page"
man -P cat kxfilter 2>/dev/null | grep -q 'kxfilter -pi PAPERINF -rc RCFILE' || fail "man kxfilter lacks the synopsis"

# A private scheduler on the system's filters and drivers, as installed:
# its own configuration, spool and logs, listening on a socket of its own.
root="$work/cups"
mkdir -p "$root"/{spool/tmp,cache,state,log,ppd}
chmod 0755 "$root" "$root/spool" "$root/spool/tmp"
printf '%s\n' "Listen $root/cupsd.sock" "Browsing No" "WebInterface No" "LogLevel debug" \
  "MaxLogSize 0" "DefaultAuthType None" "<Location />" "Order allow,deny" "Allow all" \
  "</Location>" "<Policy default>" "<Limit All>" "Order allow,deny" "Allow all" "</Limit>" \
  "</Policy>" > "$root/cupsd.conf"
printf '%s\n' "ServerRoot $root" "ServerBin $(cups-config --serverbin)" \
  "DataDir $(cups-config --datadir)" "RequestRoot $root/spool" "TempDir $root/spool/tmp" \
  "CacheDir $root/cache" "StateDir $root/state" "ErrorLog $root/log/error_log" \
  "AccessLog $root/log/access_log" "PageLog $root/log/page_log" "Printcap $root/printcap" \
  "FileDevice Yes" "Sandboxing Relaxed" > "$root/cups-files.conf"
cupsd -f -c "$root/cupsd.conf" -s "$root/cups-files.conf" &
cupsd_pid=$!
pids+=("$cupsd_pid")
export CUPS_SERVER="$root/cupsd.sock"
for ((i = 0; i < 100; i++)); do
  [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
  sleep 0.1
done
lpstat -r >/dev/null 2>&1 || { cat "$root/log/error_log" >&2; fail "the private scheduler did not start"; }

drv=$(cups-config --datadir)/drv
models=$(grep -c '^  ModelName' "$drv/kestrin-generated.defs")
lpinfo -m | grep '^drv:///kestrin\.drv/' > "$work/models.txt" || true
[ "$(wc -l < "$work/models.txt")" -eq "$models" ] ||
  fail "lpinfo -m lists $(wc -l < "$work/models.txt") of the $models installed models"
lpadmin -p kestrin -E -v "file://$work/out.kx" -m drv:///kestrin.drv/kj530.ppd 2>/dev/null
{
  echo '%!PS'
  for page in 1 2; do
    echo "/Helvetica findfont 36 scalefont setfont 72 700 moveto (Kestrin page $page) show"
    echo "0.9 0.1 0.1 setrgbcolor 60 60 200 300 rectfill showpage"
  done
} > "$work/doc.ps"
ps2pdf "$work/doc.ps" "$work/doc.pdf"
job=$(lp -d kestrin -o media=A4 -o Resolution=300x300dpi "$work/doc.pdf" |
      sed -n 's/.*kestrin-\([0-9]*\).*/\1/p')
[ -n "$job" ] || fail "lp gave no job id"
for ((i = 0; i < 1500; i++)); do
  lpstat -W completed -o kestrin 2>/dev/null | grep -q "^kestrin-$job " && break
  lpstat -p kestrin 2>/dev/null | grep -q disabled && break
  sleep 0.2
done
lpstat -W completed -o kestrin | grep -q "^kestrin-$job " ||
  { tail -40 "$root/log/error_log" >&2; fail "the job did not complete"; }
/usr/bin/kxunprint check "$work/out.kx" | tee "$work/check.txt"
grep -q 'raster job, 2 pages' "$work/check.txt" || fail "two clean pages expected"
grep -q "$(cups-config --serverbin)/filter/rastertokestrin" "$root/log/error_log" ||
  fail "the job did not run the installed filter"
kill -TERM "$cupsd_pid"; wait "$cupsd_pid" 2>/dev/null || true
unset CUPS_SERVER

# The tree's own scheduler and cancel tests, with the package installed:
# the tree's driver files win over the installed ones.
if [ -x "$bin/rastertokestrin" ]; then
  for t in scheduler cancel; do
    KX_SOURCE_DIR=$src KX_BINARY_DIR=$bin "$src/scripts/cups_${t}_test.sh" > "$work/tree.log" 2>&1 ||
      { tail -20 "$work/tree.log" >&2; fail "the tree's $t test fails with the package installed"; }
  done
fi

# The Printer Application, when the package has it: a server of its own on
# a free local port, its state, spool and sockets in the work directory.
check_printer_app() {  # APP
  local app=$1 port driver i dir=$work/app
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$dir/state" "$dir/spool" "$dir/tmp"
  # The installed program under a name of this test's own: the server names
  # its local socket after it (as root, /run/NAME.sock), so the test never
  # takes the socket of the machine's own service.
  ln -s "$app" "$dir/kestrin-printer-app-test-$$"
  app=$dir/kestrin-printer-app-test-$$
  local env=(env HOME="$dir" TMPDIR="$dir/tmp" XDG_DATA_HOME="$dir/state")
  driver=$("${env[@]}" "$app" drivers | awk 'NR == 1 {print $1}')
  [ -n "$driver" ] || fail "$app drivers lists no driver"
  "${env[@]}" "$app" server -o server-port="$port" -o listen-hostname=localhost \
    -o spool-directory="$dir/spool" -o log-file="$dir/log" -o log-level=debug &
  pids+=("$!")
  for ((i = 0; i < 100; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  cat > "$dir/create.test" <<'TEST'
{
  NAME "Create-Printer"
  OPERATION Create-Printer
  RESOURCE /ipp/system
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri system-uri $uri
  ATTR keyword printer-service-type print
  ATTR keyword smi55357-driver $ENV[KX_DRIVER]
  ATTR uri smi55357-device-uri $ENV[KX_DEVICE]
  GROUP printer-attributes-tag
  ATTR name printer-name kxtest
  STATUS successful-ok
}
TEST
  # A socket device: the printer is not printed to, and PAPPL takes
  # socket:// from any client (file:// only from its own command line).
  KX_DRIVER=$driver KX_DEVICE=socket://127.0.0.1:9 \
    ipptool -t "ipp://localhost:$port/ipp/system" "$dir/create.test" > "$dir/create.txt" ||
    { cat "$dir/create.txt" >&2; tail -20 "$dir/log" >&2 || true; fail "Create-Printer failed"; }
  ipptool -t "ipp://localhost:$port/ipp/print/kxtest" get-printer-attributes.test > "$dir/attrs.txt" ||
    { cat "$dir/attrs.txt" >&2; fail "get-printer-attributes failed"; }
  echo "kestrin-printer-app ($driver) answers get-printer-attributes"
}
app=$(grep -E '/s?bin/kestrin-printer-app$' "$work/files.txt" || true)
if [ -n "$app" ]; then
  check_printer_app "$app"
else
  echo "the package holds no Printer Application: its step is skipped"
fi

# Purge: nothing of the package is left.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$package" > "$work/purge.log" 2>&1 ||
  { tail -20 "$work/purge.log" >&2; fail "apt-get purge failed"; }
installed=no
! dpkg -s "$package" >/dev/null 2>&1 || fail "$package is still known to dpkg"
while read -r f; do [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after the purge"; done < "$work/files.txt"
for d in /usr/share/kestrin "/usr/share/doc/$package"; do [ ! -e "$d" ] || fail "$d is left after the purge"; done
echo "PASS: $package $version"
