#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Idempotent: apt-get skips what is already there. With --package, also the tools that build
# and check the Debian package (scripts/package.sh).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev fonts-dejavu-core
  xvfb xauth
  libbox2d-dev
  nlohmann-json3-dev libcereal-dev libcli11-dev libglm-dev
  libcurl4-openssl-dev libsqlite3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 openssl locales
  desktop-file-utils appstream
  xdg-utils  # orbvane:// links reach the build (scripts/register-url-scheme.sh and its test)
  clang libclang-rt-dev  # the fuzz targets: libFuzzer comes with clang's runtime libraries
)
if [ "${1:-}" = "--package" ]; then PACKAGES+=(dpkg-dev lintian file); fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
