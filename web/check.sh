#!/usr/bin/env bash
# Builds the web version (web/build.sh) and plays it in headless Chromium (web/tests/run.mjs);
# the screenshots go to build-web/test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
web/build.sh
node --experimental-websocket web/tests/run.mjs --site build-web/site --artifacts build-web/test-artifacts
