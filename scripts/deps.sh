#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need,
# only those that are missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n libgl-dev
  libqrencode-dev zbar-tools libbenchmark-dev sqlite3
  fonts-liberation fonts-dejavu-core
  dpkg-dev desktop-file-utils appstream
  cups printer-driver-cups-pdf poppler-utils
)
# sqlite3.h for the search list read with SQLite's own API, and the search benchmark's bare loop.
packages+=(libsqlite3-dev)
# A register on PostgreSQL: Qt's driver for it, and the server the tests start
# on their own (initdb in a temporary folder); no system cluster is needed.
packages+=(libqt6sql6-psql postgresql)
# libpq's headers: long lists on PostgreSQL read on the driver's own session.
packages+=(libpq-dev)
# The photo desk's camera: Qt Multimedia, and the GStreamer elements its
# Linux backend builds the camera's pipeline from.
packages+=(qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# The Windows installer: Debian 12 packs wixl apart from msitools.
packages+=(wixl)
# The Windows program: MinGW-w64 (POSIX threads) for the cross-build, Wine to
# run its tests, msitools for the installer; Xvfb, openbox and xdotool to
# start it on Windows' own platform, ImageMagick for its screenshot.
packages+=(g++-mingw-w64-x86-64-posix wine wine64 msitools xvfb xauth openbox xdotool x11-utils imagemagick)
# Qt Multimedia for Windows compiles its video shaders with the host's qsb.
packages+=(qt6-shadertools-dev)
# The Windows print check measures the calibrated card on the PDF with a
# few lines of Python.
packages+=(python3-minimal)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "deps: tudo instalado"
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: faltam ${missing[*]} e não há sudo; instale-os como root" >&2; exit 1; }
  as_root=(sudo)
fi

echo "deps: instalando ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
