#!/usr/bin/env bash
# Builds GoogleTest for WebAssembly from the sources Debian's googletest package installs under
# /usr/src/googletest, into a prefix beside the other web libraries (web/deps/build.sh). The
# prefix is keyed on the package's version and on this script, so a second run does nothing.
# Only the web build's unit tests need it; the site does not.
# Prints the prefix on its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=/usr/src/googletest
version=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null) || {
  echo "web deps: Debian's googletest package is not installed (deps/web.apt)" >&2
  exit 1
}

cache=${DOTGAME_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dotgame-web}
key=$( (echo "googletest=$version"; cat "$0") | sha256sum | cut -c1-16)
prefix=$cache/gtest-$key
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${DOTGAME_JOBS:-$(nproc)}
started=$(date +%s)
echo "web deps: building GoogleTest $version for WebAssembly into $prefix" >&2
work=$cache/gtest-work-$key
rm -rf "$cache"/gtest-work-* "$prefix"
mkdir -p "$work"
# No threads in the module, so none in the framework either; gmock is not used by our tests.
emcmake cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
  -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/node-emulator.sh" >"$work/configure.log" 2>&1 \
  || { tail -30 "$work/configure.log" >&2; exit 1; }
cmake --build "$work" -j "$jobs" >"$work/build.log" 2>&1 || { tail -30 "$work/build.log" >&2; exit 1; }
cmake --install "$work" >/dev/null
rm -rf "$work"
touch "$prefix/.complete"
echo "web deps: GoogleTest built in $(( $(date +%s) - started )) s" >&2
echo "$prefix"
