#!/usr/bin/env bash
# Builds the test page (scripts/web.sh --test: the web libraries come from scripts/web-deps.sh,
# cached outside the checkout), installs puppeteer-core from the lockfile and runs the browser
# tests in Debian's headless Chromium. Where Chromium cannot start at all, says so in one line
# and passes. Usage: platform/web/tests/run.sh [TEST_FILE...]
set -euo pipefail
cd "$(dirname "$0")/../../.."

bash scripts/web.sh --test --no-serve

bash platform/web/tests/deps.sh
cd platform/web/tests
probe=$(node -e 'const r = require("./harness").chromiumStarts(); console.log(r.ok ? "ok" : r.why)')
if [ "$probe" != ok ]; then
  echo "web tests: skipped: Chromium cannot start here ($probe)"
  exit 0
fi

# Two pages at a time: each Chromium draws WebGL on the CPU.
concurrency=()
if node --test-concurrency=2 -e '' 2>/dev/null; then concurrency=(--test-concurrency=2); fi
if [ $# -eq 0 ]; then set -- *.test.js; fi
exec node --test "${concurrency[@]}" "$@"
