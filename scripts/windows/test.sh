#!/usr/bin/env bash
# Builds the Windows program (scripts/windows/build.sh) and runs its tests
# under Wine, in a Wine prefix of its own in a temporary folder:
#  - the deployment folder's imports (no DLL left out);
#  - every test program, through ctest with Wine as the emulator, with the
#    Linux PostgreSQL and print servers reachable from Wine;
#  - the deployed Quorvel.exe on Windows' own platform under Xvfb;
#  - a card printed through the Windows printing system to a PDF queue.
#   QUORVEL_WIN_SKIP_BUILD=1   use build-windows as it is
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"
started=$(date +%s)

if [ "${QUORVEL_WIN_SKIP_BUILD:-}" != 1 ]; then
  bash scripts/windows/build.sh
fi
build=${QUORVEL_WIN_BUILD:-build-windows}
deploy=$here/$build/deploy
prefix=$(cat "$build/prefix.txt")

echo "== importações da pasta de implantação"
bash tests/packaging/windows/tst_imports.sh "$deploy"

# The Linux helper that starts the servers the Windows tests reach.
linux_build=${QUORVEL_TEST_BUILD:-build-test}
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_WARNINGS_AS_ERRORS=ON >/dev/null
fi
cmake --build "$linux_build" --target quorvel-test-services >/dev/null

work=$(mktemp -d -t quorvel-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export QUORVEL_WINE=wine
services_pid= print_server= holder_pid=
cleanup() {
  stop_display 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  # The servers stop when the helper's input ends: its only writer goes.
  [ -n "${holder_pid}" ] && kill "$holder_pid" 2>/dev/null
  [ -n "${services_pid}" ] && wait "$services_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "== prefixo do Wine em $WINEPREFIX"
wine wineboot -i >/dev/null 2>&1
wineserver -w

# The servers: NAME=value lines, then "ready".
# The input's one writer is a process of its own, so no program started later
# holds it open and the helper sees its end.
mkfifo "$work/services.in"
sleep infinity > "$work/services.in" &
holder_pid=$!
"$linux_build/tests/support/quorvel-test-services" < "$work/services.in" > "$work/services.out" 2>"$work/services.err" &
services_pid=$!
for _ in $(seq 300); do
  grep -qx ready "$work/services.out" 2>/dev/null && break
  kill -0 "$services_pid" 2>/dev/null || break
  sleep 0.2
done
grep -qx ready "$work/services.out" || { echo "os serviços de teste não começaram:"; cat "$work/services.err"; exit 1; }
while IFS= read -r line; do
  case "$line" in
    "#"*) echo "serviço ausente: ${line#\# }" ;;
    CUPS_SERVER=*) print_server=${line#CUPS_SERVER=}; echo "serviço: $line" ;;
    *=*) export "${line?}"; echo "serviço: $line" ;;
  esac
done < "$work/services.out"

winpath() { winepath -w "$1" 2>/dev/null; }
# Tests load Qt from the prefix (its translations folder holds Qt's
# Portuguese texts), the rest from the deployment; the offscreen platform
# reads its fonts from one folder: the metric-compatible Arial of the tests.
WINEPATH="$(winpath "$prefix/bin");$(winpath "$deploy")"
QT_PLUGIN_PATH=$(winpath "$deploy")
QT_QPA_FONTDIR=$(winpath /usr/share/fonts/truetype/liberation)
export WINEPATH QT_PLUGIN_PATH QT_QPA_FONTDIR

# Wine makes no window without a display, not even the hidden ones Qt's event
# loop needs on the offscreen platform: the tests get a display of their own.
# shellcheck source=../../tests/packaging/windows/xdisplay.sh
. tests/packaging/windows/xdisplay.sh
start_display || { echo "Xvfb e openbox são necessários (bash scripts/deps.sh)"; exit 1; }

echo "== testes sob o Wine"
ctest_started=$(date +%s)
status=0
# No print server for the test programs, as on Linux: a Windows printer would
# be Wine's view of one. Only the printing test below gets the server.
CUPS_SERVER=/nonexistent/quorvel-tests/cups.sock \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" || status=$?
echo "testes sob o Wine: $(( $(date +%s) - ctest_started )) s"

echo "== Quorvel.exe na plataforma do Windows"
bash tests/packaging/windows/tst_start.sh "$deploy" "$work" || status=1

echo "== cartão impresso pela impressão do Windows"
CUPS_SERVER=${print_server:-/nonexistent/quorvel-tests/cups.sock} \
  bash tests/packaging/windows/tst_print.sh "$build" "$work" || status=1

echo "== instalador"
version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
QUORVEL_WIN_DEPLOY=$deploy bash scripts/windows/package.sh
bash tests/packaging/windows/tst_installer.sh "Quorvel-$version-x64.msi" || status=1

echo "Windows: $(( $(date +%s) - started )) s ao todo"
exit $status
