#!/usr/bin/env bash
# Builds the web version into build-web/site/: the C libraries for WebAssembly (cached outside
# the tree, see web/deps/build.sh), the asset tree (from the normal build in build/), then the
# engine, the game and the page with emscripten, in a build tree of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${DOTGAME_JOBS:-$(nproc)}

prefix=$(web/deps/build.sh | tail -n 1)
assets=${DOTGAME_ASSETS_DIR:-$PWD/build/assets}
if [ -z "${DOTGAME_ASSETS_DIR:-}" ]; then
  if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTGAME_WERROR=ON >/dev/null
  fi
  cmake --build build -j "$jobs" --target assets sounds
fi
# DOTGAME_WEB_GTEST_PREFIX (web/check.sh sets it): the tree also holds the unit suites for node.
unit=()
if [ -n "${DOTGAME_WEB_GTEST_PREFIX:-}" ]; then unit=(-DDOTGAME_WEB_GTEST_PREFIX="$DOTGAME_WEB_GTEST_PREFIX"); fi
# The size-minded configuration (its logs as before), compiled -O2 rather than -Os: emscripten's
# -Os also stops inlining, which made decoding the splash a third slower before the first frame,
# and the gzipped program is no larger.
emcmake cmake -S . -B build-web -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_CXX_FLAGS_MINSIZEREL="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_MINSIZEREL="-O2 -DNDEBUG" -DDOTGAME_WERROR=ON \
  -DDOTGAME_WEB_PREFIX="$prefix" -DDOTGAME_ASSETS_DIR="$assets" "${unit[@]}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/web/deps/node-emulator.sh" >/dev/null
cmake --build build-web -j "$jobs"
echo "web: the site is in build-web/site/"
