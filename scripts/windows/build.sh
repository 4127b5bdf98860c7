#!/usr/bin/env bash
# Cross-builds the whole tree for 64-bit Windows (program, tools, tests and
# benchmarks) with warnings as errors, then gathers the deployment folder:
# build-windows/deploy holds Quorvel.exe, the tools and every DLL and plugin
# they load. The tests are run by scripts/windows/test.sh.
#   QUORVEL_WIN_BUILD=folder   the build folder (default build-windows)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"

bash scripts/deps.sh
prefix=$(bash scripts/windows/toolchain.sh)
build=${QUORVEL_WIN_BUILD:-build-windows}

# libqrencode and libpq are found through pkg-config, in the prefix only
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_SYSROOT_DIR=
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$here/scripts/windows/wine-run.sh" ${QUORVEL_WIN_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --parallel "$(nproc)"

bash scripts/windows/deploy.sh "$build" "$prefix" "$build/deploy"
# where the tests find the prefix's DLLs that the program does not ship (Qt6Test)
echo "$prefix" > "$build/prefix.txt"
echo "Windows: $here/$build/deploy"
