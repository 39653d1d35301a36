#!/usr/bin/env bash
# Builds the parser and decoder fuzzers with clang's libFuzzer (ASan + UBSan) and runs each for
# a while (default 60 s each; pass another number of seconds as the first argument).
# Not part of ctest. Findings land in build-fuzz/<target>/ as crash-* files.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
out=build-fuzz
mkdir -p "$out/bin"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. $(pkg-config --cflags libpng libjpeg))
libs=($(pkg-config --libs libpng libjpeg))
build() {
  local name=$1; shift
  clang++ "${flags[@]}" -o "$out/bin/$name" "tests/platform/fuzz/$name.cpp" "$@" "${libs[@]}"
}
build FuzzImage engine/image/Image.cpp engine/base/Log.cpp
build FuzzBitmapFont engine/text/BitmapFont.cpp engine/files/FileSystem.cpp engine/base/Log.cpp
build FuzzScript desktop/Script.cpp
build FuzzRasterise engine/render/SoftwareRenderBackend.cpp engine/image/Image.cpp engine/base/Log.cpp
# Seeds: a few small pictures and the font of the generated assets, when they are there.
assets=${DOTGAME_ASSET_ROOT:-build/assets}
mkdir -p "$out/FuzzImage/corpus" "$out/FuzzBitmapFont/corpus"
if [ -d "$assets" ]; then
  find "$assets" -name '*.png' -size -6k | head -n 8 | xargs -r cp -t "$out/FuzzImage/corpus"
  find "$assets" -name '*.fnt' | head -n 2 | xargs -r cp -t "$out/FuzzBitmapFont/corpus"
fi
for name in FuzzImage FuzzBitmapFont FuzzScript FuzzRasterise; do
  echo "== $name"
  mkdir -p "$out/$name/corpus"
  (cd "$out/$name" && "../bin/$name" -max_total_time="$seconds" -rss_limit_mb=4096 corpus)
done
