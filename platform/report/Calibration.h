#pragma once

#include <QPointF>
#include <QString>
#include <optional>

class QPainter;
class QPrinter;

// Where each card printer puts the card, as the office measured it:
// Quorvel.ini section [Calibracao], one key per printer (its name as Qt
// gives it), value "X;Y" in millimetres (comma or point), each within
// ±kMaxCalibrationMm. The whole card is drawn that much right and down, on
// that printer only: never on the screen, never into a file.
namespace quorvel::report::calibration {

inline constexpr double kMaxCalibrationMm = 5.0;

QString section(); // "Calibracao"

// "1,5;-0,8" -> (1.5, -0.8); nothing for anything else (letters, a missing
// ';', a value out of range).
std::optional<QPointF> parse(const QString &value);
// (1.5, -0.8) -> "1,5;-0,8", as the operators write it.
QString format(const QPointF &offsetMm);

// What the ini says for one printer.
struct Lookup
{
    QPointF offsetMm; // (0, 0) when there is none or it is bad
    QString badValue; // the value as written, when it is bad
    bool isBad = false;
};
// A missing file, section or key (or an empty value) is no calibration.
Lookup lookUp(const QString &iniPath, const QString &printerName);

// The status line for a bad value.
QString badValueText(const QString &printerName, const QString &value);

// Writes the printer's offset, keeping the rest of the file; false when the
// ini cannot be written, the offset is out of range or the name cannot be a key.
bool save(const QString &iniPath, const QString &printerName, const QPointF &offsetMm);

// Moves the painter by the offset, in the printer's device pixels, when the
// job goes to a printer (no output file).
void apply(QPainter &painter, const QPrinter &printer, const QPointF &offsetMm);

} // namespace quorvel::report::calibration
