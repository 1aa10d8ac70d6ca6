#!/usr/bin/env bash
# Builds the browser game into build/web/ and serves it on http://127.0.0.1:8080/.
#   scripts/web.sh [--test] [--no-serve] [--port N]
# The page is ours (platform/web/shell: index.html, the manifest, icons, the service worker) around the
# game's orbvane.js + orbvane.wasm (+ its data file). --test builds the page the browser tests
# drive, with the game's debug hook, into build/web-test/ instead; --no-serve only builds.
# The web libraries come from scripts/web-deps.sh (cached outside the checkout, see there).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-4}
variant=web
serve=1
port=8080
while [ $# -gt 0 ]; do
  case $1 in
    --test) variant=web-test ;;
    --no-serve) serve=0 ;;
    --port) port=$2; shift ;;
    *) echo "usage: scripts/web.sh [--test] [--no-serve] [--port N]" >&2; exit 2 ;;
  esac
  shift
done
out=build/$variant
cmake_dir=build/$variant-cmake

prefix=$(bash scripts/web-deps.sh | tail -n1)
# Emscripten's JavaScript tools need acorn, which Debian installs where only its own node looks.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

options=(-DORBVANE_WEB_DEPS="$prefix")
target=orbvane
if [ "$variant" = web-test ]; then options+=(-DORBVANE_WEB_TEST_HOOKS=ON); fi
# A build folder configured when the page was a project of its own is started afresh.
if grep -qs '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/platform/web$' "$cmake_dir/CMakeCache.txt"; then rm -rf "$cmake_dir"; fi
mkdir -p "$cmake_dir"
emcmake cmake -S . -B "$cmake_dir" "${options[@]}" >"$cmake_dir/configure.log" 2>&1 ||
  { tail -n 40 "$cmake_dir/configure.log"; exit 1; }
cmake --build "$cmake_dir" -j "$jobs" --target "$target" >"$cmake_dir/build.log" 2>&1 ||
  { tail -n 40 "$cmake_dir/build.log"; exit 1; }

# The page: a fresh folder of the shell and the game's files, nothing else.
js=$(find "$cmake_dir" -name "$target.js" -print -quit)
game=$(dirname "${js:-.}")
[ -n "$js" ] && [ -f "$game/$target.wasm" ] || { echo "web: the build made no $target.js + $target.wasm" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
cp -r platform/web/shell/. "$out/"
cp "$js" "$out/orbvane.js"
# The icons packed tighter, every pixel kept: they are a good part of the page's download.
optipng -quiet -o2 -strip all "$out"/icons/*.png
# The loader names its wasm and data files itself.
for f in "$target.wasm" "$target.data"; do
  if [ -f "$game/$f" ]; then cp "$game/$f" "$out/"; fi
done
# The service worker caches the files of this build the page uses under the build's own name.
# Icons the page does not name (the large and maskable ones of the manifest) are left out: only
# installing reads them, the browser fetches them then, and every visit would download them.
python3 - "$out" <<'EOF'
import hashlib, json, os, sys
out = sys.argv[1]
files = sorted(os.path.relpath(os.path.join(d, f), out) for d, _, fs in os.walk(out) for f in fs if f != "sw.js")
digest = hashlib.sha256()
for f in files:
    digest.update(f.encode() + b"\0" + open(os.path.join(out, f), "rb").read())
page = open(os.path.join(out, "index.html")).read()
cached = [f for f in files if not f.startswith("icons/") or f'"{f}"' in page]
sw = os.path.join(out, "sw.js")
text = open(sw).read().replace("@BUILD@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(["./"] + cached))
open(sw, "w").write(text)
EOF
# Each file's brotli copy beside it, which a static host sends a browser that accepts brotli
# (scripts/web-serve.py does): the page's download is these.
node -e '
const fs = require("fs"), path = require("path"), zlib = require("zlib");
const walk = (d) => fs.readdirSync(d, { withFileTypes: true })
  .flatMap((e) => (e.isDirectory() ? walk(path.join(d, e.name)) : [path.join(d, e.name)]));
for (const f of walk(process.argv[1])) {
  const bytes = fs.readFileSync(f);
  const br = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11,
    [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
  if (br.length < bytes.length) fs.writeFileSync(f + ".br", br);
}' "$out"
echo "web: built the page into $out/"

if [ "$serve" = 1 ]; then
  exec python3 scripts/web-serve.py "$out" "$port"
fi
