#!/usr/bin/env bash
# Gathers what the Windows program needs into one folder: the program and its
# tools, the Qt DLLs and the plugins they load (Qt Multimedia's too), Qt's
# Portuguese texts, SQLite, libqrencode, libpq with OpenSSL, and MinGW's
# runtime. There is no windeployqt here: this list is the deployment.
# tests/packaging's import check fails on any DLL a file here loads that is
# neither here nor Windows'.
# Usage: deploy.sh BUILD PREFIX OUT
set -euo pipefail
build=${1:?build folder}
prefix=${2:?Windows prefix}
out=${3:?output folder}
gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_dlls=/usr/x86_64-w64-mingw32/lib
translations=/usr/share/qt6/translations

rm -rf "$out"
mkdir -p "$out"/{platforms,styles,imageformats,sqldrivers,translations}

for exe in app/Quorvel.exe tools/quorvel-setup/quorvel-setup.exe tools/quorvel-import/quorvel-import.exe \
           tools/quorvel-card/quorvel-cartao.exe; do
  cp "$build/$exe" "$out/"
done

for dll in Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport Qt6Sql Qt6Concurrent; do
  cp "$prefix/bin/$dll.dll" "$out/"
done
cp "$prefix/bin/sqlite3.dll" "$prefix/bin/libpq.dll" "$prefix/bin/libcrypto-3-x64.dll" \
   "$prefix/bin/libssl-3-x64.dll" "$out/"
cp "$(ls "$prefix"/bin/libqrencode.dll "$prefix"/lib/libqrencode.dll 2>/dev/null | head -1)" "$out/"
cp "$gcc_dlls/libstdc++-6.dll" "$gcc_dlls/libgcc_s_seh-1.dll" "$mingw_dlls/libwinpthread-1.dll" "$out/"

# The camera: Qt Multimedia, the Network module it links, and its Media
# Foundation backend.
cp "$prefix/bin/Qt6Multimedia.dll" "$prefix/bin/Qt6Network.dll" "$out/"
mkdir -p "$out/multimedia"
cp "$prefix/plugins/multimedia/windowsmediaplugin.dll" "$out/multimedia/"

# windows: the desk; offscreen: the set-up's checks and IT's scripted starts
cp "$prefix/plugins/platforms/qwindows.dll" "$prefix/plugins/platforms/qoffscreen.dll" "$out/platforms/"
cp "$prefix/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp "$prefix/plugins/imageformats/"{qgif,qico,qjpeg}.dll "$out/imageformats/"
cp "$prefix/plugins/sqldrivers/"{qsqlite,qsqlpsql}.dll "$out/sqldrivers/"
cp "$translations/qtbase_pt_BR.qm" "$out/translations/"

# Release files carry no symbols: the installer stays small
x86_64-w64-mingw32-strip --strip-unneeded "$out"/*.exe "$out"/*.dll "$out"/*/*.dll
echo "implantação: $out ($(du -sh "$out" | cut -f1))"
