#!/usr/bin/env bash
# Sets the machine up, builds dotgame and starts it. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
# The same configuration as ./check.sh uses, so the one does not rebuild what the other built.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTGAME_WERROR=ON
cmake --build build
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [[ " $* " != *" --headless "* ]]; then
  echo "play: no display found; playing a short headless demo instead"
  exec python3 packaging/demo.py --game build/dotgame --out build/demo
fi
exec build/dotgame "$@"
