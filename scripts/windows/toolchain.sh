#!/usr/bin/env bash
# Makes the Windows (x86_64, MinGW-w64) prefix ready and prints its folder:
# Qt 6.4.2 qtbase, SQLite, libqrencode and libpq, all built from Debian 12's
# own source packages, plus OpenSSL so that libpq speaks TLS, and Qt
# Multimedia (with Qt Network and Qt Shader Tools) for the camera.
#
#   QUORVEL_WIN_TOOLCHAIN=path   a folder holding quorvel-win64-toolchain.tar.xz,
#                                the archive itself, or an unpacked prefix
#                                (default: the team's shared folder beside the
#                                checkout, ../shared/windows, when it is there)
#   QUORVEL_WIN_CACHE=folder     where prefixes are kept (default ~/.cache/quorvel/windows)
#
# Without QUORVEL_WIN_TOOLCHAIN the prefix is built from the source packages
# into the cache (about an hour on two cores), once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${QUORVEL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/windows}
jobs=${JOBS:-$(nproc)}
mkdir -p "$cache"
log() { echo "toolchain: $*" >&2; }

given=${QUORVEL_WIN_TOOLCHAIN:-}
shared=$(cd "$here/../../.." && pwd)/shared/windows
if [ -z "$given" ] && [ -f "$shared/quorvel-win64-toolchain.tar.xz" ]; then
  given=$shared
fi
if [ -n "$given" ] && [ -d "$given" ] && [ -f "$given/quorvel-win64-toolchain.tar.xz" ]; then
  given=$given/quorvel-win64-toolchain.tar.xz
fi

if [ -n "$given" ] && [ -d "$given" ]; then
  [ -f "$given/lib/cmake/Qt6/qt.toolchain.cmake" ] || { log "$given não é um prefixo do Qt para Windows"; exit 1; }
  prefix=$(cd "$given" && pwd)
elif [ -n "$given" ]; then
  [ -f "$given" ] || { log "não encontrado: $given"; exit 1; }
  # one unpacked copy per archive, so a new archive never mixes with an old one
  sum=$(sha256sum "$given" | cut -c1-16)
  prefix=$cache/prefix-$sum/quorvel-win64
  if [ ! -f "$prefix/.unpacked" ]; then
    log "desempacotando $given"
    rm -rf "$cache/prefix-$sum"
    mkdir -p "$cache/prefix-$sum"
    tar xJf "$given" -C "$cache/prefix-$sum"
    # pkg-config files name the folder the prefix was built in
    built_in=$(sed -n 's/^prefix=//p' "$prefix/lib/pkgconfig/Qt6Core.pc")
    sed -i "s|$built_in|$prefix|g" "$prefix"/lib/pkgconfig/*.pc
    touch "$prefix/.unpacked"
  fi
else
  prefix=$cache/built/quorvel-win64
  if [ ! -f "$prefix/.built" ]; then
    log "sem QUORVEL_WIN_TOOLCHAIN: construindo o prefixo a partir dos fontes do Debian (cerca de uma hora)"
    WIN_PREFIX=$prefix JOBS=$jobs bash "$here/build-prefix.sh" "$cache/work" >&2
    touch "$prefix/.built"
  fi
fi

# libpq with TLS: OpenSSL from Debian's source, then libpq built again on it.
# Kept in the prefix, so this runs once per prefix.
if [ ! -f "$prefix/.tls" ]; then
  log "OpenSSL e libpq com TLS (uma vez por prefixo)"
  WIN_PREFIX=$prefix JOBS=$jobs bash "$here/build-tls.sh" "$cache/work" >&2
  touch "$prefix/.tls"
fi

# Qt Multimedia with its Media Foundation backend, for the photo desk's
# camera: built from Debian's source once per prefix, into a staging folder
# first, then added to the prefix.
if [ ! -f "$prefix/.multimedia" ]; then
  log "Qt Multimedia (uma vez por prefixo)"
  WIN_PREFIX=$prefix JOBS=$jobs bash "$here/build-multimedia.sh" "$cache/work-multimedia" >&2
  touch "$prefix/.multimedia"
fi

# Qt's Portuguese texts where Qt itself looks for them (the tests load Qt
# from the prefix; the program carries its own beside it)
if [ ! -f "$prefix/translations/qtbase_pt_BR.qm" ] && [ -f /usr/share/qt6/translations/qtbase_pt_BR.qm ]; then
  mkdir -p "$prefix/translations"
  cp /usr/share/qt6/translations/qtbase_pt_BR.qm "$prefix/translations/"
fi

echo "$prefix"
