/*
 * Reads, writes and applies each printer's card offset, kept as "X;Y" text in the ini's
 * calibration section. parse and format turn that text into a millimetre point and back. save runs
 * format's output back through parse before writing, so the ini only gets values that read again.
 * lookUp treats a malformed value as bad rather than failing. apply turns the offset into device
 * pixels for the painter.
 */
#include "platform/report/Calibration.h"

#include "platform/report/IniSection.h"

#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>

namespace quorvel::report::calibration {

QString section()
{
    return QStringLiteral("Calibracao");
}

std::optional<QPointF> parse(const QString &value)
{
    // Plain decimals only: no exponent, no "nan" or "inf" a locale parser takes.
    static const QRegularExpression re(
        QStringLiteral("^\\s*([+-]?\\d{1,3}(?:[.,]\\d+)?)\\s*;\\s*([+-]?\\d{1,3}(?:[.,]\\d+)?)\\s*$"));
    const QRegularExpressionMatch m = re.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&m](int i) { return m.captured(i).replace(u',', u'.').toDouble(); };
    const QPointF offset(number(1), number(2));
    // A value can match the pattern and still be refused here: "6;0" gives x = 6, beyond 5.
    if (std::abs(offset.x()) > kMaxCalibrationMm || std::abs(offset.y()) > kMaxCalibrationMm)
        return std::nullopt;
    return offset;
}

QString format(const QPointF &offsetMm)
{
    const auto one = [](double v) {
        // Tenths are what the operator types; -0 would read oddly.
        const double tenths = std::round(v * 10.0) / 10.0;
        return QString::number(tenths == 0.0 ? 0.0 : tenths, 'f', 1).replace(u'.', u',');
    };
    return one(offsetMm.x()) + u';' + one(offsetMm.y());
}

Lookup lookUp(const QString &iniPath, const QString &printerName)
{
    Lookup found;
    if (iniPath.isEmpty() || printerName.isEmpty())
        return found;
    const auto values = ini::readSection(iniPath, section());
    if (!values)
        return found;
    for (auto it = values->cbegin(); it != values->cend(); ++it) {
        // The key's letter case is ignored, and an empty value is passed over as though the key
        // were absent.
        if (it.key().compare(printerName, Qt::CaseInsensitive) != 0 || it.value().isEmpty())
            continue;
        if (const auto offset = parse(it.value())) {
            found.offsetMm = *offset;
        } else {
            found.isBad = true;
            found.badValue = it.value();
        }
        break;
    }
    return found;
}

QString badValueText(const QString &printerName, const QString &value)
{
    return QStringLiteral("Calibração inválida para a impressora %1 em Quorvel.ini [Calibracao]: \"%2\"; o cartão sai "
                          "sem calibração.")
        .arg(printerName, value);
}

bool save(const QString &iniPath, const QString &printerName, const QPointF &offsetMm)
{
    // A key cannot hold what ends it or starts a section.
    const QString name = printerName.trimmed();
    if (iniPath.isEmpty() || name.isEmpty() || name.contains(u'=') || name.startsWith(u'[') || name.startsWith(u';')
        || name.contains(u'\n') || name.contains(u'\r'))
        return false;
    const QString value = format(offsetMm);
    // Rounding can push a value out of range: 5.04 is saved as "5,0", but 5.06 becomes "5,1" and
    // is refused.
    if (!parse(value))
        return false;
    return ini::writeSection(iniPath, section(), {{name, value}});
}

void apply(QPainter &painter, const QPrinter &printer, const QPointF &offsetMm)
{
    if (!printer.outputFileName().isEmpty() || offsetMm.isNull())
        return;
    // At 300 dpi, 1.5 mm is about 17.7 device pixels.
    const double pixelsPerMm = printer.resolution() / 25.4;
    painter.translate(offsetMm * pixelsPerMm);
}

} // namespace quorvel::report::calibration
