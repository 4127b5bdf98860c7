#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

namespace quorvel::calibration {

// Calibrating the desk's printers: what the ini holds for each, the test
// card printed through the same path as the badges, and the save. No widgets.
class PrinterCalibration
{
public:
    explicit PrinterCalibration(const QString &iniPath) : m_iniPath(iniPath) {}

    QString iniPath() const { return m_iniPath; }

    // The installed printers, the system's default first.
    static QStringList printers();

    // The printer's offset as saved; (0, 0) when none. `badValue` gets the
    // value as written when the ini holds one that is not an offset.
    QPointF saved(const QString &printerName, QString *badValue = nullptr) const;

    // Throws quorvel::Failure when the ini cannot be written.
    void save(const QString &printerName, const QPointF &offsetMm) const;

    // Prints the test card on the printer with `offsetMm` (not yet saved),
    // without a dialog; returns the pages sent. Throws quorvel::Failure when
    // the printer is not installed or the job cannot start.
    static int printTestCard(const QString &printerName, const QPointF &offsetMm);

private:
    QString m_iniPath;
};

} // namespace quorvel::calibration
