#!/usr/bin/env bash
# Checks the browser toolchain end to end: builds the web libraries (scripts/web-deps.sh),
# the engine and game libraries and a small SDL program for WebAssembly, then loads the
# program in headless Chromium and checks from a screenshot that SDL's renderer drew its
# rectangle and its line of text on the canvas. Then runs the game itself in our page on the
# browser backend (a test build, with the state dump) for 600 frames, prints the time to its first frame and its frame
# rate, and shoots a ball with a touch drag. Prints build times. Usage: scripts/web-smoke.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build=${1:-build/web-smoke}

start=$SECONDS
prefix=$(bash scripts/web-deps.sh | tail -n1)
echo "web-smoke: libraries ready in $((SECONDS - start)) s"
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

start=$SECONDS
mkdir -p "$build"
emcmake cmake -S . -B "$build" -DORBVANE_WEB_DEPS="$prefix" -DORBVANE_WEB_TEST_HOOKS=ON >"$build/configure.log" 2>&1 ||
  { tail -n 40 "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; exit 1; }
# The smoke program's and the game's pages, as platform/web/CMakeLists.txt builds them.
page=$build/platform/web
echo "web-smoke: engine, game, smoke program and game page built in $((SECONDS - start)) s"

tmp=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
python3 scripts/web-serve.py "$page" 0 >"$tmp/serve.log" 2>&1 &
server=$!
url=""
for _ in $(seq 50); do
  url=$(sed -n 's/.* on \(http[^ ]*\)$/\1/p' "$tmp/serve.log")
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "web-smoke: the static server did not start"; exit 1; }

flags=(--headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update
  --disable-sync --enable-unsafe-swiftshader --window-size=540,960 --virtual-time-budget=5000)
if [ "$(id -u)" -eq 0 ]; then flags+=(--no-sandbox); fi

# The budget of virtual time does not always cover the first frames, so a blank shot is
# retried a few times before it counts as a failure.
for attempt in 1 2 3 4 5; do
  rm -rf "$tmp/profile"
  shot=$tmp/smoke.png
  chromium "${flags[@]}" --user-data-dir="$tmp/profile" --screenshot="$shot" "${url}index.html" >/dev/null 2>&1 || true
  if [ -f "$shot" ] && python3 - "$shot" <<'EOF'
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color in (2, 6), "unexpected PNG format"
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * channels, [], bytearray(width * channels)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return lambda x, y: tuple(rows[y][x * channels:x * channels + 3])

at = pixels(sys.argv[1])
# The rectangle is orange, the cleared canvas around it dark blue.
inside, outside = at(270, 480), at(20, 20)
# The line of text above it is white: some of its band is, none of it when fonts fail.
white = sum(1 for y in range(60, 140) for x in range(0, 540, 2) if min(at(x, y)) > 200)
ok = inside[0] > 200 and inside[2] < 80 and outside[2] > outside[0] and white > 200
print(f"web-smoke: rectangle {inside}, background {outside}, {white} white text pixels")
sys.exit(0 if ok else 1)
EOF
  then
    mkdir -p "$build/shots" && cp "$shot" "$build/shots/smoke.png"
    echo "web-smoke: SDL drew shapes and text on the canvas (attempt $attempt; screenshot in $build/shots/smoke.png)"
    drawn=1
    break
  fi
done
if [ -z "${drawn:-}" ]; then
  echo "web-smoke: the canvas lacks the rectangle or its text"
  exit 1
fi

# The game page: our shell around the game's files (no service worker, so each run loads
# this build).
mkdir -p "$page/game"
sed '/serviceWorker/,/^    }$/d' platform/web/shell/index.html >"$page/game/index.html"
cp "$page"/orbvane.js "$page"/orbvane.wasm "$page"/orbvane.data "$page/game/"

# The game page, watched in real time over the DevTools protocol: 600 frames, then one finger
# pulls straight down from the launcher, and the game's state must show a ball flying up.
ws_flag=""
node --experimental-websocket -e '' 2>/dev/null && ws_flag=--experimental-websocket
state='(() => { const s = JSON.parse(UTF8ToString(Module._orbvane_state()));
  return s.board ? s.board.filter((b) => b.vy > 1).length : -1; })()'
if ! CDP_DRAG=270,712,270,862 CDP_AFTER_MS=200 CDP_EVAL="$state" \
    node $ws_flag platform/web/tools/cdp-shot.js "${url}game/index.html" "$build/shots/game.png" 600 >"$tmp/game.json"; then
  echo "web-smoke: the game page did not reach 600 frames: $(cat "$tmp/game.json")"
  exit 1
fi
python3 - "$tmp/game.json" <<'EOF'
import json, sys
d = json.load(open(sys.argv[1]))
print(f"web-smoke: the game ran {d['frames']} frames; first frame {d['firstFrameMs']} ms after navigation, "
      f"{d['fps']} fps")
if not d.get("eval") or d["eval"] < 1:
    print(f"web-smoke: a touch drag from the launcher shot no ball: {d}")
    sys.exit(1)
print("web-smoke: a touch drag from the launcher shot a ball")
EOF
echo "web-smoke: screenshot in $build/shots/game.png"
