#!/usr/bin/env bash
# Builds the Debian package into build/package/ (orbvane_<version>_<arch>.deb) with Debian's
# hardening flags, and checks it with lintian, which must report no errors.
#   apt-get install ./build/package/orbvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games -DORBVANE_INSTALL_ASSETSDIR=share/games/orbvane -DORBVANE_SYSTEM_FONT=ON \
  -DORBVANE_TESTS=OFF -DORBVANE_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
rm -f build/package/orbvane_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls build/package/orbvane_*.deb)
lintian --fail-on error --info "$deb"
echo "package: $deb"
