#!/usr/bin/env bash
# The windowed game idle and minimised, two builds side by side (see window_idle.py), under
# Xvfb. Optimised tree: build-rel/perf (the xprobe of window.sh).
# usage: DOTGAME_BASELINE=PATH/dotgame tests/perf/window_idle.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tree=$root/build-rel/perf
assets=${DOTGAME_ASSETS:-$root/build-rel/assets}
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOTGAME_ASSETS_DIR="$assets" >/dev/null
cmake --build "$tree" --target dotgame dotgame_lib >/dev/null
cc -O2 -Wall -Wextra -Werror -o "$tree/xprobe" tests/perf/xprobe.c -lX11 -lXtst -lpng -lm
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp -br >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do "$tree/xprobe" shot /dev/null 2>/dev/null && break; sleep 0.1; done
python3 tests/perf/window_idle.py "$tree/xprobe" "$assets" "${1:-3}" "before=${DOTGAME_BASELINE:?}" "after=$tree/dotgame"
