#!/usr/bin/env bash
# Builds in Release and runs every benchmark; prints one line per figure with its target:
#   name: value (target ...) ok|MISSED [load a b c]
#   scripts/bench.sh [PART...]   only these parts: a benchmark of bench/ by its name
#   (render_frame, engine_frame, ...), or "web" for the browser's figures; all by default.
# Each line ends with the machine's load average when it was printed (1, 5, 15 minutes), since
# the figures follow what else the machine is doing. Exits non-zero when any figure is MISSED
# or a benchmark fails.
set -euo pipefail
cd "$(dirname "$0")/.."
parts=("$@")
# Whether the part is one to run.
wanted() {
  [ ${#parts[@]} -eq 0 ] && return 0
  local p
  for p in "${parts[@]}"; do [ "$p" = "$1" ] && return 0; done
  return 1
}
bash scripts/install-deps.sh >/dev/null
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DORBVANE_TESTS=OFF -DORBVANE_BENCH=ON >/dev/null
# At most four compile jobs: the machines this runs on are shared.
jobs=$(nproc 2>/dev/null || echo 2)
# Only the benchmarks asked for (none for the browser's figures alone), else all of them.
targets=()
for p in "${parts[@]}"; do [ "$p" = web ] || targets+=(--target "$p"); done
if [ ${#parts[@]} -eq 0 ] || [ ${#targets[@]} -gt 0 ]; then
  cmake --build build/bench -j "$((jobs < 4 ? jobs : 4))" "${targets[@]}" >/dev/null
fi
status=0
missed=0
# Figure lines as they come, each with the load average of that moment.
figures() {
  local line
  while IFS= read -r line; do
    [[ "$line" =~ target\ .*\)\ (ok|MISSED)$ ]] || continue
    [[ "$line" == *MISSED ]] && missed=$((missed + 1))
    printf '%s [load %s]\n' "$line" "$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
  done
}
for b in build/bench/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  wanted "$(basename "$b")" || continue
  run=("$b")
  # The render benchmark also measures the real window: give it a display when there is none.
  if [ "$(basename "$b")" = render_frame ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a -s "-screen 0 1080x1920x24" "$b")
  fi
  # The figures are the lines with a target; the rest is Google Benchmark's table.
  figures < <("${run[@]}" --benchmark_color=false --benchmark_min_time=0.2 2>/dev/null || echo "$b: failed (target runs) MISSED")
done
# The browser game in headless Chromium without a GPU: the crowded board against the peer
# page, the still page's CPU against the peer's, the first frame, the page's download.
if wanted web; then
  figures < <(bash platform/web/tools/bench.sh 2>/dev/null || echo "platform/web/tools/bench.sh: failed (target runs) MISSED")
fi
if [ "$missed" -gt 0 ]; then
  echo "$missed figures MISSED"
  status=1
fi
exit $status
