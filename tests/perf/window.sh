#!/usr/bin/env bash
# The windowed game beside the peer under Xvfb at 1366x768, interleaved: first paint, idle CPU,
# the worst frame while dealing (2.5 s and 1 s apart), CPU while tracing 5 s at 60 Hz, the
# finished picture's fade, peak memory over a session of about a minute (see window.py).
# Installs what it needs from tests/perf/window.deps; neither program gets a network.
# The game measured is the Release build of this checkout in build-rel/perf, the build users
# get; the build type of each binary measured is printed and kept in the results.
# For figures, pin it to two cores: taskset -c 11,12 tests/perf/window.sh
# usage: tests/perf/window.sh [ROUNDS]
#   DOTGAME_BASELINE=PATH/dotgame   also runs that build of the game in the same series
#   WINDOW_PEER_MODES="gl sw"       the peer's renderers to run (default both)
#   WINDOW_SHOTS=DIR                 screenshots of each run: after its drag, in the fade, after a
#                                    quick deal (they hold the X server: not for figures)
#   WINDOW_SIZES="1024x768 2560x1440" the window sizes of the game's further whole sessions, on a
#                                    second X server of 2560x1440
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
tree=$root/build-rel/perf
assets=${DOTGAME_ASSETS:-$root/build-rel/assets}
rounds=${1:-5}
mkdir -p "$tree/results"

missing=()
for p in $(grep -v '^\s*#' tests/perf/window.deps); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

source tests/perf/xsession.sh
perf_tree "$tree" "$assets"

x_server display 1366x768
x_server big 2560x1440
export WINDOW_BIG_DISPLAY=$big
export DISPLAY=$display

subjects=("dotgame=dotgame:$tree/dotgame")
[ -n "${DOTGAME_BASELINE:-}" ] && subjects=("before=dotgame:$DOTGAME_BASELINE" "${subjects[@]}")
for mode in ${WINDOW_PEER_MODES:-gl sw}; do
  case $mode in
  gl) subjects+=("peer-gl=peer:--opengl-renderer") ;;
  sw) subjects+=("peer-sw=peer:--software-renderer") ;;
  esac
done
python3 tests/perf/window.py "$tree/xprobe" "$assets" "$rounds" "$tree/results/window.json" "${subjects[@]}"
