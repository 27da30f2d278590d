#!/usr/bin/env bash
# The PPDs: the generated page sizes match tools/ppdgen's output for the
# paper file, and every model's PPD passes cupstestppd -W all without a
# warning (the filter installed under a private root).
. "$(dirname "$0")/cups_test_lib.sh"
"$bin/ppdgen" "$src/samples/paperinf" > "$work/generated.defs"
diff -u "$src/cups/kestrin-generated.defs" "$work/generated.defs" ||
  fail "cups/kestrin-generated.defs differs from ppdgen's output: regenerate it"
count=$(ls "$work/ppd"/*.ppd | wc -l)
models=$(grep -c '^  ModelName' "$src/cups/kestrin-generated.defs")
[ "$count" -eq "$models" ] && [ "$count" -eq 51 ] || fail "$count PPDs for $models models"
root="$work/root"
mkdir -p "$root$serverbin/filter"
install -m 0755 "$bin/rastertokestrin" "$root$serverbin/filter/"
bad=0
for f in "$work/ppd"/*.ppd; do
  out=$(cupstestppd -W all -R "$root" "$f" 2>&1) || { echo "$out"; bad=1; continue; }
  if echo "$out" | grep -q -E 'WARN|FAIL'; then echo "$out"; bad=1; fi
done
[ "$bad" -eq 0 ] || fail "cupstestppd found faults"
# Every borderless size has margins of exactly 0 in every PPD (the
# scheduler offers a size as borderless over IPP only then), and each PPD
# names its languages once.
for f in "$work/ppd"/*.ppd; do
  sizes=$(sed -n 's/^\*PaperDimension \([^/:]*\.Fullbleed\)[^:]*: "\(.*\)"$/\1 \2/p' "$f")
  [ "$(echo "$sizes" | wc -l)" -eq 8 ] || fail "$f: $(echo "$sizes" | wc -l) borderless sizes, 8 expected"
  while read -r name w h; do
    grep -q -x "\*ImageableArea $name/[^:]*: \"0 0 $w $h\"" "$f" ||
      fail "$f: $name has margins: $(grep "^\*ImageableArea $name/" "$f")"
  done <<< "$sizes"
  [ "$(grep -c '^\*cupsLanguages:' "$f")" -eq 1 ] || fail "$f: cupsLanguages is not there once"
done
# Every paper of the paper file is a page size, with its rc keyword.
for kw in $(grep -o '^[A-Za-z0-9_]*:' "$src/samples/paperinf" | tr -d :); do
  grep -q "^\*KxPaperType [^:]*: \"$kw\"" "$ppd" || fail "no page size for paper $kw"
done
echo "PASS: $count PPDs"
