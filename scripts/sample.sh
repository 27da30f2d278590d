#!/usr/bin/env bash
# Builds kxfilter and prints the sample job: a generated colour test page on
# A4 at 600 dpi with the settings of samples/kestrin.rc. The printer command
# stream is written to out/sample.kx and its preview to out/preview/.
# Installs the packages the build needs; the tests are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --build
cmake -S . -B build-sample -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build build-sample -j"$(nproc)" --target kxfilter ppmgen kxunprint
mkdir -p out
# A4 at 600 dpi, as listed in samples/paperinf.
build-sample/ppmgen 4760 6814 > out/sample.ppm
build-sample/kxfilter -pi samples/paperinf -rc samples/kestrin.rc out/sample.ppm > out/sample.kx
# The preview shows what the printer puts on paper, decoded from the stream.
build-sample/kxunprint check out/sample.kx
build-sample/kxunprint render out/sample.kx out/preview > /dev/null
echo "kxfilter wrote the printer command stream to $(pwd)/out/sample.kx ($(stat -c %s out/sample.kx) bytes)"
echo "A preview of the printed page is in $(pwd)/out/preview/page-0001.png"
