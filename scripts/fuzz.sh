#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz) and runs each on its seed corpus for the
# given number of seconds (default 60): scripts/fuzz.sh [seconds] [target...]
# New inputs that reach new code go to build/fuzz/corpus/<name>/, never into the source tree;
# a crash stops that target with its input saved as build/fuzz/crash-<name>-*, and the script
# fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
build=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -DORBVANE_FUZZ=ON -DORBVANE_TESTS=OFF -DORBVANE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz >/dev/null

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for source in tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

failed=0
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=tests/fuzz/corpus/$name
  [ -d "$seeds" ] || seeds=""
  dict=()
  [ -f "tests/fuzz/$name.dict" ] && dict=(-dict="tests/fuzz/$name.dict")
  log="$build/fuzz-$name.log"
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/crash-$name-" "${dict[@]}" "$work" $seeds >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz $name: ${runs} inputs in ${seconds} s, no findings"
  else
    failed=1
    echo "fuzz $name: FOUND A FAULT (see $log)"
    grep -E "ERROR|SUMMARY|check failed|runtime error" "$log" | head -5 || true
  fi
done
exit "$failed"
