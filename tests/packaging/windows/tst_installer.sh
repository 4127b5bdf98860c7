#!/usr/bin/env bash
# Installs the Windows installer silently under Wine, in a fresh prefix of
# its own, and checks what an office's IT would see: the files, the Start menu
# entry, the uninstall entry, the data folder made by quorvel-setup, the
# installed program starting on it, an upgrade that keeps the register, a
# group that does not exist stopping the installation, and an uninstall that
# leaves the register in place.
# tst_installer.sh Quorvel-<version>-x64.msi
set -uo pipefail
msi=${1:?o arquivo .msi}
[ -f "$msi" ] || { echo "FAIL: $msi não existe"; exit 1; }
msi=$(cd "$(dirname "$msi")" && pwd)/$(basename "$msi")

wine=$(command -v wine64 || command -v wine || true)
[ -x /usr/lib/wine/wine64 ] && [ -z "$wine" ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then echo "SKIP: o Wine (wine64) não está instalado"; exit 77; fi
for tool in wineserver msiinfo msibuild sqlite3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool não está instalado (bash scripts/deps.sh instala)"; exit 77; }
done

started=$(date +%s)
work=$(mktemp -d -t quorvel-msi.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Wine makes no window at all without a display, not even the hidden ones
# Qt's event loop needs on any platform: a display of the test's own.
# shellcheck source=xdisplay.sh
. "$(dirname "$0")/xdisplay.sh"
start_display || { echo "SKIP: Xvfb e openbox não estão instalados (bash scripts/deps.sh instala)"; exit 77; }
cleanup() { wineserver -k 2>/dev/null; stop_display; rm -rf "$work"; }
trap cleanup EXIT
failures=0
ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
wine_difference() { echo "diferença do Wine: $*"; }

drive=$WINEPREFIX/drive_c
programs="$drive/Program Files/Quorvel"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs"
root=$drive/ProgramData/Tamblico/Quorvel
db=$root/DataBase/BancoDeDados.db
property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
version=$(property "$msi" ProductVersion)
upgrade_code=$(property "$msi" UpgradeCode)

# msiexec's exit code; the log is shown when it fails.
msiexec() {
  local log=$work/msiexec-$RANDOM.log rc
  "$wine" msiexec "$@" /qn /l*v "$(winepath -w "$log" 2>/dev/null)" >"$log.out" 2>&1
  rc=$?
  wineserver -w
  if [ "$rc" -ne 0 ] && [ "${quiet_failure:-}" != 1 ]; then
    tail -n 40 "$log" "$log.out" 2>/dev/null
  fi
  return "$rc"
}
# The Uninstall entries whose DisplayName is Quorvel, as "version|publisher" lines.
uninstall_entries() {
  "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' \
    | awk '/^HKEY_/ { if (name == "Quorvel") print ver "|" pub; name = ""; ver = ""; pub = "" }
           $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
           $1 == "DisplayVersion" { ver = $3 } $1 == "Publisher" { pub = $3 }
           END { if (name == "Quorvel") print ver "|" pub }'
}

echo "== prefixo novo do Wine em $WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
wineserver -w

echo "== OPERADORES com um grupo que não existe: a instalação para antes de fazer a pasta de dados"
quiet_failure=1 msiexec /i "$(winepath -w "$msi")" OPERADORES="grupo-que-nao-existe"
rc=$?
[ "$rc" -ne 0 ] && ok "instalação recusada (código $rc)" || fail "instalou com OPERADORES=\"grupo-que-nao-existe\""
[ ! -e "$root" ] && ok "nenhuma pasta de dados criada" || fail "a recusa deixou $root"
[ -z "$(uninstall_entries)" ] && ok "nenhuma entrada de desinstalação" || fail "a recusa deixou a entrada '$(uninstall_entries)'"
left=$(find "$programs" -type f 2>/dev/null | wc -l)
[ "$left" -eq 0 ] && ok "nenhum arquivo em Program Files\\Quorvel" || fail "a recusa deixou $left arquivos em $programs"

echo "== instalação silenciosa: msiexec /i $(basename "$msi") /qn"
if msiexec /i "$(winepath -w "$msi")"; then ok "msiexec /i terminou com 0"; else fail "msiexec /i terminou com $?"; fi

# Every file of the package, in its folder under Program Files.
expected=$(msiinfo export "$msi" File | tail -n +4 | wc -l)
installed=$(find "$programs" -type f 2>/dev/null | wc -l)
[ "$installed" -eq "$expected" ] && ok "Program Files\\Quorvel: os $expected arquivos do pacote" \
  || fail "Program Files\\Quorvel tem $installed arquivos, o pacote $expected"
for f in Quorvel.exe quorvel-setup.exe quorvel-import.exe quorvel-cartao.exe Qt6Core.dll \
         platforms/qwindows.dll platforms/qoffscreen.dll sqldrivers/qsqlite.dll translations/qtbase_pt_BR.qm; do
  [ -f "$programs/$f" ] && ok "instalado: $f" || fail "falta $programs/$f"
done

# Per machine: ALLUSERS=1 puts it in the Start menu of all users.
[ "$(property "$msi" ALLUSERS)" = 1 ] && ok "instalação por máquina (ALLUSERS=1)" || fail "o pacote não é por máquina"
shortcut=$menu/Quorvel.lnk
if [ ! -f "$shortcut" ]; then
  for user_menu in "$drive"/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs; do
    if [ -f "$user_menu/Quorvel.lnk" ]; then
      shortcut=$user_menu/Quorvel.lnk
      wine_difference "o msiexec do Wine 8 põe o atalho de uma instalação por máquina no menu Iniciar do" \
        "usuário (${shortcut#"$drive"/}), não no de todos (ProgramData)"
    fi
  done
fi
if [ -f "$shortcut" ] && strings -a "$shortcut" | grep -q 'Quorvel\\Quorvel.exe'; then
  ok "atalho \"Quorvel\" no menu Iniciar, para Quorvel.exe"
else
  fail "sem o atalho Quorvel.lnk para Quorvel.exe no menu Iniciar"
fi

entries=$(uninstall_entries)
[ "$entries" = "$version|Tamblico" ] && ok "entrada de desinstalação: Quorvel $version, Tamblico" \
  || fail "entradas de desinstalação do Quorvel: '${entries}', esperado '$version|Tamblico'"

echo "== pasta de dados feita na instalação (quorvel-setup.exe)"
[ "$(sqlite3 "$db" "SELECT name FROM sqlite_master WHERE type='table' AND name='CRACHAS'" 2>&1)" = CRACHAS ] \
  && ok "C:\\ProgramData\\Tamblico\\Quorvel\\DataBase\\BancoDeDados.db com a tabela CRACHAS" \
  || fail "sem o cadastro com a tabela CRACHAS em $db"
[ -d "$root/DataBase/Backup" ] && ok "DataBase\\Backup" || fail "sem $root/DataBase/Backup"
for m in Modelo01.rtm Modelo02.rtm; do
  [ -s "$root/modelos/$m" ] && ok "modelos\\$m" || fail "sem $root/modelos/$m"
done
# Wine keeps no access lists on files: the Users entry becomes Unix mode bits
# (the group's), is read back from them, and nothing enforces it.
if [ -d "$root" ] && [ $(( $(stat -c '%#a' "$root") & 020 )) -ne 0 ]; then
  ok "a permissão de modificação dos Usuários chegou à pasta de dados (no Wine, como escrita do grupo)"
else
  fail "a pasta de dados não recebeu a permissão dos Usuários"
fi
wine_difference "o Wine não guarda listas de acesso (ACL) nos arquivos: a entrada \"Modificar\" herdável dos" \
  "Usuários vira bits de modo do Unix só na pasta raiz, não passa às pastas já existentes nem é imposta;" \
  "a herança e a restrição de acesso só podem ser vistas num Windows"

echo "== Quorvel.exe instalado, plataforma offscreen, por 10 s"
out=$work/quorvel.out
# Wine hands a program WINEQT_* as QT_* (it keeps QT_* for itself).
WINEQT_QPA_PLATFORM=offscreen WINEDEBUG=-all,err+seh "$wine" 'C:\Program Files\Quorvel\Quorvel.exe' >"$out" 2>&1 &
pid=$!
sleep 10
if kill -0 "$pid" 2>/dev/null; then ok "Quorvel.exe ainda rodando após 10 s"; else wait "$pid"; fail "Quorvel.exe terminou antes de 10 s (código $?)"; fi
backup=$root/DataBase/Backup/BancoDeDados-$(date +%F).db
[ -f "$backup" ] && ok "abriu o cadastro instalado e fez a cópia do dia ($(basename "$backup"))" \
  || fail "sem a cópia do dia $backup: o programa não chegou ao cadastro"
"$wine" taskkill /f /im Quorvel.exe >/dev/null 2>&1
wineserver -w
if grep -Eiq 'page fault|unhandled exception|winedbg' "$out"; then fail "falha de Quorvel.exe:"; cat "$out"; else ok "nenhuma falha (page fault) na saída"; fi

echo "== atualização: versão seguinte do mesmo pacote; o cadastro fica"
sqlite3 "$db" "INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (4242, 'TESTE DA ATUALIZACAO', 1)"
printf 'modelo do operador' >"$root/modelos/Modelo02.rtm"
templates_before=$(cat "$root"/modelos/* | sha256sum)
# The same files under a newer version and a new product and package code,
# as the next release would carry them.
next=${version%%.*}.$(( $(cut -d. -f2 <<<"$version.0") + 1 ))
upgrade=$work/Quorvel-$next-x64.msi
cp "$msi" "$upgrade"
guid() { python3 -c 'import uuid; print("{%s}" % str(uuid.uuid4()).upper())'; }
msibuild "$upgrade" -q "UPDATE Property SET Value='$next' WHERE Property='ProductVersion'"
msibuild "$upgrade" -q "UPDATE Property SET Value='$(guid)' WHERE Property='ProductCode'"
msibuild "$upgrade" -q "DELETE FROM Upgrade"
msibuild "$upgrade" -q "INSERT INTO Upgrade (UpgradeCode, VersionMin, VersionMax, Attributes, ActionProperty) VALUES ('$upgrade_code', '0.0.0', '$next', 768, 'VERSAOANTERIOR')"
msibuild "$upgrade" -q "INSERT INTO Upgrade (UpgradeCode, VersionMin, Attributes, ActionProperty) VALUES ('$upgrade_code', '$next', 2, 'VERSAONOVA')"
msibuild "$upgrade" -s "Quorvel $next" Tamblico "x64;1033" "$(guid)"

if msiexec /i "$(winepath -w "$upgrade")" OPERADORES="Users"; then
  ok "atualização para $next com OPERADORES=\"Users\" terminou com 0"
else
  fail "atualização para $next terminou com $?"
fi
entries=$(uninstall_entries)
[ "$entries" = "$next|Tamblico" ] && ok "uma só entrada de desinstalação, a versão $next" \
  || fail "entradas de desinstalação depois da atualização: '${entries}'"
[ -f "$programs/Quorvel.exe" ] && ok "Quorvel.exe instalado na versão $next" || fail "sem Quorvel.exe depois da atualização"
[ "$(sqlite3 "$db" "SELECT NOME FROM CRACHAS WHERE ID = 4242")" = "TESTE DA ATUALIZACAO" ] \
  && ok "o registro gravado antes da atualização continua no cadastro" || fail "a atualização perdeu o registro 4242"
[ "$(cat "$root"/modelos/* | sha256sum)" = "$templates_before" ] && ok "modelos mantidos como estavam" \
  || fail "a atualização alterou os modelos"
[ -f "$backup" ] && ok "cópia de segurança mantida" || fail "a atualização apagou $backup"

echo "== desinstalação silenciosa: msiexec /x /qn"
if msiexec /x "$(winepath -w "$upgrade")"; then ok "msiexec /x terminou com 0"; else fail "msiexec /x terminou com $?"; fi
left=$(find "$programs" -type f 2>/dev/null | wc -l)
[ "$left" -eq 0 ] && ok "Program Files\\Quorvel sem arquivos" || fail "$left arquivos ficaram em $programs"
[ -d "$programs" ] && wine_difference "a pasta vazia Program Files\\Quorvel ficou"
[ ! -e "$shortcut" ] && ok "atalho removido" || fail "o atalho ficou"
[ -z "$(uninstall_entries)" ] && ok "entrada de desinstalação removida" || fail "ficou a entrada '$(uninstall_entries)'"
[ "$(sqlite3 "$db" "SELECT NOME FROM CRACHAS WHERE ID = 4242" 2>&1)" = "TESTE DA ATUALIZACAO" ] \
  && ok "o cadastro continua, com o registro" || fail "a desinstalação levou o cadastro $db"
[ -f "$backup" ] && [ -s "$root/modelos/Modelo01.rtm" ] && ok "cópias de segurança e modelos continuam" \
  || fail "a desinstalação levou cópias ou modelos"

echo "instalador sob o Wine: $(( $(date +%s) - started )) s, $(du -h "$msi" | cut -f1)"
if [ "$failures" -gt 0 ]; then echo "o instalador falhou nas verificações acima"; exit 1; fi
echo "tudo certo"
