#!/usr/bin/env bash
# Builds the web version (web/build.sh) and plays it in headless Chromium (web/tests/run.mjs);
# the screenshots go to build-web/test-artifacts/. Says how long each half took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
web/build.sh
built=$(date +%s)
node --experimental-websocket web/tests/run.mjs --site build-web/site --artifacts build-web/test-artifacts
echo "web: built in $((built - started)) s, tested in $(($(date +%s) - built)) s"
