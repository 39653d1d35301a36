#!/usr/bin/env bash
# Sets the machine up, builds everything with warnings as errors and runs every test:
# the normal build (which also generates the assets), then an ASan+UBSan build of the tests.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTGAME_WERROR=ON
cmake --build build -j "$jobs"
cmake --build build --target readme-pictures
# The fuzz targets, built with clang; ctest runs each for a minute.
tests/fuzz/run.sh --build
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDOTGAME_WERROR=ON \
  -DDOTGAME_SANITIZE=ON -DDOTGAME_ASSETS_DIR="$PWD/build/assets"
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
