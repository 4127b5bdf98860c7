#!/usr/bin/env bash
# A card printed through the Windows printing system under Wine: Wine shows
# the print server's queues as Windows printers. tst_winprint.exe prints one
# badge from the preview on Windows' own platform, the template's driver
# block handed to the driver and the system's dialog accepted; here the PDF
# the queue made is read: one 85 x 54 mm page whose QR symbol reads back.
# Usage: tst_print.sh BUILD WORK   (WINEPREFIX, WINEPATH, QUORVEL_TEST_PRINTER
# and QUORVEL_TEST_PDF_DIR set by scripts/windows/test.sh)
set -euo pipefail
build=${1:?build folder}
work=${2:?work folder}
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QUORVEL_TEST_PRINTER:-}" ] || [ -z "${QUORVEL_TEST_PDF_DIR:-}" ]; then
  echo "SKIP: sem fila de impressão de teste (o servidor de impressão só roda como root aqui)"
  exit 0
fi
for tool in pdfinfo pdftoppm zbarimg; do
  command -v $tool >/dev/null || { echo "FALHA: falta $tool (poppler-utils, zbar-tools)"; exit 1; }
done
# shellcheck source=xdisplay.sh
. "$here/xdisplay.sh"
start_display || { echo "FALHA: Xvfb e openbox são necessários"; exit 1; }
trap stop_display EXIT

mkdir -p "$QUORVEL_TEST_PDF_DIR"
before=$(mktemp -p "$work")
ls "$QUORVEL_TEST_PDF_DIR" > "$before" 2>/dev/null || true

QT_QPA_PLATFORM=windows timeout 300 bash "$here/../../../scripts/windows/wine-run.sh" \
  "$build/tests/printing/tst_winprint.exe" -o -,txt > "$work/winprint.log" 2>&1 || {
  echo "FALHA: tst_winprint.exe"; cat "$work/winprint.log"; exit 1; }
grep -Ev "^QCRITICAL" "$work/winprint.log"
grep -q "^SKIP" "$work/winprint.log" && { echo "FALHA: a impressão pelo Windows foi pulada"; exit 1; }
grep -q "^Totals: .* 0 failed" "$work/winprint.log" || { echo "FALHA: tst_winprint.exe sem resultado"; exit 1; }

# The new PDF, once the queue has finished writing it.
pdf=
for _ in $(seq 300); do
  new=$(ls -t "$QUORVEL_TEST_PDF_DIR" 2>/dev/null | grep -i '\.pdf$' | grep -vxF -f "$before" | head -1 || true)
  if [ -n "$new" ] && pdfinfo "$QUORVEL_TEST_PDF_DIR/$new" >/dev/null 2>&1; then
    pdf=$QUORVEL_TEST_PDF_DIR/$new
    break
  fi
  sleep 0.2
done
[ -n "$pdf" ] || { echo "FALHA: nenhum PDF chegou em $QUORVEL_TEST_PDF_DIR"; exit 1; }

pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
size=$(pdfinfo "$pdf" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')
read -r w h <<<"$size"
mm() { awk -v p="$1" 'BEGIN { printf "%.1f", p * 25.4 / 72 }'; }
echo "PDF: $pdf, $pages página(s), $(mm "$w") x $(mm "$h") mm"
[ "$pages" = 1 ] || { echo "FALHA: $pages páginas, esperada 1"; exit 1; }
awk -v w="$w" -v h="$h" 'BEGIN {
  a = w * 25.4 / 72; b = h * 25.4 / 72; if (a < b) { t = a; a = b; b = t }
  exit !(a > 84 && a < 86 && b > 53 && b < 55) }' || { echo "FALHA: a página não tem 85 x 54 mm"; exit 1; }
pdftoppm -r 300 -png -singlefile "$pdf" "$work/cartao"
qr=$(zbarimg --raw -q "$work/cartao.png" || true)
[ -n "$qr" ] || { echo "FALHA: o símbolo QR do cartão impresso não foi lido"; exit 1; }
echo "QR lido: $qr"
rm -f "$pdf"
echo "ok: cartão impresso pela impressão do Windows"
