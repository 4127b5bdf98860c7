// The preview on a long run of plain test pages: the time to open a preview
// of N pages and show its first page, paging through it, what it holds in
// memory, and printing the whole run to a 300 dpi PDF printer.
// Run offscreen or on a display: ./bench_preview [pages]   (default 1000)
// With --show it only opens the preview and waits for the operator (screenshots).

#include "platform/report/PagePrinter.h"
#include "platform/report/PreviewPageView.h"
#include "platform/report/PrintPreview.h"
#include "tests/support/TestPages.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Returns the number on the /proc/self/status line that starts with `field`, or -1 if the file
// cannot be opened or has no such line. For example, "VmRSS:   52340 kB" loses its label and is
// trimmed to "52340 kB"; the first word then gives 52340.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    const QStringList args = QApplication::arguments();
    const bool show = args.contains(QStringLiteral("--show"));
    int count = 1000;
    // Any argument that parses as a positive integer sets the page count, and the last such
    // argument wins. Flags like --show parse to 0 and are skipped.
    for (const QString &a : args.mid(1))
        if (a.toInt() > 0)
            count = a.toInt();

    TestPages pages(count);
    pages.m_documentName = QStringLiteral("Crachás");
    // The preview's settings file lives in a temporary folder that is removed when `dir` goes out
    // of scope, so a --show run keeps no settings.
    if (show) {
        QTemporaryDir dir;
        quorvel::report::showPreview(pages, dir.filePath(QStringLiteral("Quorvel.ini")));
        return 0;
    }

    // Resident memory is read before the preview exists, so it can be compared with `rssShown`.
    const long rssBefore = statusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    auto *preview = new quorvel::report::TPrintPreview(pages, QString());
    preview->show();
    // If the window never shows, the bench only warns and still reports its timings.
    if (!QTest::qWaitForWindowExposed(preview))
        std::fprintf(stderr, "the preview did not show\n");
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    // This is read before paging starts, so it counts only the pages painted by opening the
    // preview.
    const int paintedAtOpen = pages.painted;

    t.restart();
    const int steps = std::min(count - 1, 200);
    for (int i = 0; i < steps; ++i) {
        preview->goToPage(i + 1);
        // `repaint()` paints at once, so each step's time includes the drawing.
        preview->repaint();
    }
    const double pageMs = steps ? t.nsecsElapsed() / 1e6 / steps : 0;
    const long rssShown = statusKb("VmRSS:");

    t.restart();
    // The search looks for the last page's name, the text farthest from the start.
    preview->findChild<QLineEdit *>(QStringLiteral("edtLocalizar"))->setText(TestPages::nameOf(count - 1));
    preview->findNext();
    const double findMs = t.nsecsElapsed() / 1e6;
    // The preview is deleted before printing, so the print is timed without it.
    delete preview;

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("run.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setResolution(300);
    quorvel::report::applyPageLayout(printer, pages.pageSizeMm());
    t.restart();
    const int printed = quorvel::report::printPages(pages, printer);
    const double printMs = t.nsecsElapsed() / 1e6;

    std::printf("pages in the run                 %d\n", count);
    std::printf("open and show the first page     %.1f ms (%d pages painted: page and thumbnails in sight)\n", openMs,
                paintedAtOpen);
    std::printf("next page, shown                 %.2f ms a page (%d pages)\n", pageMs, steps);
    std::printf("find the last page's text        %.1f ms\n", findMs);
    std::printf("memory: before / preview shown   %ld / %ld KB resident\n", rssBefore, rssShown);
    std::printf("print %d pages to a 300 dpi PDF  %.0f ms (%.2f ms a page), %lld KB\n", printed, printMs,
                printed ? printMs / printed : 0, QFileInfo(pdf).size() / 1024);
    // VmHWM is the peak resident size of the whole run, covering both the preview and the print.
    std::printf("peak memory                      %ld KB\n", statusKb("VmHWM:"));
    return 0;
}
