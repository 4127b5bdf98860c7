#!/usr/bin/env bash
# Every .exe and .dll of the Windows deployment folder loads only DLLs that
# are in the folder or are Windows' own: a DLL left out of the deployment
# would stop the program on an office PC that has no Qt, MinGW or libpq.
# Usage: tst_imports.sh DEPLOY_FOLDER
set -euo pipefail
folder=${1:?deployment folder}
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "SKIP: $objdump não está instalado (binutils-mingw-w64-x86-64)"; exit 77; }

# Windows' own DLLs (lower case) that these files may import (Media Foundation
# and its helpers for the camera's backend).
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll d3d9.dll dwmapi.dll
 dwrite.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll ntdll.dll ole32.dll
 oleaut32.dll secur32.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll
 version.dll winmm.dll winspool.drv ws2_32.dll wtsapi32.dll authz.dll wldap32.dll dnsapi.dll iphlpapi.dll
 winhttp.dll dxva2.dll evr.dll mf.dll mfplat.dll mfreadwrite.dll propsys.dll "

system_dlls=" $(echo $system_dlls) "

declare -A here=()
while IFS= read -r -d '' f; do
  here[$(basename "$f" | tr 'A-Z' 'a-z')]=1
done < <(find "$folder" -maxdepth 1 -type f -iname '*.dll' -print0)

missing=0 checked=0
while IFS= read -r -d '' f; do
  checked=$((checked + 1))
  while read -r dll; do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    case "$lower" in api-ms-win-*|ext-ms-win-*) continue ;; esac
    [[ -n "${here[$lower]:-}" ]] && continue
    [[ "$system_dlls" == *" $lower "* ]] && continue
    echo "FALTA: ${f#"$folder"/} importa $dll, que não está na pasta nem é do Windows"
    missing=$((missing + 1))
  done < <("$objdump" -p "$f" | sed -n 's/^[[:space:]]*DLL Name: //p')
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)

[ "$checked" -gt 0 ] || { echo "nenhum .exe ou .dll em $folder"; exit 1; }

# The program files: GUI or console, and the resources each carries (the
# manifest as text, the version block in UTF-16).
subsystem() { "$objdump" -p "$1" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*//p'; }
for exe in Quorvel.exe quorvel-setup.exe quorvel-import.exe quorvel-cartao.exe; do
  f=$folder/$exe
  want="(Windows CUI)"; [ "$exe" = Quorvel.exe ] && want="(Windows GUI)"
  [ "$(subsystem "$f")" = "$want" ] || { echo "FALTA: $exe não é $want"; missing=$((missing + 1)); }
  narrow=$(strings -a "$f") wide=$(strings -a -el -n 3 "$f")
  for text in PerMonitorV2 asInvoker Microsoft.Windows.Common-Controls; do
    grep -q "$text" <<<"$narrow" || { echo "FALTA: o manifesto de $exe não diz $text"; missing=$((missing + 1)); }
  done
  for text in Tamblico Quorvel "$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../../CMakeLists.txt")"; do
    grep -qx "$text" <<<"$wide" || { echo "FALTA: a versão de $exe não diz $text"; missing=$((missing + 1)); }
  done
done
if [ "$missing" -gt 0 ]; then
  echo "$missing faltas em $checked arquivos"
  exit 1
fi
echo "ok: $checked arquivos, todas as DLLs importadas estão na pasta ou são do Windows; manifesto e versão nos programas"
