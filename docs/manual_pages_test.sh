#!/usr/bin/env bash
# The manual pages made from the README: each formats without a warning
# from groff and man, and has the sections a reader looks for first.
#   manual_pages_test.sh MANDIR
set -euo pipefail
command -v man >/dev/null 2>&1 || { echo "SKIP: man is not installed" >&2; exit 77; }
dir=$1
status=0
for page in "$dir"/*.[18]; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: $page: $warnings" >&2; status=1; }
  for section in NAME SYNOPSIS DESCRIPTION "SEE ALSO"; do
    grep -qx ".SH $section" "$page" || { echo "FAIL: $page has no $section" >&2; status=1; }
  done
done
exit $status
