#!/usr/bin/env bash
# Installs the browser build's toolchain (Debian's Emscripten) and builds the libraries the
# browser build links for WebAssembly, static, from Debian's own source packages. Results are
# cached outside the checkout (ORBVANE_WEB_DEPS_CACHE, default ~/.cache/orbvane/web-deps), so a
# fresh clone reuses them; they are keyed by the toolchain's and each source package's version,
# so a rerun only checks and a version bump rebuilds just what changed.
#
# Reports progress on stderr and prints only the install prefix on stdout. The prefix holds
# include/ and lib/ for SDL2, Box2D, SQLite, FreeType, SDL2_ttf, SDL2_image and the
# header-only libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# --- Debian packages: the toolchain, the header-only libraries, the browser for the tests,
# a WebSocket module for driving it where node has none built in, fonttools, whose pyftsubset
# cuts the page's fonts down to the glyphs the game draws, and optipng, which packs the page's
# icons tighter without changing a pixel.
PACKAGES=(
  emscripten binaryen node-acorn cmake dpkg-dev xz-utils tcl fonttools optipng
  nlohmann-json3-dev libcereal-dev libcli11-dev libglm-dev
  chromium node-ws
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
if [ "${#missing[@]}" -gt 0 ]; then
  echo "web-deps: installing ${missing[*]}" >&2
  $SUDO apt-get update -q >&2
  updated=1
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# Emscripten's JavaScript tools need acorn; Debian installs it where only Debian's node looks.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# --- Source packages need a deb-src entry for the archive the machine already uses.
has_sources() { apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; }
if ! has_sources; then
  [ "$updated" = 1 ] || $SUDO apt-get update -q >&2
  if ! has_sources; then
    echo "web-deps: adding deb-src entries for the configured Debian archive" >&2
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $SUDO tee /etc/apt/sources.list.d/orbvane-deb-src.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        $SUDO tee /etc/apt/sources.list.d/orbvane-deb-src.list >/dev/null
    else
      echo "web-deps: no Debian archive configured in /etc/apt" >&2
      exit 1
    fi
    $SUDO apt-get update -q >&2
    has_sources || { echo "web-deps: the archive offers no source packages" >&2; exit 1; }
  fi
fi

emver=$(dpkg-query -W -f='${Version}' emscripten)
deps=${ORBVANE_WEB_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orbvane/web-deps}
work=$deps/emscripten-$emver
prefix=$work/prefix
mkdir -p "$work/src" "$work/build" "$prefix/include" "$prefix/lib" "$prefix/stamps"
ln -sfn "emscripten-$emver" "$deps/current"

# The candidate version of a source package, as apt-get source would fetch it.
src_version() {
  apt-get source --print-uris "$1" 2>/dev/null | sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -n1
}

# Fetches and unpacks a source package (Debian's patches applied) once per version; prints
# the tree's directory.
fetch_source() {
  local pkg=$1 ver=$2 dir=$work/src/$1_$2
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -q "$pkg" >"$dir/fetch.log" 2>&1) ||
      { cat "$dir/fetch.log" >&2; echo "web-deps: cannot fetch $pkg $ver" >&2; exit 1; }
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# Runs a build step once per stamp; a failed step leaves no stamp and shows its log.
build_once() {
  local stamp=$1 name=$2; shift 2
  if [ -f "$prefix/stamps/$stamp" ]; then
    echo "web-deps: $name cached" >&2
    return
  fi
  local log=$work/build/$stamp.log start=$SECONDS
  echo "web-deps: building $name" >&2
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "web-deps: building $name failed (log: $log)" >&2
    exit 1
  fi
  echo "web-deps: $name built in $((SECONDS - start)) s" >&2
  touch "$prefix/stamps/$stamp"
}

cmake_lib() {
  local src=$1 bdir=$2; shift 2
  rm -rf "$bdir"
  emcmake cmake -S "$src" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$bdir" -j "$jobs"
  cmake --install "$bdir"
}

# --- SDL2: video on WebGL, audio on Web Audio, no threads.
sdl_ver=$(src_version libsdl2)
sdl_src=$(fetch_source libsdl2 "$sdl_ver")
build_once "libsdl2_$sdl_ver" "SDL2 $sdl_ver" cmake_lib "$sdl_src" "$work/build/libsdl2" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_PTHREADS=OFF -DSDL_TEST=OFF

# --- Box2D.
box_ver=$(src_version box2d)
box_src=$(fetch_source box2d "$box_ver")
build_once "box2d_$box_ver" "Box2D $box_ver" cmake_lib "$box_src" "$work/build/box2d" \
  -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF

# --- SQLite: the amalgamation is generated from Debian's source tree with the host's tools
# (tclsh), then compiled for the web without threads or extension loading, for size (the
# preferences are a few rows; the page's download is what a phone waits for), without the
# parts the preferences never use (JSON, UTF-16, tracing, shared cache, the deprecated calls).
sqlite_ver=$(src_version sqlite3)
sqlite_src=$(fetch_source sqlite3 "$sqlite_ver")
build_sqlite() {
  local b=$work/build/sqlite3
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && "$sqlite_src/configure" --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c)
  emcc -Os -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 \
    -DSQLITE_OMIT_JSON -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_TRACE -DSQLITE_OMIT_SHARED_CACHE \
    -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_PROGRESS_CALLBACK -DSQLITE_OMIT_COMPLETE \
    -DSQLITE_OMIT_GET_TABLE -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$b/sqlite3ext.h" "$prefix/include/"
}
build_once "sqlite3_${sqlite_ver}_small" "SQLite $sqlite_ver" build_sqlite

# --- FreeType (no compressed fonts, no PNG glyphs, no shaping) and SDL2_ttf over it. Only the
# modules TrueType fonts need (web/compat/ftmodule.h, found before the source's own), for size.
ft_ver=$(src_version freetype)
ft_src=$(fetch_source freetype "$ft_ver")
build_freetype() {
  local bdir=$work/build/freetype
  rm -rf "$bdir"
  emcmake cmake -S "$ft_src" -B "$bdir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-Os -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  mkdir -p "$bdir/include/freetype/config"
  cp "$root/web/compat/ftmodule.h" "$bdir/include/freetype/config/ftmodule.h"
  cmake --build "$bdir" -j "$jobs"
  cmake --install "$bdir"
}
build_once "freetype_${ft_ver}_truetype" "FreeType $ft_ver" build_freetype
ttf_ver=$(src_version libsdl2-ttf)
ttf_src=$(fetch_source libsdl2-ttf "$ttf_ver")
build_once "libsdl2-ttf_${ttf_ver}_sdl${sdl_ver}_ft${ft_ver}" "SDL2_ttf $ttf_ver" \
  cmake_lib "$ttf_src" "$work/build/libsdl2-ttf" \
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF

# --- SDL2_image on its built-in decoders (stb), for loading and saving PNG.
img_ver=$(src_version libsdl2-image)
img_src=$(fetch_source libsdl2-image "$img_ver")
build_once "libsdl2-image_${img_ver}_sdl${sdl_ver}" "SDL2_image $img_ver" \
  cmake_lib "$img_src" "$work/build/libsdl2-image" \
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_BACKEND_STB=ON \
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF

# --- Header-only libraries, copied from the Debian -dev packages (not the whole host
# include directory, which would bring the host's C library headers along).
copy_headers() {
  local pkg=$1; shift
  local ver
  ver=$(dpkg-query -W -f='${Version}' "$pkg")
  local stamp=headers_${pkg}_$ver
  [ -f "$prefix/stamps/$stamp" ] && return
  for d in "$@"; do
    rm -rf "${prefix:?}/include/$d"
    cp -r "/usr/include/$d" "$prefix/include/$d"
  done
  touch "$prefix/stamps/$stamp"
}
copy_headers nlohmann-json3-dev nlohmann
copy_headers libcereal-dev cereal
copy_headers libcli11-dev CLI
copy_headers libglm-dev glm

echo "web-deps: ready" >&2
echo "$prefix"
