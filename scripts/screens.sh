#!/usr/bin/env bash
# Draws every panel and state a player can reach, in each of the four themes, with the game's
# own renderer and no display, and writes them to docs/screens/<state>-<theme>.png. The same
# run checks them (texts fit and read, buttons take their taps, every sprite has art).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/screens
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBVANE_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target ui_tests
mkdir -p docs/screens
ORBVANE_SCREENS_DIR="$PWD/docs/screens" "$dir/tests/ui_tests"
echo "screens written to docs/screens"
