#!/usr/bin/env bash
# Builds the web version (web/build.sh) with the unit suites that need no desktop host compiled
# to WebAssembly too (web/unit/), runs those under node, then plays the site in headless Chromium
# (web/tests/run.mjs); the screenshots go to build-web/test-artifacts/. Says how long each took.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${DOTGAME_JOBS:-$(nproc)}
started=$(date +%s)
DOTGAME_WEB_GTEST_PREFIX=$(web/deps/gtest.sh | tail -n 1)
export DOTGAME_WEB_GTEST_PREFIX
web/build.sh
built=$(date +%s)

echo "web: building the unit suites for WebAssembly and running them under node"
cmake --build build-web -j "$jobs" --target web_unit_tests
unit_built=$(date +%s)
status=0
ctest --test-dir build-web -L wasm -j "$jobs" --output-on-failure || status=$?
passed=$({ grep -ho '^\[  PASSED  \] [0-9]*' build-web/Testing/Temporary/LastTest.log || true; } | awk '{n += $4} END {print n + 0}')
if [ "$status" -ne 0 ]; then
  echo "web: the unit suites under node failed (the failures are above)" >&2
  exit "$status"
fi
echo "web: $passed unit tests passed under node (what is left out and why: web/unit/excluded.txt)"
unit_ran=$(date +%s)

node --experimental-websocket web/tests/run.mjs --site build-web/site --artifacts build-web/test-artifacts
echo "web: built in $((built - started)) s, unit suites built in $((unit_built - built)) s and run in" \
  "$((unit_ran - unit_built)) s, browser tests in $(($(date +%s) - unit_ran)) s"
