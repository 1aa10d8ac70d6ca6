#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a normal build with warnings as errors,
# then an AddressSanitizer + UndefinedBehaviorSanitizer build, so memory faults fail too.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

run_pass() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DORBVANE_WERROR=ON -DORBVANE_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

echo "== tests"
run_pass build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests under sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_pass build/asan -DCMAKE_BUILD_TYPE=Debug -DORBVANE_SANITIZE=ON
echo "== fuzz targets, a few seconds each on their seed corpus"
bash scripts/fuzz.sh 4
echo "== the game starts and quits headless"
data=$(mktemp -d)
build/test/app/orbvane --headless --frames 10 --data-dir "$data"
rm -rf "$data"
echo "== the browser game in headless Chromium"
bash platform/web/tests/run.sh
echo "all tests passed"
