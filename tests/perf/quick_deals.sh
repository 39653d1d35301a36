#!/usr/bin/env bash
# Quick deals, side by side: the worst frame after each press of the arrow, presses 1 s and
# 0.1 s apart, for this tree's optimised build and optionally another, interleaved (see
# quick_deals.py). The game and the X server share cores 13 and 14.
# usage: tests/perf/quick_deals.sh [ROUNDS]     DOTGAME_BASELINE=PATH/dotgame adds that build
set -euo pipefail
cd "$(dirname "$0")/../.."
tree=$PWD/build-rel/perf
assets=${DOTGAME_ASSETS:-$PWD/build-rel/assets}
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOTGAME_ASSETS_DIR="$assets" >/dev/null
cmake --build "$tree" --target dotgame dotgame_lib >/dev/null
cc -O2 -Wall -Wextra -Werror -o "$tree/xprobe" tests/perf/xprobe.c -lX11 -lXtst -lpng -lm
display=:$((90 + RANDOM % 100))
taskset -c 13,14 Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp -br >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do "$tree/xprobe" shot /dev/null 2>/dev/null && break; sleep 0.1; done
builds=("after=$tree/dotgame")
[ -n "${DOTGAME_BASELINE:-}" ] && builds=("before=$DOTGAME_BASELINE" "${builds[@]}")
taskset -c 13,14 python3 tests/perf/quick_deals.py "$tree/xprobe" "$assets" "${1:-3}" "${QUICK_GAPS:-1,0.1}" "${builds[@]}"
