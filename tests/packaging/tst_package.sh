#!/usr/bin/env bash
# Makes the .deb from a built tree and checks what it holds and declares.
# tst_package.sh <build dir> <version> <data root>
set -uo pipefail
build=$1 version=$2 data_root=$3

for tool in cpack dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool não está instalado (bash scripts/deps.sh instala)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/quorvel_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -R "$work/out"; echo "FAIL: $deb não foi gerado"; exit 1; }

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quorvel ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), esperado $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "sem Maintainer"
[ -n "$(field Section)" ] || fail "sem Section"
[ -n "$(field Description)" ] || fail "sem Description"
depends=$(field Depends)
# Computed from the links (shlibdeps), and what no link shows.
for need in libqt6core6 libqt6widgets6 libqt6multimedia6 libc6 adduser libqt6sql6-sqlite qt6-qpa-plugins gstreamer1.0-plugins-good \
            qt6-translations-l10n fonts-liberation fonts-dejavu-core; do
  grep -Eq "(^|, )$need( |,|$)" <<<"$depends" || fail "Depends sem $need: $depends"
done
dpkg-deb -f "$deb" Description | awk 'length > 80 { bad = 1 } END { exit bad }' ||
  fail "descrição com linha de mais de 80 colunas"

# Contents.
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $1, $2, $6 }' >"$work/contents"
has() { grep -q " $1\$" "$work/contents" || fail "falta $1"; }
has /usr/bin/quorvel
has /usr/sbin/quorvel-setup
has /usr/sbin/quorvel-import
has /usr/share/applications/quorvel.desktop
has /usr/share/metainfo/br.com.tamblico.quorvel.metainfo.xml
has /usr/share/man/man1/quorvel.1.gz
has /usr/share/man/man8/quorvel-setup.8.gz
has /usr/share/man/man8/quorvel-import.8.gz
has /usr/share/doc/quorvel/copyright
has /usr/share/doc/quorvel/changelog.gz
sizes="16 22 24 32 48 64 128 256"
for s in $sizes; do has "/usr/share/icons/hicolor/${s}x${s}/apps/quorvel.png"; done
grep -Eq '^-rwxr-xr-x root/root /usr/bin/quorvel$' "$work/contents" || fail "modo ou dono de /usr/bin/quorvel"
grep -Eq '^-rwxr-xr-x root/root /usr/sbin/quorvel-setup$' "$work/contents" || fail "modo ou dono de quorvel-setup"
grep -Eq '^-rwxr-xr-x root/root /usr/sbin/quorvel-import$' "$work/contents" || fail "modo ou dono de quorvel-import"
# Everything under /usr: the register and its folder are made on the machine, never shipped.
outside=$(awk '$3 !~ "^/usr(/|$)" && $3 != "/"' "$work/contents")
[ -z "$outside" ] || fail "arquivos fora de /usr: $outside"
grep -q " ${data_root}" "$work/contents" && fail "o pacote traz a pasta de dados"

dpkg-deb -x "$deb" "$work/root"
for s in $sizes; do
  png="$work/root/usr/share/icons/hicolor/${s}x${s}/apps/quorvel.png"
  [ -f "$png" ] || continue
  # Width and height from the PNG header, big-endian at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print ($1*16777216 + $2*65536 + $3*256 + $4), ($5*16777216 + $6*65536 + $7*256 + $8) }')
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "ícone ${s}x${s} tem ${w}x${h}"
done
for gz in usr/share/man/man1/quorvel.1.gz usr/share/man/man8/quorvel-setup.8.gz usr/share/man/man8/quorvel-import.8.gz usr/share/doc/quorvel/changelog.gz; do
  gzip -t "$work/root/$gz" 2>/dev/null || fail "$gz não é gzip válido"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/root/usr/share/applications/quorvel.desktop" || fail "desktop-file-validate"
  grep -qx 'Exec=quorvel' "$work/root/usr/share/applications/quorvel.desktop" || fail "Exec do menu"
  grep -qx 'Icon=quorvel' "$work/root/usr/share/applications/quorvel.desktop" || fail "Icon do menu"
else
  echo "desktop-file-validate não está instalado; verificação omitida"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/br.com.tamblico.quorvel.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "appstreamcli validate"; }
else
  echo "appstreamcli não está instalado; verificação omitida"
fi

# Control scripts: valid shell, the group made and the folder prepared, nothing deleted.
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
  [ -x "$work/control/$script" ] || { fail "falta $script executável"; continue; }
  sh -n "$work/control/$script" || fail "$script: erro de sintaxe"
  grep -Eq '(^|[;&|[:space:]])(rm|rmdir|delgroup|deluser)[[:space:]]' "$work/control/$script" && fail "$script apaga algo"
done
grep -q 'addgroup --system quorvel' "$work/control/postinst" || fail "postinst não cria o grupo"
grep -q 'quorvel-setup --group quorvel' "$work/control/postinst" || fail "postinst não prepara a pasta de dados"
grep -q 'adduser <usuário> quorvel' "$work/control/postinst" || fail "postinst não diz como incluir um operador"
grep -q "$data_root" "$work/control/postrm" || fail "postrm não diz onde fica o cadastro"

if [ "$failures" -ne 0 ]; then
  echo "$failures falha(s)"
  exit 1
fi
echo "PASS: $(basename "$deb")"
