#!/usr/bin/env bash
# Adds Qt Multimedia 6.4.2 with its Windows Media Foundation backend to a
# Windows prefix, for the photo desk's camera, built from Debian 12's source
# packages. The prefix's qtbase was built without Qt Network, which Qt
# Multimedia needs, and Qt Multimedia compiles its video shaders with Qt
# Shader Tools: both are built here too (Network alone, from the same qtbase
# source and options). Everything is installed into a staging folder first,
# and copied into the prefix (new files only) when all of it has built, so a
# build using the prefix meanwhile never sees half of it.
# Usage: WIN_PREFIX=prefix JOBS=2 build-multimedia.sh WORKDIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:?work folder}
prefix=${WIN_PREFIX:?WIN_PREFIX}
jobs=${JOBS:-2}
mkdir -p "$work"
cd "$work"
stage=$work/multimedia-stage
staged=$stage$prefix
toolchain=$prefix/share/quorvel/mingw64.cmake
[ -f "$toolchain" ] || toolchain=$here/mingw64.cmake
export WIN_PREFIX=$prefix

src=$work/src.sources
sed 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources > "$src"
aptsrc() { apt-get -o Dir::Etc::sourcelist="$src" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$work/lists" "$@"; }
mkdir -p "$work/lists/partial"
fetched=
for p in qt6-base qt6-shadertools qt6-multimedia; do
  ls -d "$p"-*/ >/dev/null 2>&1 && continue
  [ -n "$fetched" ] || { aptsrc update -qq; fetched=1; }
  aptsrc source -qq "$p" 2>/dev/null && continue
  aptsrc source -qq "$p/bookworm" 2>/dev/null && continue
  orig=$(ls "$p"_*.orig.tar.* | grep -v '\.asc$' | head -1)
  mkdir -p "$p-upstream" && tar xf "$orig" -C "$p-upstream" --strip-components=1
done

# Qt's modules are found in the prefix and in the staging folder alike.
qtcmake=(-DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
         -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
         -DQT_ADDITIONAL_PACKAGES_PREFIX_PATH="$staged" -DCMAKE_PREFIX_PATH="$staged"
         -DCMAKE_FIND_ROOT_PATH="$staged" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF)

# 1. Qt Network: qtbase as build-prefix.sh configures it, with Network; only
# that module is built and installed.
if [ ! -f "$staged/lib/cmake/Qt6Network/Qt6NetworkConfig.cmake" ] && [ ! -f "$prefix/lib/cmake/Qt6Network/Qt6NetworkConfig.cmake" ]; then
  qt=$(ls -d qt6-base-*/ | head -1)
  w=$qt/src/plugins/platforms/windows
  sed -i 's/QT_CONFIG(tabletevent)/0/' "$w"/qwindowscontext.cpp "$w"/qwindowspointerhandler.cpp "$w"/qwindowspointerhandler.h
  sed -i "s/CONDITION QT_FEATURE_tabletevent\$/CONDITION OFF/" "$w"/CMakeLists.txt "$qt"/src/plugins/platforms/direct2d/CMakeLists.txt
  cmake -S "$qt" -B network-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF -DFEATURE_network=ON -DFEATURE_openssl=OFF -DINPUT_openssl=no \
    -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_sql=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_system_md4c=OFF >/dev/null
  nice -n 19 cmake --build network-build -j "$jobs" --target Network
  DESTDIR=$stage cmake -P network-build/src/network/cmake_install.cmake >/dev/null
fi

# 2. Qt Shader Tools for Windows; the shaders are compiled by the host's qsb.
if [ ! -f "$staged/lib/cmake/Qt6ShaderTools/Qt6ShaderToolsConfig.cmake" ] && [ ! -f "$prefix/lib/cmake/Qt6ShaderTools/Qt6ShaderToolsConfig.cmake" ]; then
  st=$(ls -d qt6-shadertools-*/ | head -1)
  cmake -S "$st" -B shadertools-build -G Ninja "${qtcmake[@]}" >/dev/null
  nice -n 19 cmake --build shadertools-build -j "$jobs"
  DESTDIR=$stage cmake --install shadertools-build >/dev/null
fi

# 3. Qt Multimedia, Media Foundation only (no FFmpeg, no GStreamer, no Quick).
if [ ! -f "$staged/lib/cmake/Qt6Multimedia/Qt6MultimediaConfig.cmake" ]; then
  mm=$(ls -d qt6-multimedia-*/ | head -1)
  # Windows' headers as MinGW-w64 spells them, on a file system that tells cases apart.
  names='Dbt|Mferror|InitGuid|Mfapi|Mfidl|Mfreadwrite|Evr|Wmcodecdsp|Propvarutil|Mmdeviceapi|Audioclient|Functiondiscoverykeys_devpkey|Ks|Ksmedia|Dshow|Mmreg'
  { grep -rlE "#include [<\"]($names)\.h[>\"]" "$mm/src" || true; } |
    xargs -r sed -i -E "s/#include [<\"]($names)\.h[>\"]/#include <\L\1.h>/"
  sed -i 's|#include "QUrl.h"|#include <QtCore/qurl.h>|' "$mm/src/plugins/multimedia/windows/player/mfplayercontrol_p.h"
  # and its libraries (Mfplat: libmfplat.a)
  sed -i -E 's/find_library\((WMF_[A-Z0-9_]+) ([A-Za-z0-9]+) /find_library(\1 \L\2 /' "$mm/cmake/FindWMF.cmake"
  cmake -S "$mm" -B multimedia-build -G Ninja "${qtcmake[@]}" -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF \
    -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF >/dev/null
  nice -n 19 cmake --build multimedia-build -j "$jobs"
  DESTDIR=$stage cmake --install multimedia-build >/dev/null
fi

# Into the prefix: only files it does not have yet.
cp -a -n "$staged/." "$prefix/"
echo "Qt Multimedia pronto em $prefix"
