#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
# With a Windows toolchain (QUORVEL_WIN_TOOLCHAIN=folder or archive, or the
# team's shared folder beside the checkout; see scripts/windows/toolchain.sh),
# or QUORVEL_WINDOWS=1 to build one from Debian's sources first (about an
# hour), the Windows program is then built and its tests run under Wine
# (scripts/windows/test.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/deps.sh

build=${QUORVEL_TEST_BUILD:-build-test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WARNINGS_AS_ERRORS=ON ${QUORVEL_CMAKE_ARGS:-}
cmake --build "$build" --parallel "$(nproc)"

started=$(date +%s)
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
echo "testes no Linux: $(( $(date +%s) - started )) s"

if [ -n "${QUORVEL_WIN_TOOLCHAIN:-}" ] || [ "${QUORVEL_WINDOWS:-}" = 1 ] \
   || [ -f "$here/../shared/windows/quorvel-win64-toolchain.tar.xz" ]; then
  unset QT_QPA_PLATFORM
  QUORVEL_TEST_BUILD=$build bash scripts/windows/test.sh
else
  echo "Windows: não testado (QUORVEL_WIN_TOOLCHAIN=pasta do prefixo, ou QUORVEL_WINDOWS=1 para construí-lo)"
fi
