// Batch printing at scale: a register of 1,000 marked holders, each with a
// 1600 x 1200 JPEG photo of about 300 KB, made once under the system's
// temporary folder and reused. Measures, in one run: "Impressão Geral" to the
// first card painted in the preview; printing every card to a 300 dpi PDF
// printer (100 and 1,000 cards, for the time per card); the output's size;
// the same runs through a real print queue (a CUPS server of the bench's own
// with the cups-pdf queue, as the tests start it): the time to hand the job
// over, the processor time, the job's size as the server got it, the peak
// memory of the run, and the time until the queue's PDF is complete. The
// 1,000 cards go through the queue twice more, with the print history off
// and on (its rows written after the hand-over, as the preview does).
// --frente-verso: the 1,000 cards through the queue as they are and with a
// back (texts and the QR code again: 2,000 pages, asked two-sided), alternately.
#include "CupsServer.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/report/PagePrinter.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/TemplateFile.h"
#include "data/PrintHistory.h"
#include "printing/BadgeReports.h"
#include "printing/CardHistory.h"
#include "printing/CardPipeline.h"
#include "printing/PrintPaths.h"
#include "printing/uFormImpressaoGeral.h"
#include "resources/QuorvelResources.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

#include <ctime>

using namespace quorvel;

namespace {

QTextStream out(stdout);

long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts a fresh peak for VmHWM (Linux); false where it cannot.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// A camera-like picture: gradients and noise, so the JPEG weighs what a photo does.
QByteArray photo(int seed)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator rng(quint32(seed) + 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x / 7 + seed * 13 + n) & 255, (y / 5 + n) & 255, ((x + y) / 9 + seed * 29) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

QString makeRegister(int holders)
{
    const QString root = QDir::temp().filePath(QStringLiteral("quorvel-bench-print"));
    const QString db = root + QStringLiteral("/DataBase/BancoDeDados.db");
    QDir().mkpath(root + QStringLiteral("/DataBase"));
    QDir().mkpath(root + QStringLiteral("/modelos"));
    for (const char *name : {printing::kBatchTemplate, printing::kSingleBadgeTemplate}) {
        const QString target = root + QStringLiteral("/modelos/") + QString::fromLatin1(name);
        QFile::remove(target);
        QFile::copy(QStringLiteral(":/modelos/") + QString::fromLatin1(name), target);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        sql.setDatabaseName(db);
        sql.open();
        QSqlQuery q(sql);
        q.exec(QStringLiteral("SELECT count(*) FROM CRACHAS WHERE IMPRIME=1"));
        if (!(q.next() && q.value(0).toInt() == holders)) {
            out << "making the register of " << holders << " holders (once)..." << Qt::endl;
            q.exec(QStringLiteral("DROP TABLE IF EXISTS CRACHAS"));
            q.exec(QString::fromLatin1(data::statements::kCreateTable));
            QList<QByteArray> photos;
            for (int i = 0; i < 25; ++i)
                photos << photo(i);
            sql.transaction();
            q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CPF, VALIDADE, FOTO, IMPRIME) VALUES (?,?,?,?,?,1)"));
            for (int i = 0; i < holders; ++i) {
                q.addBindValue(i + 1);
                q.addBindValue(QStringLiteral("TITULAR %1 DA SILVA").arg(holders - i, 5, 10, QLatin1Char('0')));
                q.addBindValue(QStringLiteral("%1.%2.%3-00").arg(100 + i % 900).arg(200 + i % 700).arg(300 + i % 600));
                q.addBindValue(QStringLiteral("2027-12-31"));
                q.addBindValue(photos.at(i % photos.size()));
                q.exec();
            }
            sql.commit();
            out << "photo size: " << photos.first().size() / 1024 << " KB" << Qt::endl;
        }
        // The print history as quorvel-setup makes it, empty for each run.
        q.exec(QString::fromLatin1(data::statements::kCreateHistoryTable));
        q.exec(QString::fromLatin1(data::statements::kCreateHistoryIndex));
        q.exec(QStringLiteral("DELETE FROM EMISSOES"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    return root;
}

// The batch run over the marked holders, as "Impressão Geral" builds it.
struct BatchRun
{
    data::Query rows{&DM->FDConn};
    report::Report report{printing::ppReportGeralDefinition()};
    std::unique_ptr<report::ReportPages> pages;
    std::unique_ptr<printing::CardHistory> history;

    explicit BatchRun(bool withHistory = false, bool twoSided = false)
    {
        rows.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        rows.open();
        printing::loadBadgeTemplate(report, printing::templatePath(twoSided ? "Modelo01FrenteVerso.rtm"
                                                                            : printing::kBatchTemplate));
        auto cards = std::make_shared<printing::CardPipeline>(rows, DM->FDConn);
        if (withHistory) {
            history = std::make_unique<printing::CardHistory>(rows, DM->FDConn, report, true);
            cards->setHistory(history.get());
        }
        pages = report.pages(cards);
    }
};

// Prints the first `cards` marked cards to a 300 dpi PDF; returns ms.
double printCards(int cards, qint64 *bytes)
{
    const BatchRun run;
    const report::ReportPages *pages = run.pages.get();

    const QString file = QDir::temp().filePath(QStringLiteral("quorvel-bench-print/cards.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    report::applyPageLayout(printer, pages->pageSizeMm());
    QElapsedTimer t;
    t.start();
    report::printPages(*pages, printer, 1, cards);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *bytes = QFileInfo(file).size();
    return ms;
}

// Prints the first `cards` marked cards to the queue as the preview's print
// command does (the printer set up from the template, then the pages), and
// waits for the queue's PDF.
// `history`: 0 as before, 1 without the print history, 2 with it.
void printThroughQueue(const CupsServer &server, int cards, int history = 0, bool twoSided = false)
{
    const BatchRun run(history == 2, twoSided);
    const report::ReportPages *pages = run.pages.get();
    QList<int> jobPages;
    for (int i = 0; i < cards; ++i)
        jobPages << i;

    QPrinter printer(QPrinterInfo::printerInfo(server.queue()), QPrinter::HighResolution);
    const QString token = QStringLiteral("QuorvelBench%1x%2").arg(cards).arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    printer.setDocName(token);
    const report::PrinterSetUp setUp = report::setUpPrinter(printer, pages->pageSizeMm(), pages->deviceSettings());
    report::applyPageLayout(printer, pages->pageSizeMm(), setUp.feed);
    if (pages->sidesPerCard() > 1)
        printer.setDuplex(QPrinter::DuplexLongSide);
    const int dpi = printer.resolution();

    const bool peakFresh = resetPeak();
    const long before = peakKb();
    const std::clock_t cpu = std::clock();
    QElapsedTimer t;
    t.start();
    if (run.history)
        run.history->aboutToPrint(jobPages);
    report::printPages(*pages, printer, 1, cards);
    const double cardsOut = double(t.nsecsElapsed()) / 1e9;
    if (run.history)
        run.history->handedOver(jobPages, printer.printerName());
    const double handOver = double(t.nsecsElapsed()) / 1e9;
    const double cpuSeconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    if (history > 0) {
        out << QStringLiteral("%1 cards through the CUPS queue, print history %2: handed over in %3 s, "
                              "%4 s of processor%5")
                   .arg(cards)
                   .arg(history == 2 ? QStringLiteral("on") : QStringLiteral("off"))
                   .arg(handOver, 0, 'f', 2)
                   .arg(cpuSeconds, 0, 'f', 2)
                   .arg(history == 2 ? QStringLiteral(" (the cards %1 s, the history's %2 rows %3 s)")
                                           .arg(cardsOut, 0, 'f', 2)
                                           .arg(cards)
                                           .arg(handOver - cardsOut, 0, 'f', 3)
                                     : QString())
            << Qt::endl;
        const QString pdf = server.waitForPdf(token, 1800 * 1000);
        if (!pdf.isEmpty())
            QFile::remove(pdf);
        return;
    }
    const long peak = peakKb();
    const qint64 job = server.lastJobBytes();
    const QString pdf = server.waitForPdf(token, 1800 * 1000);
    const double queued = double(t.nsecsElapsed()) / 1e9 - handOver;

    out << QStringLiteral("%1 cards through the CUPS queue at %2 dpi: handed over in %3 s (%4 ms a card, "
                          "%5 s of processor), job %6 MB (%7 KB a card), peak memory %8 MB%9; "
                          "the queue's PDF %10 %11 s after the hand-over%12")
               .arg(twoSided ? QStringLiteral("%1 two-sided").arg(cards) : QString::number(cards))
               .arg(dpi)
               .arg(handOver, 0, 'f', 2)
               .arg(handOver * 1000 / cards, 0, 'f', 2)
               .arg(cpuSeconds, 0, 'f', 2)
               .arg(double(job) / 1048576, 0, 'f', 1)
               .arg(double(job) / 1024 / cards, 0, 'f', 1)
               .arg(peak / 1024)
               .arg(peakFresh ? QString() : QStringLiteral(" (of the process, from %1 MB)").arg(before / 1024))
               .arg(pdf.isEmpty() ? QStringLiteral("not there") : QStringLiteral("complete"))
               .arg(queued, 0, 'f', 1)
               .arg(pdf.isEmpty() ? QString() : QStringLiteral(" (%1 MB)").arg(double(QFileInfo(pdf).size()) / 1048576, 0, 'f', 1))
        << Qt::endl;
    if (!pdf.isEmpty())
        QFile::remove(pdf);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QuorvelApplication::configure(app);
    initQuorvelResources();
    // Before any printer is asked for: the print system's client keeps the first server it talks to.
    CupsServer server(QStringLiteral("QuorvelBench"));
    // --history: only the hand-over with the print history off and on.
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool historyOnly = args.removeAll(QStringLiteral("--history")) > 0;
    const bool sidesOnly = args.removeAll(QStringLiteral("--frente-verso")) > 0;
    const int holders = !args.isEmpty() ? args.first().toInt() : 1000;
    const QString root = makeRegister(holders);
    out << "register: " << root << ", " << holders << " marked holders" << Qt::endl;
    out << "peak memory before the run: " << peakKb() / 1024 << " MB" << Qt::endl;

    TDM dm(root);
    DM = &dm;

    if (sidesOnly) {
        if (!server.isRunning()) {
            out << "no print queue: " << server.whyNot() << Qt::endl;
            return 1;
        }
        // The batch card with a back of its texts and QR code.
        report::ReportDefinition d =
            report::readTemplateFile(printing::templatePath(printing::kBatchTemplate));
        d.hasBack = true;
        for (const report::Element &e : std::as_const(d.elements))
            if (e.isText() || e.kind == report::ElementKind::QrCode)
                d.backElements << e;
        QFile file(printing::templatePath("Modelo01FrenteVerso.rtm"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report::writeTemplate(d)) < 0)
            return 1;
        file.close();
        for (int round = 0; round < 2; ++round)
            for (bool twoSided : {false, true})
                printThroughQueue(server, holders, 0, twoSided);
        DM = nullptr;
        return 0;
    }

    if (historyOnly) {
        if (!server.isRunning()) {
            out << "no print queue: " << server.whyNot() << Qt::endl;
            return 1;
        }
        for (int round = 0; round < 2; ++round)
            for (int history : {1, 2})
                printThroughQueue(server, holders, history);
        DM = nullptr;
        return 0;
    }

    // "Impressão Geral" to the first card painted in the preview.
    QElapsedTimer clock;
    double firstCard = -1;
    auto *watcher = new QObject(&app);
    struct PaintWatch : QObject
    {
        QElapsedTimer *clock;
        double *firstCard;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Paint && *firstCard < 0 && o->objectName() == QLatin1String("qt_scrollarea_viewport")) {
                *firstCard = double(clock->nsecsElapsed()) / 1e6;
                QTimer::singleShot(0, [] {
                    if (auto *p = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                        p->reject();
                });
            }
            return false;
        }
    } watch;
    watch.clock = &clock;
    watch.firstCard = &firstCard;
    app.installEventFilter(&watch);
    clock.start();
    printing::openBatch();
    app.removeEventFilter(&watch);
    delete watcher;
    out << "Impressão Geral to the first card shown: " << firstCard << " ms" << Qt::endl;

    for (int cards : {100, holders}) {
        qint64 bytes = 0;
        const double ms = printCards(cards, &bytes);
        out << QStringLiteral("%1 cards to a 300 dpi PDF printer: %2 s, %3 ms a card, output %4 MB")
                   .arg(cards)
                   .arg(ms / 1000, 0, 'f', 2)
                   .arg(ms / cards, 0, 'f', 2)
                   .arg(double(bytes) / 1048576, 0, 'f', 1)
            << Qt::endl;
    }
    out << "peak memory of the process: " << peakKb() / 1024 << " MB" << Qt::endl;

    if (!server.isRunning()) {
        out << "no print queue: " << server.whyNot() << Qt::endl;
    } else {
        for (int cards : {100, holders})
            printThroughQueue(server, cards);
        // Alternately, so that a busy moment of the machine falls on both.
        for (int round = 0; round < 2; ++round)
            for (int history : {1, 2})
                printThroughQueue(server, holders, history);
    }
    TAcoes::destroyWindows();
    DM = nullptr;
    return 0;
}
