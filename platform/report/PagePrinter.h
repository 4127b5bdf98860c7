#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPointF>
#include <QPrinter>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QPrinterInfo;

namespace quorvel::report {

class PageSource;

// The printer a run goes to: the one it names when that is installed, else the
// system's default (or, with no default set, the first one there is). Null
// when no printer is installed at all.
QPrinterInfo printerForRun(const QString &wantedName);

// Lays the run's page out on the printer: its size, no margins, drawing from
// the paper's edge. The paper is fed as `feed` says (a driver's orientation);
// without it, a page wider than high is the paper turned to landscape.
// Printer drivers reset the layout when their dialog is accepted, so this is
// applied again after it.
void applyPageLayout(QPrinter &printer, const QSizeF &pageSizeMm,
                     std::optional<QPageLayout::Orientation> feed = std::nullopt);

// A card printer prints at 300 dpi; drawing finer only makes the job larger.
inline constexpr int kDefaultPrintDpi = 300;
// The resolutions a driver block may ask for when the printer does not list
// the one it asks.
inline constexpr int kMinBlockDpi = 150;
inline constexpr int kMaxBlockDpi = 1200;

// What setUpPrinter did, for after the print dialog: the feed orientation to
// pass to applyPageLayout, the resolution the cards are drawn at (a native
// dialog puts the driver's own back), the colour the block set on the printer
// (a dialog should show it), and the driver block the printer uses, to be
// kept as long as the printer is.
struct PrinterSetUp
{
    std::optional<QPageLayout::Orientation> feed;
    std::optional<QPrinter::ColorMode> colorMode;
    int resolution = kDefaultPrintDpi;
    std::shared_ptr<void> driverBlock;
};

// Sets a run's printer up before its dialog opens, so the dialog shows what
// the job will get and the operator's changes there win: the template's
// driver settings block (`deviceBlock`, may be empty or damaged: the driver's
// defaults then stay), the page layout, and the resolution the cards are
// drawn at (the block's when the printer offers it or it is within
// kMinBlockDpi..kMaxBlockDpi, else the printer's but never above 300 dpi). Where
// the driver took the whole block, the fields Qt would set one by one are
// left as the driver merged them.
PrinterSetUp setUpPrinter(QPrinter &printer, const QSizeF &pageSizeMm, const QByteArray &deviceBlock);

// After the print dialog was accepted: the run's page again (drivers reset
// it), fed as the operator chose in the dialog when that differs from what
// the printer was set up with, and the set-up's resolution.
void afterPrintDialog(QPrinter &printer, const QSizeF &pageSizeMm, const PrinterSetUp &setUp,
                      QPageLayout::Orientation shownInDialog);

// Told after each page is handed over (pages done, pages in the job); answers
// false to cancel the job.
using PrintProgress = std::function<bool(int done, int total)>;

// Prints pages fromPage..toPage (1-based; 0 for the whole run) of `pages` on a
// configured printer, each page full-bleed at the printer's resolution, as
// many copies as the printer asks for when its driver does not make them.
// A card with a back (PageSource::sidesPerCard) is two printed pages, its
// back right after its front; a cancel takes effect once the card is whole.
// Returns the number of pages handed to the printer. Throws quorvel::Failure
// when the printer cannot be started, or when a page's data cannot be read
// (PageSource::preparePage, paintFailure: the job stops before that page is
// begun, and before the job is started when it is the first), and
// quorvel::Abort when `progress` cancels. A job cut short is withdrawn where
// the print system allows it (Windows does); through CUPS, Qt still sends the
// pages painted so far, and the Failure's message says how many.
// `calibrationMm` moves every page that much right and down when the job goes
// to a printer (report::calibration); a file gets the pages as they are.
int printPages(const PageSource &pages, QPrinter &printer, int fromPage = 0, int toPage = 0,
               const PrintProgress &progress = {}, const QPointF &calibrationMm = {});

} // namespace quorvel::report
