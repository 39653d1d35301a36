#!/usr/bin/env bash
# Sets the machine up, builds everything with warnings as errors and runs every test:
# the normal build (which also generates the assets), then an ASan+UBSan build of the tests.
# build/ is configured exactly as ./play.sh configures it, so neither rebuilds what the other built.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)
long=""
if [ "${DOTGAME_LONG:-0}" = 1 ]; then long=" (long mode)"; fi

echo "check: building build/ with $jobs jobs (the first build also generates the pictures and the voices)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTGAME_WERROR=ON
cmake --build build -j "$jobs"
echo "check: playing the headless demo for the README's pictures"
cmake --build build --target readme-pictures
echo "check: building again with nothing changed, which must do no work"
for target in all readme-pictures; do
  again=$(cmake --build build --target "$target")
  if ! grep -q "ninja: no work to do" <<<"$again"; then
    printf '%s\n' "$again"
    echo "check: the second build of '$target' did work although nothing had changed" >&2
    exit 1
  fi
done
echo "check: building the fuzz targets with clang in build-fuzz/"
CMAKE_BUILD_PARALLEL_LEVEL=$jobs tests/fuzz/run.sh --build
echo "check: running the tests in build/$long; the fuzz test alone takes $([ -n "$long" ] && echo 4 hours || echo a minute)"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "check: building the ASan+UBSan tree build-asan/"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOTGAME_WERROR=ON \
  -DDOTGAME_SANITIZE=ON -DDOTGAME_ASSETS_DIR="$PWD/build/assets"
cmake --build build-asan -j "$jobs"
echo "check: running the tests in build-asan/$long; the monkey alone takes some minutes"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The web version: its own build tree (build-web/), played in headless Chromium.
echo "check: building the web version in build-web/ and playing it in headless Chromium"
web/check.sh

echo "check: all passed"
