#!/usr/bin/env bash
# Sets the machine up, builds dotgame and starts it. Extra arguments go to the game.
# ./play.sh --web builds the web version into build-web/site/ and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")"

for arg in "$@"; do
  if [ "$arg" = --help ] || [ "$arg" = -h ]; then
    # Answered at once: setting up and building first can take minutes on a fresh machine.
    cat <<'USAGE'
Usage: ./play.sh [OPTION]...
Sets the machine up (Debian packages, the pinned npm art packages), builds the game into build/
and starts it in a window. Without a display it plays a short headless demo instead and prints
the paths of the screenshots it wrote. The options go to the game, build/dotgame:
USAGE
    if [ -x build/dotgame ]; then
      echo
      build/dotgame --help
    else
      echo "(build/dotgame --help lists them once ./play.sh has built the game)"
    fi
    exit 0
  fi
done

./setup.sh
if [ "${1:-}" = "--web" ]; then
  web/build.sh
  exec node web/serve.mjs --root build-web/site --port "${DOTGAME_WEB_PORT:-8080}"
fi
# The same configuration as ./check.sh uses, so the one does not rebuild what the other built.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOTGAME_WERROR=ON
cmake --build build
windowed=1
for arg in "$@"; do
  case "$arg" in --headless | --version | --list-pictures) windowed=0 ;; esac
done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "$windowed" = 1 ]; then
  echo "play: no display found; playing a short headless demo instead"
  exec python3 packaging/demo.py --game build/dotgame --out build/demo
fi
exec build/dotgame "$@"
