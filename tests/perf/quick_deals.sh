#!/usr/bin/env bash
# Quick deals, side by side: the worst frame after each press of the arrow, presses 1 s and
# 0.1 s apart, for this tree's optimised build and optionally another, interleaved (see
# quick_deals.py). The game and the X server share cores 13 and 14.
# usage: tests/perf/quick_deals.sh [ROUNDS]     DOTGAME_BASELINE=PATH/dotgame adds that build
set -euo pipefail
cd "$(dirname "$0")/../.."
tree=$PWD/build-rel/perf
assets=${DOTGAME_ASSETS:-$PWD/build-rel/assets}
source tests/perf/xsession.sh
perf_tree "$tree" "$assets"
x_server display 1366x768 taskset -c 13,14
export DISPLAY=$display
builds=("after=$tree/dotgame")
[ -n "${DOTGAME_BASELINE:-}" ] && builds=("before=$DOTGAME_BASELINE" "${builds[@]}")
taskset -c 13,14 python3 tests/perf/quick_deals.py "$tree/xprobe" "$assets" "${1:-3}" "${QUICK_GAPS:-1,0.1}" "${builds[@]}"
