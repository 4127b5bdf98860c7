#!/usr/bin/env bash
# Installs what is missing, builds a release, prepares the data folder and
# starts Quorvel.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash scripts/deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)"

# The data folder lives in a system place: prepare it as root, for this user.
setup=(build/tools/quorvel-setup/quorvel-setup)
if [ "$(id -u)" -ne 0 ]; then
  sudo "${setup[@]}" --owner "$(id -un)"
else
  "${setup[@]}"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Não há tela gráfica (DISPLAY vazio). Para abrir o Quorvel sem tela, use:" >&2
  echo "  sudo apt-get install xvfb xauth && xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi

exec build/app/quorvel
