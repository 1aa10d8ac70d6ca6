#!/usr/bin/env bash
# The browser build's benchmark figures (platform/web/tools/web-bench.js), one line each on stdout:
# builds the game page (scripts/web.sh), the crowded-board page and the peer page (bench/peer
# with matter.js from its lockfile), then measures them in Debian's headless Chromium without
# a GPU. Exits non-zero when a figure misses its target.
set -euo pipefail
cd "$(dirname "$0")/../../.."
bash scripts/web.sh --no-serve >&2
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S . -B build/web-cmake -DORBVANE_WEB_BENCH=ON >/dev/null
cmake --build build/web-cmake -j "${JOBS:-4}" --target orbvane_crowd >/dev/null
bash platform/web/tests/deps.sh
bash platform/web/tests/deps.sh bench/peer
rm -rf build/peer
mkdir -p build/peer
cp bench/peer/index.html bench/peer/node_modules/matter-js/build/matter.min.js build/peer/
out=$(node platform/web/tools/web-bench.js build/web build/web-cmake/platform/web/tools build/peer)
echo "$out"
! grep -q 'MISSED$' <<<"$out"
