#!/usr/bin/env bash
# The npm packages of a folder from its lockfile (npm ci; again only when the lockfile changed):
# by default web/tests' puppeteer-core for the browser tests and benchmarks, which drives
# Debian's Chromium and downloads no browser of its own.  Usage: deps.sh [FOLDER]
set -euo pipefail
cd "${1:-$(dirname "$0")}"
if ! command -v npm >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "web tests: installing nodejs and npm" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends nodejs npm >&2
fi
if ! cmp -s package-lock.json node_modules/.orbvane-lock 2>/dev/null; then
  npm ci --prefer-offline --no-audit --no-fund --loglevel=error >&2
  cp package-lock.json node_modules/.orbvane-lock
fi
