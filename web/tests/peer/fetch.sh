#!/bin/sh
# Installs the game framework the peer page runs on (web/tests/peer/index.html) into a cache
# outside the tree, and prints the path of its prebuilt script. Not part of the game or its
# tests: only web/tests/peer_bench.mjs uses it.
#   web/tests/peer/fetch.sh            # PHASER_VERSION, DOTGAME_PEER_CACHE override the defaults
set -eu
version=${PHASER_VERSION:-4.3.0}
cache=${DOTGAME_PEER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dotgame-peer}
dir=$cache/phaser-$version
script=$dir/node_modules/phaser/dist/phaser.min.js
if [ ! -f "$script" ]; then
  mkdir -p "$dir"
  npm install --prefix "$dir" --no-save --no-audit --no-fund --ignore-scripts --loglevel=error "phaser@$version" >&2
fi
test -f "$script"
echo "$script"
