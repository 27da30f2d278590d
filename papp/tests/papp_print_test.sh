#!/usr/bin/env bash
# The Printer Application as an IPP Everywhere printer: CUPS' IPP Everywhere
# test file for a colour model and a second model; print jobs in every
# document format through ipptool and the submit command, each ending in a
# clean stream; the job settings reaching the core; ten jobs at once from
# three clients.
. "$(dirname "$0")/papp_test_lib.sh"

start_server
add_printer colour kestrin-j110
add_printer other kestrin-e300

# CUPS' own test file, in full, for both printers, with a PDF as the
# document of its print tests. (printer-up-time must be above 0: a second
# after the start.)
make_pdf "$work/two.pdf" 2
sleep 1
for p in colour other; do
  ipptool -t -f "$work/two.pdf" "$(printer_uri $p)" ipp-everywhere.test > "$work/everywhere-$p.txt" 2>&1 ||
    { cat "$work/everywhere-$p.txt" >&2; fail "ipp-everywhere.test fails for $p"; }
  ! grep -q '\[FAIL\]' "$work/everywhere-$p.txt" || fail "ipp-everywhere.test has failures for $p"
  echo "ipp-everywhere.test: $p passes ($(grep -c '\[PASS\]' "$work/everywhere-$p.txt") tests)"
done

# One document of each kind through ipptool: name, file, format, pages.
make_jpeg "$work/photo.jpg"
for t in black_1 sgray_8 srgb_8; do make_pwg "$work/$t.pwg" $t; done
cases=(
  "pwg-black_1 $work/black_1.pwg image/pwg-raster 1"
  "pwg-sgray_8 $work/sgray_8.pwg image/pwg-raster 1"
  "pwg-srgb_8 $work/srgb_8.pwg image/pwg-raster 1"
  "jpeg $work/photo.jpg image/jpeg 1"
  "pdf $work/two.pdf application/pdf 2"
)
for c in "${cases[@]}"; do
  read -r name file format pages <<< "$c"
  print_ipp colour "$file" "$format" "$name" || fail "$name: not accepted"
  state=$(wait_job colour "$job_id")
  [ "$state" = completed ] || fail "$name: job $job_id ended $state ($(job_attr colour "$job_id" job-state-message))"
  expect_clean "$work/dev/colour/$name.prn" "$pages"
  echo "ipptool $name: completed, clean, $pages page(s)"
done

# The PDF's first sheet looks like the PDF (rendered independently).
"$bin/kxunprint" render --dpi 75 "$work/dev/colour/pdf.prn" "$work/preview" > /dev/null
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r75 -dFirstPage=1 -dLastPage=1 \
  -sOutputFile="$work/pdf.png" "$work/two.pdf"
sim=$(python3 "$src/scripts/image_similarity.py" "$work/preview/page-0001.png" "$work/pdf.png" 0.8) ||
  fail "the preview does not follow the PDF (correlation $sim)"
echo "preview likeness $sim"

# submit: documents with settings; each job's settings (as it logged
# them) hold what was asked, and its stream is clean. A brightness other
# than 0 turns colour adjustment on by itself; draft quality renders the
# page at 150 dpi and prints it in the 150-dpi mode.
# name|file|pages|submit options|settings|PAPPL's page resolution
submits=(
  "submitted|two.pdf|2|-o print-color-mode=monochrome -o print-quality=high -o kestrin-halftone=dither -o kestrin-brightness=20|ColorOrMono=Mono RResolution=1200x1200dpi HalfTone=Dither Brightness=20 ColorEnhance=ON|"
  "draft|photo.jpg|1|-o print-quality=draft|RResolution=150x150dpi|150 150"
  "normal|photo.jpg|1|-o print-quality=normal|RResolution=600x600dpi ColorEnhance=OFF|600 600"
)
for c in "${submits[@]}"; do
  IFS='|' read -r name file pages options settings dpi <<< "$c"
  # shellcheck disable=SC2086  # the options are words
  job_id=$("$app" submit -u "$(printer_uri colour)" -o job-name="$name" $options "$work/$file") ||
    fail "$name: submit refused $file"
  [ "$(wait_job colour "$job_id")" = completed ] || fail "$name: the job did not complete"
  expect_clean "$work/dev/colour/$name.prn" "$pages"
  rc=$(job_rc "$job_id")
  for setting in $settings; do
    grep -qF "$setting\n" <<< "$rc" || fail "$name: $setting did not reach the job ($rc)"
  done
  if [ -n "$dpi" ]; then
    grep "\[Job $job_id\] header.HWResolution" "$work/server.log" | tail -1 | grep -qF "[$dpi]" ||
      fail "$name: the page was not rendered at $dpi dpi"
  fi
  echo "submit $name ($options): completed, clean, $settings"
done

# Two copies: of the PDF by the core, of the JPEG by PAPPL (once each).
for doc in pdf:two.pdf jpeg:photo.jpg; do
  id=$("$app" submit -u "$(printer_uri colour)" -o job-name="${doc%%:*}-copies" -o copies=2 \
       "$work/${doc#*:}")
  [ "$(wait_job colour "$id")" = completed ] || fail "${doc%%:*} with 2 copies did not complete"
done
expect_clean "$work/dev/colour/pdf-copies.prn" 4
expect_clean "$work/dev/colour/jpeg-copies.prn" 2
echo "copies=2: the PDF prints 4 pages, the JPEG 2"

# Ten jobs at once from three clients: ipptool with PDFs, submit with
# JPEGs, ipptool with JPEGs. (Streamed PWG raster is left out: PAPPL 1.3
# prints it while the request is read and refuses it with
# server-error-busy while another job prints.)
client_a() { local i; for i in 1 2 3 4; do print_ipp colour "$work/two.pdf" application/pdf "a$i" > /dev/null || return 1; done; }
client_b() { local i; for i in 1 2 3; do "$app" submit -u "$(printer_uri colour)" -o job-name="b$i" "$work/photo.jpg" > /dev/null || return 1; done; }
client_c() { local i; for i in 1 2 3; do print_ipp colour "$work/photo.jpg" image/jpeg "c$i" > /dev/null || return 1; done; }
# The log from here on is the ten jobs' (CUPS' test file above cancels
# jobs of its own on purpose; under load such a job can end aborted).
burst_from=$(($(wc -l < "$work/server.log") + 1))
client_a & a=$!
client_b & b=$!
client_c & c=$!
wait $a || fail "client a failed"
wait $b || fail "client b failed"
wait $c || fail "client c failed"
# Until no job is pending or processing (300 s at most, for a loaded
# machine); a Get-Jobs that fails is no answer and is asked again.
deadline=$((SECONDS + 300))
while :; do
  kill -0 "$server_pid" 2>/dev/null || fail "the server stopped"
  ((SECONDS < deadline)) || fail "the ten jobs did not end in 300 s"
  if jobs=$(ipptool -tv "$(printer_uri colour)" get-jobs.test 2>/dev/null) &&
     ! grep -q 'job-state (enum) = \(pending\|processing\)' <<< "$jobs"; then
    break
  fi
  sleep 0.2
done
! tail -n +"$burst_from" "$work/server.log" | grep -q 'Aborted, job' || fail "a job was aborted"
for f in a1 a2 a3 a4 b1 b2 b3 c1 c2 c3; do
  case $f in a*) pages=2 ;; *) pages=1 ;; esac
  expect_clean "$work/dev/colour/$f.prn" $pages
done
echo "ten concurrent jobs from three clients: all completed, clean"
stop_server
echo PASS
