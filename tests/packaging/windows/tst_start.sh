#!/usr/bin/env bash
# The deployed Quorvel.exe on Windows' own platform under Wine, as an
# operator starts it: quorvel-setup.exe makes C:\ProgramData\Tamblico\Quorvel
# inside the Wine prefix, the program shows its splash and its maximised main
# window on that register (the day's backup copy proves which register it
# opened), the registration window opens from the side panel, the template
# designer opens Modelo02.rtm through its file dialog, and leaving
# through the confirmation ends the program with code 0.
# Usage: tst_start.sh DEPLOY WORK   (WINEPREFIX set by scripts/windows/test.sh)
#   QUORVEL_SCREENSHOT=file.png   keeps a screenshot with the registration window open
#   QUORVEL_DESIGNER_SCREENSHOT=file.png   and one of the designer with Modelo02.rtm
set -uo pipefail
deploy=${1:?deployment folder}
work=${2:?work folder}
here=$(cd "$(dirname "$0")" && pwd)
for tool in xdotool import; do
  command -v $tool >/dev/null || { echo "FALHA: falta $tool (xdotool, imagemagick)"; exit 1; }
done
# shellcheck source=xdisplay.sh
. "$here/xdisplay.sh"
start_display || { echo "FALHA: Xvfb e openbox são necessários"; exit 1; }
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; stop_display; }
trap cleanup EXIT
failures=0
ok() { echo "ok: $*"; }
fail() { echo "FALHA: $*"; failures=$((failures + 1)); }
windows() { xdotool search --onlyvisible --class quorvel.exe 2>/dev/null; }
waitfor() { # condition, seconds
  local i
  for i in $(seq $(($2 * 5))); do eval "$1" && return 0; sleep 0.2; done
  return 1
}

root=$WINEPREFIX/drive_c/ProgramData/Tamblico/Quorvel
wine "$deploy/quorvel-setup.exe" >"$work/setup.out" 2>&1 && [ -f "$root/DataBase/BancoDeDados.db" ] \
  && ok "quorvel-setup.exe preparou C:\\ProgramData\\Tamblico\\Quorvel" \
  || { cat "$work/setup.out"; fail "quorvel-setup.exe não preparou a pasta de dados"; exit 1; }

backup=$root/DataBase/Backup/BancoDeDados-$(date +%F).db
rm -f "$backup"
WINEQT_QPA_PLATFORM=windows WINEDEBUG=-all,err+seh wine "$deploy/Quorvel.exe" >"$work/quorvel.out" 2>&1 &
pid=$!

# The main window, maximised: as wide as the screen.
screen_width=$(xdpyinfo 2>/dev/null | sed -n 's/.*dimensions: *\([0-9]*\)x.*/\1/p')
main_shown() {
  local w
  for w in $(windows); do
    [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" -ge "${screen_width:-1366}" ] && { main=$w; return 0; }
  done
  return 1
}
# The splash first, over the main window, for its two seconds.
splash_shown() {
  local w
  for w in $(windows); do
    [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" -lt "${screen_width:-1366}" ] && return 0
  done
  return 1
}
waitfor splash_shown 60 && ok "tela de abertura" || fail "a tela de abertura não apareceu"
waitfor main_shown 60 && ok "janela principal maximizada" || fail "a janela principal não apareceu maximizada"
waitfor '[ "$(windows | wc -l)" -eq 1 ]' 20 && ok "a tela de abertura fechou" || fail "a tela de abertura não fechou"
waitfor '[ -f "$backup" ]' 30 && ok "cadastro aberto em C:\\ProgramData (cópia do dia $(basename "$backup"))" \
  || fail "sem a cópia do dia: o programa não abriu o cadastro da pasta de dados"

# "Cadastro de Pessoas" in the side panel: a second window of the program.
xdotool windowactivate --sync "${main:-0}" >/dev/null 2>&1
# the button's place on the maximised window of a 1366 x 768 screen
xdotool mousemove 100 129 click 1
waitfor '[ "$(windows | wc -l)" -ge 2 ]' 20 && ok "janela de cadastro aberta" || fail "a janela de cadastro não abriu"
sleep 1
if [ -n "${QUORVEL_SCREENSHOT:-}" ]; then
  import -window root "$QUORVEL_SCREENSHOT" && ok "captura de tela em $QUORVEL_SCREENSHOT"
fi

# The registration window closes.
xdotool key alt+F4
waitfor '[ "$(windows | wc -l)" -le 1 ]' 10 || fail "a janela de cadastro não fechou"

# "Editor de Modelos" under Ferramentas, Modelo02 opened through Ctrl+O and
# the file dialog, as an office opens its card.
xdotool windowactivate --sync "${main:-0}" >/dev/null 2>&1
xdotool mousemove 100 397 click 1
waitfor '[ "$(windows | wc -l)" -ge 2 ]' 20 && ok "Editor de Modelos aberto" || fail "o Editor de Modelos não abriu"
designer_titled() { # text in the title of one of the program's windows
  local w
  for w in $(windows); do xdotool getwindowname "$w" 2>/dev/null | grep -q "$1" && return 0; done
  return 1
}
sleep 1
xdotool key ctrl+o
sleep 2
xdotool type --delay 20 'C:\ProgramData\Tamblico\Quorvel\modelos\Modelo02.rtm'
xdotool key Return
waitfor 'designer_titled "Modelo02.rtm"' 20 && ok "Modelo02.rtm aberto no Editor de Modelos" \
  || fail "o Editor de Modelos não abriu Modelo02.rtm"
sleep 1
if [ -n "${QUORVEL_DESIGNER_SCREENSHOT:-}" ]; then
  import -window root "$QUORVEL_DESIGNER_SCREENSHOT" && ok "captura de tela em $QUORVEL_DESIGNER_SCREENSHOT"
fi
# Nothing changed: it closes without a question.
xdotool key alt+F4
waitfor '[ "$(windows | wc -l)" -le 1 ]' 10 || fail "o Editor de Modelos não fechou"

# Leave: the main window asks, Sim.
xdotool windowactivate --sync "${main:-0}" >/dev/null 2>&1
xdotool key alt+F4
sleep 1.5
xdotool key Return
code=
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; break; }; sleep 0.2; done
pid_left=$pid
pid=
if [ -z "$code" ]; then
  kill "$pid_left" 2>/dev/null
  fail "o programa não terminou depois de Sim"
elif [ "$code" -eq 0 ]; then
  ok "o programa terminou com o código 0"
else
  fail "o programa terminou com o código $code"
fi
if grep -Eiq 'page fault|unhandled exception' "$work/quorvel.out"; then
  cat "$work/quorvel.out"
  fail "uma falha (page fault) na saída do programa"
fi
echo "diferença do Wine: o título vazio das janelas aparece como \"Unnamed Window\" no openbox; no Windows, a barra de título fica vazia"
echo "diferença do Wine: o prefixo do Wine não tem as fontes do Windows (Segoe UI, Tahoma): o painel lateral aparece com uma fonte substituta"
[ "$failures" -eq 0 ]
