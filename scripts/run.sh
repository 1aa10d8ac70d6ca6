#!/usr/bin/env bash
# Sets up, builds and runs the game. Arguments go to the game (see README).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORBVANE_TESTS=OFF -DORBVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)" --target orbvane
# orbvane:// links opened in the desktop start this build; without xdg-utils they cannot, and
# the player is told so instead of finding out when a link does nothing.
if command -v xdg-mime >/dev/null 2>&1; then
  bash scripts/register-url-scheme.sh || echo "run: orbvane:// links were not registered (see above)" >&2
else
  echo "run: xdg-utils is not installed, so orbvane:// links will not open this build (install xdg-utils)" >&2
fi
exec build/release/app/orbvane "$@"
