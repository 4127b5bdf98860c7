#!/usr/bin/env bash
# Builds the Debian package (a release with Debian's hardening flags) and
# leaves quorvel_<version>_<arch>.deb in the root of the repository.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/deps.sh

build=${QUORVEL_PACKAGE_BUILD:-build-package}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" --parallel "$(nproc)"

rm -f "$build"/cpack/quorvel_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/cpack"
deb=$(ls "$build"/cpack/quorvel_*.deb)
cp "$deb" .
deb=$(basename "$deb")
echo "pacote: $here/$deb"

if command -v lintian >/dev/null; then
  lintian --pedantic "$deb" || true
else
  echo "lintian não está instalado (apt-get install lintian); o pacote não foi verificado por ele."
fi
