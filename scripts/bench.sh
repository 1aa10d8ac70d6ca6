#!/usr/bin/env bash
# Builds in Release and runs every benchmark; prints one line per figure with its target:
#   name: value (target ...) ok|MISSED
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DORBVANE_TESTS=OFF -DORBVANE_BENCH=ON >/dev/null
# At most four compile jobs: the machines this runs on are shared.
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build build/bench -j "$((jobs < 4 ? jobs : 4))" >/dev/null
status=0
for b in build/bench/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  run=("$b")
  # The render benchmark also measures the real window: give it a display when there is none.
  if [ "$(basename "$b")" = render_frame ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1080x1920x24" "$b")
  fi
  out=$("${run[@]}" --benchmark_color=false --benchmark_min_time=0.2 2>/dev/null) || status=1
  # The figures are the lines with a target; the rest is Google Benchmark's table.
  grep -E 'target .*\) (ok|MISSED)$' <<<"$out" || true
done
# The browser game in headless Chromium without a GPU: the crowded board against the peer
# page, the still page's CPU against the peer's, the first frame, the page's download.
bash platform/web/tools/bench.sh 2>/dev/null || status=1
exit $status
