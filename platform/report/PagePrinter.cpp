#include "platform/report/PagePrinter.h"

#include "platform/Failure.h"
#include "platform/report/Calibration.h"
#include "platform/report/DeviceSettings.h"
#include "platform/report/DriverBlock.h"
#include "platform/report/PageSource.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>

namespace quorvel::report {

QPrinterInfo printerForRun(const QString &wantedName)
{
    if (!wantedName.isEmpty()) {
        const QPrinterInfo wanted = QPrinterInfo::printerInfo(wantedName);
        if (!wanted.isNull())
            return wanted;
    }
    const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
    if (!fallback.isNull())
        return fallback;
    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    return all.isEmpty() ? QPrinterInfo() : all.first();
}

void applyPageLayout(QPrinter &printer, const QSizeF &pageSizeMm, std::optional<QPageLayout::Orientation> feed)
{
    // QPageSize takes the paper as it is fed; landscape turns it, so the page
    // lies as the run draws it either way.
    const bool landscape = feed ? *feed == QPageLayout::Landscape : pageSizeMm.width() > pageSizeMm.height();
    const QSizeF paper = landscape ? pageSizeMm.transposed() : pageSizeMm;
    const QPageSize size(paper, QPageSize::Millimeter, QStringLiteral("Custom"), QPageSize::ExactMatch);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

PrinterSetUp setUpPrinter(QPrinter &printer, const QSizeF &pageSizeMm, const QByteArray &deviceBlock)
{
    const DeviceSettings settings = DeviceSettings::fromBlock(deviceBlock);
    PrinterSetUp setUp;
    setUp.feed = settings.orientation;
    // Where the platform takes the driver's whole block, its private part
    // (the card printer's own options) goes with it, and the driver's merge
    // of the rest stands.
    if (settings.madeFor(printer.printerName()))
        setUp.driverBlock = handDriverBlock(printer, deviceBlock);
    if (!setUp.driverBlock) {
        if (settings.colorMode)
            printer.setColorMode(*settings.colorMode);
        setUp.colorMode = settings.colorMode;
        if (settings.duplex)
            printer.setDuplex(*settings.duplex);
        if (settings.paperSource)
            printer.setPaperSource(*settings.paperSource);
    }
    applyPageLayout(printer, pageSizeMm, setUp.feed);
    setUp.resolution = std::min(printer.resolution(), kDefaultPrintDpi);
    // A block's resolution is taken only when the printer offers it or it is
    // one a card printer could have: a stray word must not make a card of
    // gigabytes, or of one pixel.
    if (const std::optional<int> asked = settings.resolution) {
        const QList<int> offered = QPrinterInfo(printer).supportedResolutions();
        if (offered.contains(*asked) || (*asked >= kMinBlockDpi && *asked <= kMaxBlockDpi))
            setUp.resolution = *asked;
    }
    printer.setResolution(setUp.resolution);
    return setUp;
}

void afterPrintDialog(QPrinter &printer, const QSizeF &pageSizeMm, const PrinterSetUp &setUp,
                      QPageLayout::Orientation shownInDialog)
{
    const QPageLayout::Orientation chosen = printer.pageLayout().orientation();
    applyPageLayout(printer, pageSizeMm, chosen != shownInDialog ? std::optional(chosen) : setUp.feed);
    printer.setResolution(setUp.resolution);
}

int printPages(const PageSource &pages, QPrinter &printer, int fromPage, int toPage, const PrintProgress &progress,
               const QPointF &calibrationMm)
{
    const int count = pages.pageCount();
    const int first = fromPage > 0 ? fromPage - 1 : 0;
    const int last = toPage > 0 ? std::min(toPage, count) - 1 : count - 1;
    if (first >= count || last < first)
        return 0;

    // Drivers that make copies themselves get one; otherwise they are painted here.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();

    const auto stopIf = [](QString why) {
        if (why.isEmpty())
            return;
        if (!why.endsWith(u'.'))
            why += u'.';
        throw Failure(why + QStringLiteral("\nA impressão foi interrompida"));
    };
    // A page whose data the source cannot give stops the job before that page
    // is begun: no card goes out without what it should carry.
    stopIf(pages.preparePage(first)); // before the job exists at all

    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString name = printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
        throw Failure(QStringLiteral("Não foi possível iniciar a impressão em \"%1\"").arg(name));
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF target(QPointF(0, 0), printer.paperRect(QPrinter::DevicePixel).size());

    const int rounds = collate ? copies : 1;
    const int repeats = collate ? 1 : copies;
    // A card with a back is its front then its back, each a page of the job.
    const int sides = std::max(1, pages.sidesPerCard());
    const int total = (last - first + 1) * copies * sides;
    int printed = 0;
    bool cancelled = false;
    const auto paintSide = [&](int index, int side) {
        if (printed > 0) {
            if (side == 0)
                stopIf(pages.preparePage(index));
            if (!printer.newPage())
                throw Failure(QStringLiteral("A impressora recusou uma nova página"));
        }
        painter.save();
        calibration::apply(painter, printer, calibrationMm);
        pages.paintSide(index, side, painter, target);
        painter.restore();
        stopIf(pages.paintFailure()); // what failed only while painting
        ++printed;
        if (progress && !progress(printed, total))
            cancelled = true;
    };
    // A cancel waits for the card's back: a job never ends on a lone front.
    const auto paint = [&](int index) {
        for (int side = 0; side < sides; ++side)
            paintSide(index, side);
        if (cancelled)
            throw Abort();
    };
    try {
        for (int r = 0; r < rounds; ++r)
            for (int i = first; i <= last; ++i)
                for (int c = 0; c < repeats; ++c)
                    paint(i);
    } catch (const Failure &stop) {
        // Half a job is not sent, where the print system can take it back;
        // where it cannot (CUPS), the operator is told what is coming out.
        const bool withdrawn = printer.abort();
        painter.end();
        if (withdrawn || printed == 0)
            throw;
        throw Failure(stop.message()
                      + (printed == 1 ? QStringLiteral("; 1 página já tinha sido enviada à impressora e será impressa")
                                      : QStringLiteral("; %1 páginas já tinham sido enviadas à impressora e serão impressas")
                                            .arg(printed)));
    } catch (...) {
        printer.abort();
        painter.end();
        throw;
    }
    painter.end();
    return printed;
}

} // namespace quorvel::report
