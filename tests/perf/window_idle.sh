#!/usr/bin/env bash
# The windowed game idle and minimised, two builds side by side (see window_idle.py), under
# Xvfb. Optimised tree: build-rel/perf (the xprobe of window.sh).
# usage: DOTGAME_BASELINE=PATH/dotgame tests/perf/window_idle.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tree=$root/build-rel/perf
assets=${DOTGAME_ASSETS:-$root/build-rel/assets}
source tests/perf/xsession.sh
perf_tree "$tree" "$assets"
x_server display 1366x768
export DISPLAY=$display
python3 tests/perf/window_idle.py "$tree/xprobe" "$assets" "${1:-3}" "before=${DOTGAME_BASELINE:?}" "after=$tree/dotgame"
