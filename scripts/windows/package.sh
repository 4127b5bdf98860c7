#!/usr/bin/env bash
# Builds the Windows program (scripts/windows/build.sh) and makes its
# installer, Quorvel-<version>-x64.msi, here at the repository's root, with
# wixl from every file of the deployment folder (subfolders included).
#   QUORVEL_WIN_DEPLOY=folder   package this deployment folder as it is, without building
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
cd "$here"

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: versão não encontrada em CMakeLists.txt" >&2; exit 1; }

if [ -n "${QUORVEL_WIN_DEPLOY:-}" ]; then
  deploy=$QUORVEL_WIN_DEPLOY
else
  bash scripts/windows/build.sh | tee /dev/stderr >"$here/.package-build.log"
  deploy=$(sed -n 's/^Windows: //p' "$here/.package-build.log" | tail -1)
  rm -f "$here/.package-build.log"
fi
[ -f "$deploy/Quorvel.exe" ] && [ -f "$deploy/quorvel-setup.exe" ] \
  || { echo "package: $deploy não tem Quorvel.exe e quorvel-setup.exe" >&2; exit 1; }
deploy=$(cd "$deploy" && pwd)
command -v wixl >/dev/null && command -v msibuild >/dev/null || bash scripts/deps.sh

msi=$here/Quorvel-$version-x64.msi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp resources/quorvel.ico "$work/quorvel.ico"

# wixl reads sources relative to where it runs (absolute paths fail), so it
# runs inside the deployment folder. The two files the package names itself
# (the shortcut's target, the set-up's action) stay out of the list.
cd "$deploy"
find . -type f ! -path ./Quorvel.exe ! -path ./quorvel-setup.exe | LC_ALL=C sort \
  | wixl-heat --prefix ./ --directory-ref INSTALLDIR --component-group QuorvelFiles --var var.SourceDir --win64 \
  >"$work/files.wxs"
rm -f "$msi"
wixl -a x64 -D Version="$version" -D SourceDir=. -D Win64=yes \
  -D IconFile="$(realpath --relative-to=. "$work/quorvel.ico")" \
  -o "$msi" "$here/packaging/windows/Quorvel.wxs" "$work/files.wxs"
cd "$here"

# What wixl 0.101 gets wrong: it places custom actions by Before/After
# unreliably (the set-up once landed before the files), drops a property marked
# secure (OPERADORES must reach the deferred action when msiexec runs
# elevated) and Upgrade's IncludeMaximum (a rebuild of the same version must
# replace the installed one, not sit beside it).
msibuild "$msi" -q "UPDATE InstallExecuteSequence SET Sequence=1010 WHERE Action='GrupoDosOperadores'"
msibuild "$msi" -q "UPDATE InstallExecuteSequence SET Sequence=6590 WHERE Action='PrepararDados'"
upgrade_code=$(msiinfo export "$msi" Property | sed -n 's/^UpgradeCode\t//p' | tr -d '\r')
msibuild "$msi" -q "UPDATE Property SET Value='OPERADORES;VERSAOANTERIOR;VERSAONOVA' WHERE Property='SecureCustomProperties'"
msibuild "$msi" -q "DELETE FROM Upgrade WHERE ActionProperty='VERSAOANTERIOR'"
msibuild "$msi" -q "INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, ActionProperty) \
VALUES ('$upgrade_code', '0.0.0', '$version', 768, 'VERSAOANTERIOR')"

files=$(find "$deploy" -type f | wc -l)
listed=$(msiinfo export "$msi" File | tail -n +4 | wc -l)
[ "$files" -eq "$listed" ] || { echo "package: $files arquivos na implantação, $listed no pacote" >&2; exit 1; }
echo "instalador: $msi ($(du -h "$msi" | cut -f1), $listed arquivos)"
