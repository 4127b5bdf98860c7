#pragma once

#include <QSizeF>
#include <QString>
#include <functional>

class QPrinter;
class QPrinterInfo;

namespace quorvel::report {

class PageSource;

// The printer a run goes to: the one it names when that is installed, else the
// system's default (or, with no default set, the first one there is). Null
// when no printer is installed at all.
QPrinterInfo printerForRun(const QString &wantedName);

// Lays the run's page out on the printer: its size, the orientation it lies in,
// no margins, drawing from the paper's edge. Printer drivers reset the layout
// when their dialog is accepted, so this is applied again after it.
void applyPageLayout(QPrinter &printer, const QSizeF &pageSizeMm);

// Told after each page is handed over (pages done, pages in the job); answers
// false to cancel the job.
using PrintProgress = std::function<bool(int done, int total)>;

// Prints pages fromPage..toPage (1-based; 0 for the whole run) of `pages` on a
// configured printer, each page full-bleed at the printer's resolution, as
// many copies as the printer asks for when its driver does not make them.
// Returns the number of pages handed to the printer. Throws quorvel::Failure
// when the printer cannot be started, and quorvel::Abort when `progress`
// cancels. A job cut short is withdrawn where the print system allows it
// (Windows does); through CUPS, Qt still sends the pages painted so far.
int printPages(const PageSource &pages, QPrinter &printer, int fromPage = 0, int toPage = 0,
               const PrintProgress &progress = {});

} // namespace quorvel::report
