/*
 * Connects the calibration window to the printing layer. It lists the installed printers, reads
 * and writes each printer's offset in the ini at m_iniPath through report::calibration, and sends
 * the test card through the same printer set-up and page printing that the badges use. Any failure
 * comes back to the caller as a quorvel::Failure exception.
 */
#include "calibration/PrinterCalibration.h"

#include "calibration/TestCard.h"
#include "platform/Failure.h"
#include "platform/report/Calibration.h"
#include "platform/report/PagePrinter.h"

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>

namespace quorvel::calibration {

QStringList PrinterCalibration::printers()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    const QString first = QPrinterInfo::defaultPrinterName();
    // removeOne is false when the default name is empty or not among the installed printers, so
    // the list then keeps the system's order unchanged.
    if (names.removeOne(first))
        names.prepend(first);
    return names;
}

QPointF PrinterCalibration::saved(const QString &printerName, QString *badValue) const
{
    const report::calibration::Lookup found = report::calibration::lookUp(m_iniPath, printerName);
    // Cleared when the entry is fine, so a reused string never keeps an earlier printer's bad
    // value.
    if (badValue)
        *badValue = found.isBad ? found.badValue : QString();
    return found.offsetMm;
}

void PrinterCalibration::save(const QString &printerName, const QPointF &offsetMm) const
{
    if (!report::calibration::save(m_iniPath, printerName, offsetMm))
        throw Failure(QStringLiteral("Não foi possível gravar a calibração da impressora %1 em %2")
                          .arg(printerName, QDir::toNativeSeparators(m_iniPath)));
}

int PrinterCalibration::printTestCard(const QString &printerName, const QPointF &offsetMm)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printerName);
    if (info.isNull())
        throw Failure(QStringLiteral("A impressora %1 não está instalada neste computador").arg(printerName));
    const TestCard card(printerName);
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(card.documentName());
    // The badges' own set-up, without a driver block: the card's page, at
    // the resolution the badges are drawn at.
    report::setUpPrinter(printer, card.pageSizeMm(), {});
    return report::printPages(card, printer, 0, 0, {}, offsetMm);
}

} // namespace quorvel::calibration
