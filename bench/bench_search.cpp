// Search list of the registration window over a large register.
//
//   QT_QPA_PLATFORM=offscreen build-test/bench/bench_search [dir]
//
// Makes, once, a register of 100,000 holders with a ~20 KB photo each under
// dir (default /var/tmp/quorvel-bench, or $QUORVEL_BENCH_DIR) and reuses it.
// Then, each case in a fresh process so the peak memory is its own:
//   - the window's filter command for the prefix "MARIA" (6,250 rows) and for
//     "%" (the whole register): time from the command to the rows painted,
//     and the growth of the peak resident memory (VmHWM) over the process
//     before the command; and as a second search after a first one with
//     no rows and the department's title clicked (the order chosen is kept
//     for later searches; the first search has already read the index);
//   - the bare SQLite loop that steps the same list statement over the same
//     file (sqlite3_step and reading each column), for comparison; and the
//     same loop on a connection opened as the program opens it (its pragmas:
//     the larger page cache costs fresh memory while the list is read);
//   - the same loop over the statement that also reads the photos;
//   - with PostgreSQL 15 installed, the same register copied (once a run, by
//     quorvel-setup --copy-to-postgresql) into a server of the benchmark's
//     own on a local socket, and the data layer's query and the window's
//     filter on it.
#include "PostgresServer.h"
#include "app/core/QuorvelApplication.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "registration/SearchListModel.h"
#include "registration/uCadastro.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QTableView>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kHolders = 100000;
const char *const kFirstNames[] = {"ANA",   "BRUNO",  "CARLA",  "DANIEL", "EDUARDA", "FELIPE", "GABRIELA", "HENRIQUE",
                                   "ISABEL", "JOAO",  "LUCAS",  "MARIA",  "NATALIA", "OTAVIO", "PAULA",    "RAFAEL"};
const char *const kSurnames[] = {"SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "LIMA", "PEREIRA", "FERREIRA", "COSTA",
                                 "RODRIGUES", "ALMEIDA", "NASCIMENTO", "CARVALHO"};

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

QByteArray photoOfAbout20Kb()
{
    // Noise compresses badly, so a small picture gives the size wanted.
    QImage img(200, 250, QImage::Format_RGB32);
    auto *rng = QRandomGenerator::global();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(120 + int(rng->bounded(60)), 100 + int(rng->bounded(60)), 90 + int(rng->bounded(60))));
    for (int quality = 90; quality > 10; quality -= 5) {
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        QImageWriter writer(&buf, "jpeg");
        writer.setQuality(quality);
        writer.write(img);
        if (out.size() <= 22000)
            return out;
    }
    return QByteArray(20000, '\xAB');
}

bool check(int rc, sqlite3 *db, const char *what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

// Makes the register once; later runs reuse it.
bool ensureRegister(const QString &root)
{
    const QString path = root + QStringLiteral("/DataBase/BancoDeDados.db");
    if (QFile::exists(path + QStringLiteral(".ready")))
        return true;
    QDir().mkpath(root + QStringLiteral("/DataBase"));
    QFile::remove(path);
    std::printf("making the register of %d holders in %s (once)...\n", kHolders, qPrintable(path));
    std::fflush(stdout);
    sqlite3 *db = nullptr;
    if (!check(sqlite3_open(path.toUtf8().constData(), &db), db, "open"))
        return false;
    check(sqlite3_exec(db, quorvel::data::statements::kCreateTable, nullptr, nullptr, nullptr), db, "create");
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *ins = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO CRACHAS VALUES (?1, ?2, ?3, 'ANALISTA', 'ADMINISTRACAO', '2015-03-02', "
                             "'1980-07-14', '123.456.789-00', '12.345.678-9', ?4, ?5, '2030-12-31', ?6, ?7)",
                             -1, &ins, nullptr),
          db, "prepare");
    const QByteArray photo = photoOfAbout20Kb();
    std::printf("photo of %lld bytes\n", qlonglong(photo.size()));
    auto *rng = QRandomGenerator::global();
    for (int id = 1; id <= kHolders; ++id) {
        const QByteArray first = kFirstNames[rng->bounded(16)];
        const QByteArray name = first + ' ' + kSurnames[rng->bounded(12)] + ' ' + kSurnames[rng->bounded(12)];
        const QByteArray pai = QByteArray("JOSE ") + kSurnames[rng->bounded(12)];
        const QByteArray mae = QByteArray("MARIA ") + kSurnames[rng->bounded(12)];
        sqlite3_bind_int(ins, 1, id);
        sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, first.constData(), int(first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, pai.constData(), int(pai.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, mae.constData(), int(mae.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(ins, 6, photo.constData(), int(photo.size()), SQLITE_STATIC);
        sqlite3_bind_int(ins, 7, id % 3 == 0);
        if (!check(sqlite3_step(ins), db, "insert"))
            return false;
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    // As quorvel-setup makes it for the search list.
    check(sqlite3_exec(db, quorvel::data::statements::kCreateListIndex, nullptr, nullptr, nullptr), db, "index");
    sqlite3_close(db);
    QFile ready(path + QStringLiteral(".ready"));
    ready.open(QIODevice::WriteOnly);
    return true;
}

// The bare loop: prepare, bind, step every row reading every column.
int bareLoop(const QString &root, const QString &prefix, bool withPhotos, bool programsConnection = false)
{
    const QString path = root + QStringLiteral("/DataBase/BancoDeDados.db");
    sqlite3 *db = nullptr;
    std::unique_ptr<TDM> dm;
    if (programsConnection) {
        dm = std::make_unique<TDM>(root);
        const QVariant handle = dm->FDConn.database().driver()->handle();
        if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
            return 1;
        db = *static_cast<sqlite3 *const *>(handle.constData());
    } else {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    const long rssBefore = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    const char *sql = withPhotos ? quorvel::data::statements::kListStatement
                                 : quorvel::data::statements::kListStatementWithoutPhoto;
    if (!check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, "prepare"))
        return 1;
    const QByteArray p = prefix.toUtf8();
    sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    long rows = 0;
    qint64 bytes = 0;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_BLOB)
                sqlite3_column_blob(st, c);
            else
                sqlite3_column_text(st, c);
            bytes += sqlite3_column_bytes(st, c);
        }
    }
    sqlite3_finalize(st);
    const double secs = t.nsecsElapsed() / 1e9;
    std::printf("  bare SQLite loop%-13s \"%s\": %6ld rows  %.3f s  (%.1f MB read)  peak growth %.1f MB\n",
                withPhotos ? " with photos" : programsConnection ? ", program's" : "", qPrintable(prefix), rows, secs,
                bytes / 1048576.0, (statusKb("VmHWM") - rssBefore) / 1024.0);
    if (!programsConnection)
        sqlite3_close(db);
    return 0;
}

// The window's filter command, from the click to the rows painted.
int windowSearch(int argc, char **argv, const QString &root, const QString &prefix, bool sorted = false)
{
    QApplication app(argc, argv);
    QuorvelApplication::configure(app);
    TDM dm(root);
    auto *w = new TformCadastro();
    w->show();
    w->PageCadastro->setCurrentIndex(0);
    QApplication::processEvents();
    if (sorted) {
        // A first search with no rows gives the columns; the title click sets the order.
        w->EdPesquisar->setText(QStringLiteral("\x01"));
        w->BtFiltrar->click();
        w->DBGrid1TitleClick(w->dsFiltro->columnOf(QStringLiteral("SETOR")));
    }
    w->EdPesquisar->setText(prefix);
    QApplication::processEvents();
    const long rssBefore = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    w->BtFiltrar->click();
    w->DBGrid1->viewport()->repaint();
    QApplication::processEvents();
    const double secs = t.nsecsElapsed() / 1e9;
    std::printf("  window's filter%s \"%s\": %6d rows  %.3f s                    peak growth %.1f MB\n",
                sorted ? " 2nd,sorted" : "           ", qPrintable(prefix), w->dsFiltro->rowCount(), secs, (statusKb("VmHWM") - rssBefore) / 1024.0);
    delete w;
    return 0;
}

// The data layer's query alone, for the breakdown.
int queryOnly(const QString &root, const QString &prefix)
{
    TDM dm(root);
    quorvel::data::Query q(&dm.FDConn, QStringLiteral("qryFiltro"));
    q.setSql(QString::fromUtf8(quorvel::data::statements::kListStatementWithoutPhoto));
    q.setString(QStringLiteral("NOME"), prefix);
    const long rssBefore = statusKb("VmRSS");
    QElapsedTimer t;
    t.start();
    q.open();
    std::printf("  query layer alone          \"%s\": %6d rows  %.3f s                    peak growth %.1f MB\n",
                qPrintable(prefix), q.rowCount(), t.nsecsElapsed() / 1e9, (statusKb("VmHWM") - rssBefore) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--case") == 0) {
        const QString which = QString::fromLocal8Bit(argv[2]);
        const QString root = QString::fromLocal8Bit(argv[3]);
        const QString prefix = QString::fromLocal8Bit(argv[4]);
        if (which == QLatin1String("window"))
            return windowSearch(argc, argv, root, prefix);
        if (which == QLatin1String("window-sorted"))
            return windowSearch(argc, argv, root, prefix, true);
        if (which == QLatin1String("query"))
            return queryOnly(root, prefix);
        if (which == QLatin1String("bare-program"))
            return bareLoop(root, prefix, false, true);
        return bareLoop(root, prefix, which == QLatin1String("bare-photos"));
    }

    QString root = qEnvironmentVariable("QUORVEL_BENCH_DIR", QStringLiteral("/var/tmp/quorvel-bench"));
    if (argc > 1)
        root = QString::fromLocal8Bit(argv[1]);
    if (!ensureRegister(root))
        return 1;

    // Warm the file into the system's cache, as a register in daily use is.
    for (const char *prefix : {"MARIA", "%"})
        QProcess::execute(QString::fromLocal8Bit(argv[0]), {"--case", "bare", root, prefix});
    std::printf("search over %d holders (each case in its own process):\n", kHolders);
    std::fflush(stdout);
    const auto runCase = [&](const char *which, const QString &caseRoot, const char *prefix) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QString::fromLocal8Bit(argv[0]), {"--case", which, caseRoot, prefix});
        p.waitForFinished(-1);
    };
    for (const char *prefix : {"MARIA", "%"})
        for (const char *which : {"bare", "bare-program", "query", "window", "window-sorted", "bare-photos"})
            runCase(which, root, prefix);

    // The same register on PostgreSQL over the local socket.
    QCoreApplication app(argc, argv);
    PostgresServer &server = PostgresServer::shared();
    if (!server.isRunning()) {
        std::printf("PostgreSQL: not measured (%s)\n", qPrintable(server.whyNot()));
        return 0;
    }
    QTemporaryDir pgRoot;
    QDir().mkpath(pgRoot.filePath(QStringLiteral("DataBase")));
    QFile::link(root + QStringLiteral("/DataBase/BancoDeDados.db"), pgRoot.filePath(QStringLiteral("DataBase/BancoDeDados.db")));
    const QString schema = server.createDatabase();
    std::printf("copying the register into PostgreSQL (quorvel-setup --copy-to-postgresql)...\n");
    std::fflush(stdout);
    QElapsedTimer copy;
    copy.start();
    QProcess setup;
    setup.setProcessChannelMode(QProcess::MergedChannels);
    setup.start(QStringLiteral(QUORVEL_SETUP_EXE),
                {QStringLiteral("--root"), pgRoot.path(), QStringLiteral("--postgresql"), server.connectString(schema),
                 QStringLiteral("--copy-to-postgresql"), server.connectString(schema)});
    setup.waitForFinished(-1);
    if (setup.exitCode() != 0) {
        std::printf("PostgreSQL: the copy failed:\n%s\n", setup.readAll().constData());
        return 1;
    }
    std::printf("copied and checked in %.1f s\n", copy.nsecsElapsed() / 1e9);
    std::printf("search over %d holders on PostgreSQL:\n", kHolders);
    std::fflush(stdout);
    for (const char *prefix : {"MARIA", "%"})
        for (const char *which : {"query", "query", "window", "window-sorted"}) // the first query warms the server
            runCase(which, pgRoot.path(), prefix);
    return 0;
}
