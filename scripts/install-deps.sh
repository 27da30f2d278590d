#!/usr/bin/env bash
# Installs the Debian packages that building kxfilter needs.
#   scripts/install-deps.sh           the filter, its tools, tests and benchmarks
#   scripts/install-deps.sh --build   only the filter and its tools (kxunprint, ppmgen)
#   scripts/install-deps.sh --package what scripts/package.sh needs: the build, the
#                                     CUPS driver's and the Printer Application's
#                                     libraries, dpkg-dev and file (CPack's
#                                     dependency search), python3 (manual pages)
# Packages already present are not fetched again. cjpeg (libjpeg-turbo-progs),
# Ghostscript and GNU time serve scripts/bench_pages.sh; clang, its fuzzer
# runtime and llvm-14 (coverage tools) serve scripts/fuzz.sh. The CUPS packages
# (scheduler, client tools, cups-filters, ppdc, the raster development files;
# cupsfilter comes with cups) and Ghostscript serve the CUPS driver's tests;
# lintian, fakeroot, man-db, groff-base and ipptool (cups-ipp-utils) the
# package test (scripts/package_test.sh). Little-CMS (liblcms2-dev, found with
# pkg-config) does the colour maths of kxcolortool from-icc and libtiff reads
# printtarg's chart images; ArgyllCMS (argyll: targen, printtarg, fakeread,
# colprof) serves the calibration round test.
# PAPPL builds the Printer Application (papp/); ipptool (cups-ipp-utils),
# Chromium with its driver and Selenium serve its tests.
set -euo pipefail
packages=(cmake g++ make libjpeg-dev libpng-dev python3 pkg-config liblcms2-dev libtiff-dev)
package=(libcups2-dev libcupsimage2-dev libpappl-dev dpkg-dev file)
case "${1:-}" in
  --build) ;;
  --package) packages+=("${package[@]}") ;;
  "") packages+=(libgtest-dev libgmock-dev libbenchmark-dev libjpeg-turbo-progs ghostscript time
              clang libclang-rt-14-dev llvm-14
              cups cups-daemon cups-client cups-bsd cups-filters cups-ppdc
              poppler-utils "${package[@]}"
              lintian fakeroot man-db groff-base cups-ipp-utils argyll
              chromium chromium-driver python3-selenium) ;;
  *) echo "usage: $0 [--build|--package]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
