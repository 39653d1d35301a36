# Sourced by the window benchmarks: the optimised tree they measure, its probe, and X servers
# that are stopped when the script ends.

# perf_tree TREE ASSETS: the Release build of the game in TREE and the probe beside it.
perf_tree() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOTGAME_ASSETS_DIR="$2" >/dev/null
  cmake --build "$1" --target dotgame dotgame_lib >/dev/null
  cc -O2 -Wall -Wextra -Werror -o "$1/xprobe" tests/perf/xprobe.c -lX11 -lXtst -lpng -lm
  perf_xprobe=$1/xprobe
}

x_pids=()
x_next=$((90 + RANDOM % 100))
trap 'kill "${x_pids[@]}" 2>/dev/null || true' EXIT

# x_server NAME WxH [PREFIX...]: an X server of that size (started through PREFIX, e.g. taskset),
# its display in NAME once the probe can read its screen. Each call takes a display 100 above the
# last, so two servers of one run never meet.
x_server() {
  local -n display_out=$1
  local size=$2
  shift 2
  display_out=:$x_next
  x_next=$((x_next + 100))
  "$@" Xvfb "$display_out" -screen 0 "${size}x24" -nolisten tcp -br >/dev/null 2>&1 &
  x_pids+=($!)
  for _ in $(seq 50); do DISPLAY=$display_out "$perf_xprobe" shot /dev/null 2>/dev/null && break; sleep 0.1; done
}
