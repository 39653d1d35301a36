#!/usr/bin/env bash
# Builds the software rasteriser's fuzzer with clang's libFuzzer (ASan + UBSan) and runs it for
# a while (default 60 s; pass another number of seconds as the first argument). The decoders'
# and parsers' fuzzers live in tests/fuzz. Not part of ctest; findings land in
# build-fuzz-raster/FuzzRasterise/ as crash-* files.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
out=build-fuzz-raster  # tests/fuzz owns build-fuzz
mkdir -p "$out/bin" "$out/FuzzRasterise/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
  $(pkg-config --cflags libpng libjpeg) -o "$out/bin/FuzzRasterise" tests/platform/fuzz/FuzzRasterise.cpp \
  engine/render/SoftwareRenderBackend.cpp engine/image/Image.cpp engine/base/Log.cpp $(pkg-config --libs libpng libjpeg)
cd "$out/FuzzRasterise"
../bin/FuzzRasterise -max_total_time="$seconds" -rss_limit_mb=4096 corpus
