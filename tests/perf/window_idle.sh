#!/usr/bin/env bash
# The windowed game idle and minimised, two builds side by side (see window_idle.py), under
# Xvfb. Optimised tree: build-rel/perf (the xprobe of window.sh).
# usage: DOTGAME_BASELINE=PATH/dotgame tests/perf/window_idle.sh [ROUNDS]
#   WINDOW_SIZES="2560x1440"   further window sizes of each round, on a second X server of 2560x1440
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tree=$root/build-rel/perf
assets=${DOTGAME_ASSETS:-$root/build-rel/assets}
source tests/perf/xsession.sh
perf_tree "$tree" "$assets"
x_server display 1366x768
export DISPLAY=$display
if [ -n "${WINDOW_SIZES:-}" ]; then
  x_server big 2560x1440
  export WINDOW_BIG_DISPLAY=$big
fi
python3 tests/perf/window_idle.py "$tree/xprobe" "$assets" "${1:-3}" "before=${DOTGAME_BASELINE:?}" "after=$tree/dotgame"
