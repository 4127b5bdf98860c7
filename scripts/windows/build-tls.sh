#!/usr/bin/env bash
# Adds TLS to a Windows prefix: OpenSSL 3 from Debian 12's source package as
# DLLs, then libpq built again from Debian's PostgreSQL 15 source with
# OpenSSL, so a shared register can ask for sslmode=verify-full on Windows too.
# Usage: WIN_PREFIX=prefix JOBS=2 build-tls.sh WORKDIR
set -euo pipefail
work=${1:?work folder}
prefix=${WIN_PREFIX:?WIN_PREFIX}
jobs=${JOBS:-2}
host=x86_64-w64-mingw32
mkdir -p "$work"
cd "$work"

src=$work/src.sources
sed 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources > "$src"
aptsrc() { apt-get -o Dir::Etc::sourcelist="$src" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$work/lists" "$@"; }
mkdir -p "$work/lists/partial"
fetched=
for p in openssl postgresql-15; do
  ls -d "$p"-*/ >/dev/null 2>&1 && continue
  [ -n "$fetched" ] || { aptsrc update -qq; fetched=1; }
  # the security suite's newest, else the release's own (a mirror may lack the first)
  aptsrc source -qq "$p" 2>/dev/null && continue
  aptsrc source -qq "$p/bookworm" 2>/dev/null && continue
  # without dpkg-source's patches: the upstream tarball as it is
  orig=$(ls "$p"_*.orig.tar.* | grep -v '\.asc$' | head -1)
  mkdir -p "$p-upstream" && tar xf "$orig" -C "$p-upstream" --strip-components=1
done

# OpenSSL: the libraries only (no tests, no documentation, no command)
if [ ! -f "$prefix/lib/libssl.dll.a" ]; then
  o=$(ls -d openssl-*/ | head -1)
  rm -rf build-openssl && cp -a "$o" build-openssl
  (cd build-openssl &&
   ./Configure mingw64 shared no-tests --prefix="$prefix" --libdir=lib \
     CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib RC=$host-windres >/dev/null &&
   make -j "$jobs" build_libs >/dev/null && make install_dev >/dev/null)
fi

# libpq on that OpenSSL
pgs=$(ls -d postgresql-15-*/ | head -1)
rm -rf build-libpq && cp -a "$pgs" build-libpq
(cd build-libpq &&
 ./configure --host=$host CC=$host-gcc-posix --without-readline --without-zlib --without-icu \
   --with-openssl --with-includes="$prefix/include" --with-libraries="$prefix/lib" \
   --prefix="$prefix" >/dev/null &&
 make -C src/interfaces/libpq -j "$jobs" >/dev/null &&
 make -C src/interfaces/libpq install >/dev/null && make -C src/include install >/dev/null)
echo "TLS pronto em $prefix"
