#!/usr/bin/env bash
# A card printed through the Windows printing system under Wine: Wine shows
# the print server's queues as Windows printers. tst_winprint.exe prints one
# badge from the preview on Windows' own platform, the template's driver
# block handed to the driver and the system's dialog accepted, three times:
# plain, calibrated, with a back. Here the PDFs the queue made are read: one
# 85 x 54 mm page whose QR symbol reads back; the same moved by the
# calibration; front and back.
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
for tool in pdfinfo pdftoppm zbarimg python3; do
  command -v $tool >/dev/null || { echo "FALHA: falta $tool (poppler-utils, zbar-tools, python3)"; exit 1; }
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

# The new PDFs, oldest first, once the queue has finished writing them.
pdfs=()
new=()
for _ in $(seq 300); do
  mapfile -t new < <(ls -tr "$QUORVEL_TEST_PDF_DIR" 2>/dev/null | grep -i '\.pdf$' | grep -vxF -f "$before" || true)
  if [ "${#new[@]}" -ge 3 ] && pdfinfo "$QUORVEL_TEST_PDF_DIR/${new[2]}" >/dev/null 2>&1; then
    pdfs=("${new[@]/#/$QUORVEL_TEST_PDF_DIR/}")
    break
  fi
  sleep 0.2
done
[ "${#pdfs[@]}" = 3 ] || { echo "FALHA: chegaram ${#new[@]} PDFs em $QUORVEL_TEST_PDF_DIR, esperados 3"; exit 1; }
pdf=${pdfs[0]}
trap 'rm -f "${pdfs[@]}"; stop_display' EXIT

card() { # PDF PAGE: is that page 85 x 54 mm, either way up
  pdfinfo -f "$2" -l "$2" "$1" | sed -n 's/^Page *[0-9]* size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' | awk '{
    a = $1 * 25.4 / 72; b = $2 * 25.4 / 72; if (a < b) { t = a; a = b; b = t }
    exit !(a > 84 && a < 86 && b > 53 && b < 55) }'
}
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
echo "ok: cartão impresso pela impressão do Windows"

# Calibrated 1,5;-0,8 mm: the card's picture moved that much against the
# plain one (at 300 dpi, within 2 px), turned as the queue laid the page.
if [ "$(pdfinfo "${pdfs[1]}" | sed -n 's/^Pages: *//p')" != 1 ] || ! card "${pdfs[1]}" 1; then
  echo "FALHA: o cartão calibrado não é uma página de 85 x 54 mm"; exit 1
fi
pdftoppm -r 300 -gray -singlefile "$pdf" "$work/plano"
pdftoppm -r 300 -gray -singlefile "${pdfs[1]}" "$work/calibrado"
python3 - "$work/plano.pgm" "$work/calibrado.pgm" <<'EOF' || exit 1
import sys
def load(path):
    _, size, _, pixels = open(path, 'rb').read().split(b'\n', 3)
    w, h = map(int, size.split())
    return w, h, pixels
w, h, a = load(sys.argv[1])
_, _, b = load(sys.argv[2])
# Ink per row and per column; the shift that lines them up, away from the
# edges the move cuts.
def profiles(p):
    return ([w * 255 - sum(p[y * w:(y + 1) * w]) for y in range(h)],
            [h * 255 - sum(p[x::w]) for x in range(w)])
def shift(p, q):
    n, m = len(p), 50
    return min(range(-40, 41), key=lambda s: sum(abs(p[i] - q[i + s]) for i in range(m, n - m)))
(ra, ca), (rb, cb) = profiles(a), profiles(b)
dx, dy = shift(ca, cb), shift(ra, rb)
px = 300 / 25.4
wanted = [(1.5 * px, -0.8 * px)] if w > h else [(0.8 * px, 1.5 * px), (-0.8 * px, -1.5 * px)]
print("calibrado: %+d, %+d px a 300 dpi (esperado %s)" % (dx, dy, " ou ".join("%+.1f, %+.1f" % e for e in wanted)))
if not any(abs(dx - ex) <= 2 and abs(dy - ey) <= 2 for ex, ey in wanted):
    print("FALHA: a calibração não moveu o cartão impresso pelo Windows")
    sys.exit(1)
EOF
echo "ok: calibração aplicada pela impressão do Windows"

# With a back: front and back, two card pages of one job (tst_winprint.exe
# checked the long edge, DMDUP_VERTICAL, in the DEVMODE its dialog got).
pages=$(pdfinfo "${pdfs[2]}" | sed -n 's/^Pages: *//p')
echo "frente e verso: $pages página(s)"
if [ "$pages" != 2 ] || ! card "${pdfs[2]}" 1 || ! card "${pdfs[2]}" 2; then
  echo "FALHA: frente e verso não chegaram como duas páginas de 85 x 54 mm"; exit 1
fi
echo "ok: frente e verso pela impressão do Windows"
