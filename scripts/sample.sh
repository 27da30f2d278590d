#!/usr/bin/env bash
# Builds kxfilter and prints the sample job: a generated colour test page on
# A4 at 600 dpi with the settings of samples/kestrin.rc. The printer command
# stream is written to out/sample.kx and its preview to out/preview/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target kxfilter ppmgen kxunprint
mkdir -p out
# A4 at 600 dpi, as listed in samples/paperinf.
build/ppmgen 4760 6814 > out/sample.ppm
build/kxfilter -pi samples/paperinf -rc samples/kestrin.rc out/sample.ppm > out/sample.kx
# The preview shows what the printer puts on paper, decoded from the stream.
build/kxunprint check out/sample.kx
build/kxunprint render out/sample.kx out/preview > /dev/null
echo "kxfilter wrote the printer command stream to $(pwd)/out/sample.kx ($(stat -c %s out/sample.kx) bytes)"
echo "A preview of the printed page is in $(pwd)/out/preview/page-0001.png"
