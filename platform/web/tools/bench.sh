#!/usr/bin/env bash
# The browser build's benchmark figures (platform/web/tools/web-bench.js), one line each on stdout:
# builds the game page (scripts/web.sh) and the crowded-board page, then measures both in
# Debian's headless Chromium without a GPU.
set -euo pipefail
cd "$(dirname "$0")/../../.."
bash scripts/web.sh --no-serve >&2
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
emcmake cmake -S platform/web -B build/web-cmake -DORBVANE_WEB_BENCH=ON >/dev/null
cmake --build build/web-cmake -j "${JOBS:-4}" --target orbvane_crowd >/dev/null
bash platform/web/tests/deps.sh
node platform/web/tools/web-bench.js build/web build/web-cmake/crowd
