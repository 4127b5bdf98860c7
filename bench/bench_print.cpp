// Batch printing at scale: a register of 1,000 marked holders, each with a
// 1600 x 1200 JPEG photo of about 300 KB, made once under the system's
// temporary folder and reused. Measures, in one run: "Impressão Geral" to the
// first card painted in the preview; printing every card to a 300 dpi PDF
// printer (100 and 1,000 cards, for the time per card); the output's size;
// the process's peak memory.
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/report/PagePrinter.h"
#include "platform/report/PrintPreview.h"
#include "printing/BadgeReports.h"
#include "printing/CardPipeline.h"
#include "printing/PrintPaths.h"
#include "printing/uFormImpressaoGeral.h"
#include "resources/QuorvelResources.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <QTimer>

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
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    return root;
}

// Prints the first `cards` marked cards to a 300 dpi PDF; returns ms.
double printCards(int cards, qint64 *bytes)
{
    data::Query rows(&DM->FDConn);
    rows.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
    rows.open();
    report::Report report(printing::ppReportGeralDefinition());
    printing::loadBadgeTemplate(report, printing::templatePath(printing::kBatchTemplate));
    auto pages = report.pages(std::make_shared<printing::CardPipeline>(rows, DM->FDConn));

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QuorvelApplication::configure(app);
    initQuorvelResources();
    const int holders = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 1000;
    const QString root = makeRegister(holders);
    out << "register: " << root << ", " << holders << " marked holders" << Qt::endl;
    out << "peak memory before the run: " << peakKb() / 1024 << " MB" << Qt::endl;

    TDM dm(root);
    DM = &dm;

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
    TAcoes::destroyWindows();
    DM = nullptr;
    return 0;
}
