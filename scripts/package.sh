#!/usr/bin/env bash
# Builds the Debian package of the driver from this tree:
#   scripts/package.sh [BUILD_DIR]      (default build-package/)
# Installs what the build needs (scripts/install-deps.sh --package), builds
# a Release tree for /usr with Debian's hardening flags, and makes the
# package with CPack (cmake/KxPackage.cmake): what `cmake --install` puts in
# place, library dependencies from dpkg-shlibdeps, Ghostscript recommended.
# The path of the .deb is the last line of the output; install it with
#   sudo apt-get install ./build-package/package/kestrin-printer-driver_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
scripts/install-deps.sh --package >&2
# Debian's compiler and linker flags for packages: fortified, stack
# protected, read-only relocations bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF -DKX_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build "$dir" -j"$(nproc)" >&2
rm -f "$dir"/package/*.deb
(cd "$dir" && cpack -G DEB) >&2
deb=$(ls "$dir"/package/*.deb)
[ "$(wc -l <<< "$deb")" -eq 1 ] || { echo "package.sh: expected one package, found: $deb" >&2; exit 1; }
realpath "$deb"
