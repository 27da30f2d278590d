#!/usr/bin/env bash
# Installs the Debian packages that building and testing kxfilter need.
# Packages already present are not fetched again. cjpeg (libjpeg-turbo-progs),
# Ghostscript and GNU time serve scripts/bench_pages.sh.
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libjpeg-dev libpng-dev
          libjpeg-turbo-progs ghostscript time)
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
