#!/usr/bin/env bash
# Runs one Windows program under Wine: ctest's emulator for the Windows build.
# scripts/windows/test.sh sets the prefix, the DLL path and the plugins.
set -euo pipefail
# Wine keeps QT_* variables for its own side and hands the program WINEQT_*
# under the QT_ name: what the tests set for Qt goes over under that name.
while IFS='=' read -r -d '' name value; do
  case "$name" in QT_*) export "WINE$name=$value" ;; esac
done < <(env -0)

# A test's log asked for on standard output ("-o -,txt") never reaches a pipe
# from a program under Wine: it goes to a file, shown once the test ends.
args=() log=
while [ $# -gt 0 ]; do
  if [ "$1" = -o ] && [ "${2:-}" = "-,txt" ]; then
    log=$(mktemp -t quorvel-test.XXXXXX)
    args+=(-o "Z:${log//\//\\},txt")
    shift 2
    continue
  fi
  args+=("$1")
  shift
done
status=0
"${QUORVEL_WINE:-wine}" "${args[@]}" || status=$?
if [ -n "$log" ]; then
  cat "$log"
  rm -f "$log"
fi
exit $status
