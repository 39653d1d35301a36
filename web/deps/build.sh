#!/usr/bin/env bash
# Builds the C libraries of the web build (SDL2, SDL2_mixer with its MP3 decoder, SDL2_ttf with
# FreeType, zlib, libpng, libjpeg-turbo, SQLite) for WebAssembly from Debian's source packages,
# pinned to the versions below, into a prefix outside the tree. The prefix is keyed on the pins
# and on this script, so a second run finds it complete and does nothing.
# Prints the prefix on its last line. Needs emscripten, dpkg-dev and tclsh (deps/web.apt).
#   web/deps/build.sh [--print-prefix]   (--print-prefix: only print where the prefix would be)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Source package = version, as the configured archive serves them. zlib and libpng are held at
# these versions because newer security versions are listed but cannot always be fetched.
pins=(
  zlib=1:1.2.13.dfsg-1
  libpng1.6=1.6.39-2+deb12u5
  libjpeg-turbo=1:2.1.5-2
  freetype=2.12.1+dfsg-5+deb12u4
  libsdl2=2.26.5+dfsg-1
  libsdl2-mixer=2.6.2+dfsg-2
  libsdl2-ttf=2.20.1+dfsg-2
  sqlite3=3.40.1-2+deb12u2
)

cache=${DOTGAME_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/dotgame-web}
key=$( (printf '%s\n' "${pins[@]}"; cat "$0") | sha256sum | cut -c1-16)
prefix=$cache/prefix-$key
if [ "${1:-}" = "--print-prefix" ]; then echo "$prefix"; exit 0; fi
if [ -f "$prefix/.complete" ]; then echo "$prefix"; exit 0; fi

export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=${DOTGAME_JOBS:-$(nproc)}
started=$(date +%s)
echo "web deps: building the C libraries for WebAssembly into $prefix (once for these pinned versions; some minutes)" >&2

"$here/sources.sh"
downloads=$cache/sources
work=$cache/work-$key
# Work trees of other keys are leftovers of interrupted runs; prefixes of other keys are kept.
rm -rf "$cache"/work-* "$prefix"
mkdir -p "$downloads" "$work" "$prefix/include" "$prefix/lib"

# apt's download user cannot write into a cache under root's home; as root, apt downloads itself.
apt_source=(apt-get source --download-only -qq)
if [ "$(id -u)" -eq 0 ]; then apt_source+=(-o APT::Sandbox::User=root); fi

# Fetches one source package at the pinned version. Where the archive no longer serves that
# revision, the newest revision it lists of the same upstream version stands in, with a warning
# (the sources are the same release with distribution patches). Anything else stops the build
# with the versions the archive has, so the pins can be mended.
fetch_source() {  # name version
  local name=$1 version=$2 upstream candidates=() v plain log
  upstream=${version#*:}
  upstream=${upstream%-*}
  candidates+=("$version")
  while read -r v; do
    [ "$v" = "$version" ] && continue
    v_upstream=${v#*:}
    [ "${v_upstream%-*}" = "$upstream" ] && candidates+=("$v")
  done < <(apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V)
  for v in "${candidates[@]}"; do
    plain=${v#*:}  # file names carry no epoch
    if [ -f "$downloads/${name}_${plain}.dsc" ]; then echo "$plain"; return 0; fi
    log=$(cd "$downloads" && "${apt_source[@]}" "$name=$v" 2>&1 >/dev/null) && [ -f "$downloads/${name}_${plain}.dsc" ] && {
      [ "$v" != "$version" ] && echo "web deps: warning: $name $version cannot be fetched; using $v of the same release" >&2
      echo "$plain"
      return 0
    }
    echo "web deps: fetching $name $v failed: $(echo "$log" | grep -v 'unsandboxed' | tail -n 2 | tr '\n' ' ')" >&2
  done
  echo "web deps: error: no source of $name $upstream can be fetched from the configured archive." >&2
  echo "web deps: the archive lists: $(apt-cache showsrc "$name" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | tr '\n' ' ')" >&2
  echo "web deps: check the deb-src entries (web/deps/sources.sh) and the network, or update the pins in $0." >&2
  return 1
}

for pin in "${pins[@]}"; do
  name=${pin%%=*}
  plain=$(fetch_source "$name" "${pin#*=}") || exit 1
  echo "$name $plain" >>"$prefix/versions.txt"
  dpkg-source --no-check -x "$downloads/${name}_${plain}.dsc" "$work/$name" >/dev/null
done

# Optimised for size: the page's first download is what a phone on a slow connection waits for.
# -Oz rather than -Os: 4 KB less program, the engine's frame cost and the first frame the same.
cflags=(-Oz -I"$prefix/include")
# CMake projects: the emulator runs try_run checks under plain node (emcmake's default flags
# are refused by newer node), and libraries are looked up in the prefix only.
cmake_common=(
  -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_C_FLAGS_MINSIZEREL="-Oz -DNDEBUG" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/node-emulator.sh"
)
emcmake_build() {  # source dir, extra cmake arguments...
  local src=$1; shift
  emcmake cmake -S "$src" -B "$src/build" "${cmake_common[@]}" "$@" >"$src/configure.log" 2>&1 \
    || { tail -30 "$src/configure.log"; exit 1; }
  cmake --build "$src/build" -j "$jobs" >"$src/build.log" 2>&1 || { tail -30 "$src/build.log"; exit 1; }
  cmake --install "$src/build" >/dev/null
}
# Compiles the given C files (relative to the source dir) into one static library.
compile_lib() {  # source dir, library name, flags..., -- files...
  local src=$1 lib=$2; shift 2
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  local objs=() f
  mkdir -p "$src/obj"
  for f in "$@"; do objs+=("$src/obj/${f//\//_}.o"); done
  for f in "$@"; do echo "emcc ${cflags[*]} ${flags[*]} -c $src/$f -o $src/obj/${f//\//_}.o"; done \
    | xargs -P "$jobs" -I{} sh -c '{}'
  emar rcs "$prefix/lib/$lib" "${objs[@]}"
}

# zlib: its CMake file wants a file the Debian source drops; the library is a handful of C files.
src=$work/zlib
# As zlib's configure does on a system with unistd.h.
sed -i 's/^#ifdef HAVE_UNISTD_H\(.*\) may be/#if 1\1 was/' "$src/zconf.h"
compile_lib "$src" libz.a -- adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
  infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"

# libpng: with its prebuilt configuration header, no configure step is needed.
src=$work/libpng1.6
cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
compile_lib "$src" libpng16.a -DPNG_ARM_NEON_OPT=0 -- png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c \
  pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
ln -sf libpng16.a "$prefix/lib/libpng.a"
cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$prefix/include/"

# SQLite: the amalgamation is generated from the source tree with the host's compiler and tclsh.
# One connection on one thread, rollback journal (no shared memory in the page), and none of the
# SQL the key-value store never speaks (it needs tables, a primary key, upsert, transactions and
# the application_id, synchronous and quick_check pragmas): a third of SQLite's code, which every
# first visit downloads before its first frame. The parser and the keyword table are generated
# with the same omissions, as those options require; the file format is untouched.
sqlite_flags=(-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_WAL
  -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_UTF16
  -DSQLITE_OMIT_JSON -DSQLITE_OMIT_COMPLETE -DSQLITE_OMIT_TRACE -DSQLITE_DQS=0 -DSQLITE_UNTESTABLE
  -DSQLITE_OMIT_ALTERTABLE -DSQLITE_OMIT_ANALYZE -DSQLITE_OMIT_AUTHORIZATION
  -DSQLITE_OMIT_AUTOINCREMENT -DSQLITE_OMIT_AUTOMATIC_INDEX -DSQLITE_OMIT_AUTOVACUUM -DSQLITE_OMIT_BLOB_LITERAL
  -DSQLITE_OMIT_CAST -DSQLITE_OMIT_CHECK -DSQLITE_OMIT_COMPOUND_SELECT
  -DSQLITE_OMIT_CTE -DSQLITE_OMIT_DATETIME_FUNCS -DSQLITE_OMIT_DECLTYPE -DSQLITE_OMIT_DESERIALIZE
  -DSQLITE_OMIT_EXPLAIN -DSQLITE_OMIT_FOREIGN_KEY -DSQLITE_OMIT_GENERATED_COLUMNS -DSQLITE_OMIT_GET_TABLE
  -DSQLITE_OMIT_HEX_INTEGER -DSQLITE_OMIT_INCRBLOB -DSQLITE_OMIT_INTROSPECTION_PRAGMAS
  -DSQLITE_OMIT_LIKE_OPTIMIZATION -DSQLITE_OMIT_LOCALTIME -DSQLITE_OMIT_OR_OPTIMIZATION -DSQLITE_OMIT_REINDEX
  -DSQLITE_OMIT_SCHEMA_PRAGMAS -DSQLITE_OMIT_TCL_VARIABLE -DSQLITE_OMIT_TRIGGER -DSQLITE_OMIT_TRUNCATE_OPTIMIZATION
  -DSQLITE_OMIT_VIEW -DSQLITE_OMIT_VIRTUALTABLE -DSQLITE_OMIT_WINDOWFUNC -DSQLITE_OMIT_XFER_OPT
  -DSQLITE_OMIT_BETWEEN_OPTIMIZATION -DSQLITE_OMIT_FLAG_PRAGMAS -DSQLITE_OMIT_BTREECOUNT)
src=$work/sqlite3
(cd "$src" && mkdir -p host && cd host && ../configure --disable-tcl --disable-math >/dev/null 2>&1 \
  && make -j "$jobs" OPTS="${sqlite_flags[*]}" sqlite3.c >/dev/null 2>&1) \
  || { echo "web deps: generating the SQLite amalgamation failed"; exit 1; }
compile_lib "$src/host" libsqlite3.a "${sqlite_flags[@]}" -- sqlite3.c
cp "$src/host/sqlite3.h" "$prefix/include/"

# libjpeg-turbo: no SIMD in WebAssembly, and no arithmetic coding, which no browser decodes either.
# Nor what the engine never asks for: it reads and writes with the default accurate integer DCT
# at full size, fancy upsampling and the standard Huffman tables of a baseline file, so the fast
# and floating-point DCTs, the scaled IDCTs, the colour quantizers, merged upsampling, input
# smoothing, optimised Huffman tables and progressive writing are left out (progressive files
# are still read).
for option in DCT_IFAST_SUPPORTED DCT_FLOAT_SUPPORTED IDCT_SCALING_SUPPORTED QUANT_1PASS_SUPPORTED \
  QUANT_2PASS_SUPPORTED UPSAMPLE_MERGING_SUPPORTED INPUT_SMOOTHING_SUPPORTED ENTROPY_OPT_SUPPORTED \
  C_PROGRESSIVE_SUPPORTED C_MULTISCAN_FILES_SUPPORTED; do
  sed -i "s|^#define $option\\b.*|/* $option left out */|" "$work/libjpeg-turbo/jmorecfg.h"
  grep -q "$option left out" "$work/libjpeg-turbo/jmorecfg.h" || { echo "web deps: libjpeg-turbo has no $option"; exit 1; }
done
emcmake_build "$work/libjpeg-turbo" -DWITH_SIMD=0 -DWITH_ARITH_ENC=0 -DWITH_ARITH_DEC=0 -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DWITH_TURBOJPEG=0 \
  -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"

# FreeType against the zlib above (its own copy of zlib would clash), nothing else, and with
# only the modules a TrueType font needs: the bundled font carries its own hinting, which the
# TrueType driver runs at the normal hinting the labels ask for, so the autohinter (and its
# tables for every script) never runs; nothing asks for glyph names, so no PostScript names.
cat >"$work/freetype/include/freetype/config/ftmodule.h" <<'MODULES'
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
# Nor what a plain TrueType file never holds: compressed, Mac, variable, colour or SVG fonts,
# glyph names, BDF properties.
for option in FT_CONFIG_OPTION_USE_LZW FT_CONFIG_OPTION_USE_ZLIB FT_CONFIG_OPTION_POSTSCRIPT_NAMES \
  FT_CONFIG_OPTION_ADOBE_GLYPH_LIST FT_CONFIG_OPTION_MAC_FONTS FT_CONFIG_OPTION_GUESSING_EMBEDDED_RFORK \
  FT_CONFIG_OPTION_INCREMENTAL FT_CONFIG_OPTION_SVG TT_CONFIG_OPTION_COLOR_LAYERS TT_CONFIG_OPTION_POSTSCRIPT_NAMES \
  TT_CONFIG_OPTION_GX_VAR_SUPPORT TT_CONFIG_OPTION_BDF; do
  sed -i "s|^#define $option\\b.*|/* $option left out */|" "$work/freetype/include/freetype/config/ftoption.h"
  grep -q "$option left out" "$work/freetype/include/freetype/config/ftoption.h" || { echo "web deps: FreeType has no $option"; exit 1; }
done
emcmake_build "$work/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON

# SDL2: static and without threads (the page runs on the browser's main thread).
# Without the subsystems the game never opens, and without the parts of its video layer that
# the game's WebGL renderer never calls: the software renderer, YUV formats, run-length
# encoded surfaces and the generated blitters for blending, colour modulation and scaling
# (plain format conversions keep their own blitters).
emcmake_build "$work/libsdl2" \
  -DCMAKE_C_FLAGS="-DSDL_VIDEO_RENDER_SW=0 -DSDL_HAVE_YUV=0 -DSDL_HAVE_RLE=0 -DSDL_HAVE_BLIT_AUTO=0" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF \
  -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_SENSOR=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF \
  -DSDL_MISC=OFF -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF

# SDL2_mixer with only its built-in MP3 decoder (and WAV, which needs nothing).
src=$work/libsdl2-mixer
compile_lib "$src" libSDL2_mixer.a -I"$prefix/include/SDL2" -I"$src/include" -I"$src/src" -I"$src/src/codecs" \
  -DMUSIC_MP3_DRMP3 -DMUSIC_WAV -- \
  src/effect_position.c src/effect_stereoreverse.c src/effects_internal.c src/mixer.c src/music.c src/utils.c \
  src/codecs/load_aiff.c src/codecs/load_voc.c src/codecs/mp3utils.c src/codecs/music_drmp3.c src/codecs/music_wav.c
cp "$src/include/SDL_mixer.h" "$prefix/include/SDL2/"

# SDL2_ttf on the FreeType above, without HarfBuzz.
src=$work/libsdl2-ttf
compile_lib "$src" libSDL2_ttf.a -I"$prefix/include/SDL2" -I"$prefix/include/freetype2" -DTTF_USE_HARFBUZZ=0 -- SDL_ttf.c
cp "$src/SDL_ttf.h" "$prefix/include/SDL2/"

rm -rf "$work"
touch "$prefix/.complete"
echo "web deps: built in $(( $(date +%s) - started )) s" >&2
echo "$prefix"
