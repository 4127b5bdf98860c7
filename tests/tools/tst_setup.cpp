// quorvel-setup run as the installer runs it, against temporary roots.
#include "PostgresServer.h"
#include "SystemDifferences.h"
#include "TempDataRoot.h"
#include "TestEngines.h"

#include "data/Backup.h"
#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "data/DatabaseSettings.h"
#include "data/PrintHistory.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/report/IniSection.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <thread>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace quorvel::data;

namespace {

// Holds the result of one setup run. exitCode stays -1 when the process timed out or crashed, and
// no expected code is -1.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the setup executable with the given arguments, waits up to 60 s and decodes both output
// streams as UTF-8.
Run runSetup(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QUORVEL_SETUP_EXE), args);
    Run r;
    // On a timeout or a crash the output is not read. The caller then sees exitCode -1 with empty
    // text, and its exit-code check fails.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Plain SQL on a connection of the test's own, closed again before returning.
QList<QVariantList> query(const QString &file, const QString &sql)
{
    // A fresh UUID connection name keeps this connection apart from the test's own handle, so
    // removeDatabase below drops only this one.
    const QString name = QUuid::createUuid().toString();
    QList<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Failures throw instead of returning no rows, so a file that cannot be read is never
        // mistaken for an empty table.
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        while (q.next()) {
            QVariantList row;
            // Every column is kept in select order, so callers index rows by position, as in
            // row[1] for the second column.
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i));
            rows.append(row);
        }
        // Finishing the query and closing the file release them before any later setup run or file
        // copy touches the register.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, which compares unequal to any expected non-empty
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifdef Q_OS_UNIX
// A group the test may hand files to: root can use any, others only their own.
std::optional<std::pair<QString, gid_t>> groupForTest()
{
    // As root the files can go to "nogroup". Otherwise only the caller's own primary group is
    // used, which an unprivileged process may assign.
    const group *g = ::geteuid() == 0 ? ::getgrnam("nogroup") : ::getgrgid(::getgid());
    // With no usable group the group tests skip.
    if (!g)
        return std::nullopt;
    return std::make_pair(QString::fromLocal8Bit(g->gr_name), g->gr_gid);
}

// Records what a group run may change on a path: type and permission bits, owner, group and
// status-change time. The nanosecond ctime shows whether the file's status was touched at all.
struct Item
{
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec ctime {};
    bool operator==(const Item &o) const
    {
        return mode == o.mode && uid == o.uid && gid == o.gid && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// Every item under root (root included), not following links.
QMap<QString, Item> snapshot(const QString &root)
{
    QMap<QString, Item> items;
    // The root is listed first, since QDirIterator yields only what lies beneath it.
    QStringList paths{root};
    // Hidden and System bring in dot files and broken links. Subdirectories are walked, but links
    // are listed rather than entered.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    for (const QString &path : paths) {
        struct stat st {};
        // lstat describes a link itself, not its target. Paths that vanish between listing and
        // lstat are left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            items.insert(path, Item{st.st_mode, st.st_uid, st.st_gid, st.st_ctim});
    }
    return items;
}
#endif

} // namespace

class tst_Setup : public QObject
{
    Q_OBJECT

    // Rows of the register `schema` on the test server, by code.
    static QList<QVariantList> serverRows(const QString &schema, const QString &columns,
                                          const QString &table = QStringLiteral("crachas"))
    {
        // The unique connection name and the inner scope serve the same purpose as in query()
        // above.
        const QString name = QUuid::createUuid().toString();
        QList<QVariantList> rows;
        {
            QSqlDatabase db = PostgresServer::shared().open(name, schema);
            QSqlQuery q(db);
            // Ordering by id lets rows from two runs be compared as whole lists. The columns and
            // table are placed into the SQL exactly as given.
            if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns, table)))
                throw std::runtime_error(q.lastError().text().toStdString());
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row.append(q.value(i));
                rows.append(row);
            }
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

private Q_SLOTS:
    void backupsKept();
    void backupDueUntilTodaysCopy();
    void backupSharedWhateverTheUmask();
    void backupTwoAtOnce();
    void restoreKeepsTheCurrentRegister();
    void restoreAfterACutOffSave();
    void restoreOverARegisterNotADatabase();
    void restoreRefusesABadFile_data();
    void restoreRefusesABadFile();
    void postgresqlTwice();
    void copyToPostgresqlTwice();
    void copyFailureWritesNothing_data();
    void copyFailureWritesNothing();
    void postgresqlSaysTheCopyIsDue();
    void connectionRefused_data();
    void connectionRefused();
    void iniOptionsRefused_data();
    void iniOptionsRefused();
    void createsFoldersAndTable();
    void secondRunKeepsEverything();
    void addsTableToExistingFile();
    void olderRegisterGetsTheHistory();
    void notADatabaseLeftUntouched();
    void cannotCreate_data();
    void cannotCreate();
    void noRights();
    void unknownAccountRefusedBeforeAnything_data();
    void unknownAccountRefusedBeforeAnything();
    void ownerGetsTheFolders();
    void groupSharesEverything();
    void secondGroupRunChangesNothing();
};

// Seven daily copies, and one of each of the four weeks before them.
void tst_Setup::backupsKept()
{
    // Makes one copy a day for 41 days, 3 November to 13 December, then checks which copies
    // rotation kept.
    TempDataRoot data(TempDataRoot::WithTable);
    const QDate today(2026, 12, 13); // a Sunday
    QList<QDate> made;
    for (int back = 40; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        quorvel::data::backup::make(data.root(), day);
        made.append(day);
    }
    QList<QDate> expected;
    // Today and the six days before it, 7 to 13 December. prepend while counting back leaves them
    // oldest first.
    for (int back = 0; back < 7; ++back)
        expected.prepend(today.addDays(-back));
    // Before 7 Dec: the Sundays that end the four weeks before.
    for (const QDate &sunday : {QDate(2026, 12, 6), QDate(2026, 11, 29), QDate(2026, 11, 22), QDate(2026, 11, 15)})
        expected.prepend(sunday);
    QCOMPARE(quorvel::data::backup::days(data.root()), expected);
    // Today already has a copy, so none is due. Tomorrow has none yet.
    QVERIFY(!quorvel::data::backup::isDue(data.root(), today));
    QVERIFY(quorvel::data::backup::isDue(data.root(), today.addDays(1)));
    // Nothing else in the folder is touched.
    QCOMPARE(QDir(quorvel::data::backup::folder(data.root())).entryList(QDir::Files).size(), expected.size());
}

// Due while today has no copy, whatever copies carry later dates.
void tst_Setup::backupDueUntilTodaysCopy()
{
    TempDataRoot data(TempDataRoot::WithTable);
    const QDate today = QDate::currentDate();
    // A copy dated three days ahead must not stand in for today's copy.
    quorvel::data::backup::make(data.root(), today.addDays(3));
    QVERIFY(quorvel::data::backup::isDue(data.root(), today));
    quorvel::data::backup::make(data.root(), today);
    QVERIFY(!quorvel::data::backup::isDue(data.root(), today));
}

// The next operator can rotate what this one made, whatever this one's umask.
void tst_Setup::backupSharedWhateverTheUmask()
{
#ifndef Q_OS_UNIX
    QSKIP("modes are POSIX");
#else
    TempDataRoot data(TempDataRoot::WithTable);
    const QString dir = quorvel::data::backup::folder(data.root());
    // Removing the folder makes make() create it, so the folder's own mode is checked as well.
    QDir(dir).removeRecursively();
    // Umask 077 would strip the group bits from anything created with default modes. The checks
    // below require group access in spite of it.
    const mode_t was = ::umask(077);
    const QString copy = quorvel::data::backup::make(data.root(), QDate(2026, 12, 1));
    ::umask(was);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(dir).constData(), &st) == 0);
    // The setgid bit makes new copies inherit the folder's group. Modes 0770 and 0660 let another
    // operator's run rotate these files.
    QCOMPARE(st.st_mode & 07777, mode_t(S_ISGID | 0770));
    QVERIFY(::stat(QFile::encodeName(copy).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0660));
#endif
}

// Two programs started at once: one copy made, whole, and no leftovers.
void tst_Setup::backupTwoAtOnce()
{
    TempDataRoot data(TempDataRoot::WithTable);
    {
        QSqlQuery q(data.sql());
        // Forty rows with 1 MiB photos, about 40 MiB in all. Copying them takes long enough for
        // the second make() to start while the first is still writing.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, FOTO, IMPRIME) VALUES (?, 'ANA', ?, 0)")));
        for (int id = 1; id <= 40; ++id) {
            q.addBindValue(id);
            q.addBindValue(QByteArray(1024 * 1024, char(id)));
            QVERIFY(q.exec());
        }
    }
    const QDate today(2026, 12, 1);
    const QString dir = quorvel::data::backup::folder(data.root());
    QString first;
    std::thread other([&] {
        try {
            quorvel::data::backup::make(data.root(), today);
        } catch (const DatabaseError &e) {
            first = e.message();
        }
    });
    // The second starts while the first is copying.
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 microseconds until the first copy's "*parcial" working file appears. After
    // 10 s it starts the second copy anyway.
    while (QDir(dir).entryList({QStringLiteral("*parcial")}, QDir::Files).isEmpty() && waited.elapsed() < 10000)
        QThread::usleep(200);
    QString second;
    try {
        quorvel::data::backup::make(data.root(), today);
    } catch (const DatabaseError &e) {
        second = e.message();
    }
    other.join();
    // Both calls may succeed. A call that fails may only report that a copy is already in
    // progress.
    for (const QString &why : {first, second})
        QVERIFY2(why.isEmpty() || why.contains(QStringLiteral("já está sendo feita")), qPrintable(why));
    // check() must report 40, the number of rows inserted, so the finished copy is whole.
    QCOMPARE(quorvel::data::backup::check(dir + u'/' + quorvel::data::backup::fileName(today)), 40);
    // Hidden files are included, so a leftover partial file or lock would be caught. Only the
    // day's copy may remain.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{quorvel::data::backup::fileName(today)});
}

// A copy goes back in place; the register it replaces stays beside it.
void tst_Setup::restoreKeepsTheCurrentRegister()
{
    TempDataRoot data(TempDataRoot::WithTable);
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (1, 'ANA', 0), (2, 'BIA', 1)")));
    }
    // The copy holds ANA and BIA. The register is then changed to BIA and CAIO, so the two states
    // can be told apart.
    const QString copy = quorvel::data::backup::make(data.root(), QDate(2026, 12, 1));
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM CRACHAS WHERE ID=1")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (3, 'CAIO', 0)")));
    }
    // The test's first connection is closed so that the setup process can replace the register
    // file.
    QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()).close();
    // This is the state the restore replaces; the register that restore keeps aside must match it.
    const QList<QVariantList> current = query(data.databasePath(), QStringLiteral("SELECT ID, NOME FROM CRACHAS ORDER BY ID"));

    const Run r = runSetup({QStringLiteral("--root"), data.root(), QStringLiteral("--restore"), copy});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QStringLiteral("restaurado de")), qPrintable(r.out));
    const QList<QVariantList> rows = query(data.databasePath(), QStringLiteral("SELECT ID, NOME FROM CRACHAS ORDER BY ID"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("ANA"));
    QCOMPARE(rows[1][1].toString(), QStringLiteral("BIA"));
    // The replaced register must be kept exactly once, under the before-restore name, holding the
    // rows it had.
    const QStringList kept = QDir(QFileInfo(data.databasePath()).path())
                                 .entryList({QStringLiteral("BancoDeDados-antes-da-restauracao-*.db")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QFileInfo(data.databasePath()).path() + u'/' + kept.first();
    QCOMPARE(query(keptPath, QStringLiteral("SELECT ID, NOME FROM CRACHAS ORDER BY ID")), current);
}

// A save cut short leaves the register with its hot journal: the restore
// rolls it back and keeps that register, and leaves no journal for the copy.
void tst_Setup::restoreAfterACutOffSave()
{
    TempDataRoot data(TempDataRoot::WithTable);
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, FOTO, IMPRIME) VALUES (?, 'ANA', ?, 0)")));
        // Five hundred rows with 2000-byte photos fill many pages, so the update below spills
        // pages to disk before it commits.
        for (int id = 1; id <= 500; ++id) {
            q.addBindValue(id);
            q.addBindValue(QByteArray(2000, char(id)));
            QVERIFY(q.exec());
        }
    }
    const QString copy = quorvel::data::backup::make(data.root(), QDate(2026, 12, 1));
    // The copy is trimmed to 3 rows, so a restored register can be told from the rolled-back one
    // by its count.
    QVERIFY(query(copy, QStringLiteral("DELETE FROM CRACHAS WHERE ID > 3")).isEmpty());

    // The register and its journal as a save cut off midway left them on disk.
    QTemporaryDir cut;
    const QString journal = data.databasePath() + QStringLiteral("-journal");
    {
        QSqlQuery q(data.sql());
        // A two-page cache makes SQLite write changed pages into the database file
        // mid-transaction, with the original pages kept in the rollback journal.
        QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size=2")));
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        // This update touches every row and so nearly every page, leaving the file half rewritten.
        QVERIFY(q.exec(QStringLiteral("UPDATE CRACHAS SET FOTO = zeroblob(2100), NOME = 'BIA'")));
        QVERIFY(QFile::exists(journal));
        // Copying both files mid-transaction captures what a crash would leave behind: changed
        // pages plus a hot journal.
        QVERIFY(QFile::copy(data.databasePath(), cut.filePath(QStringLiteral("db"))));
        QVERIFY(QFile::copy(journal, cut.filePath(QStringLiteral("journal"))));
        // Only the live connection rolls back. The copies in cut keep the crashed state.
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()).close();
    // The crashed register and its journal replace the current ones.
    QVERIFY(QFile::remove(data.databasePath()));
    QVERIFY(QFile::copy(cut.filePath(QStringLiteral("db")), data.databasePath()));
    QVERIFY(QFile::copy(cut.filePath(QStringLiteral("journal")), journal));

    const Run r = runSetup({QStringLiteral("--root"), data.root(), QStringLiteral("--restore"), copy});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    // A journal left beside the restored copy would be applied to that copy the next time it is
    // opened.
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(query(data.databasePath(), QStringLiteral("PRAGMA integrity_check")).value(0).value(0).toString(),
             QStringLiteral("ok"));
    // Three rows means the trimmed copy is now in place.
    QCOMPARE(query(data.databasePath(), QStringLiteral("SELECT count(*) FROM CRACHAS")).value(0).value(0).toInt(), 3);
    const QStringList kept = QDir(QFileInfo(data.databasePath()).path())
                                 .entryList({QStringLiteral("BancoDeDados-antes-da-restauracao-*.db")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QFileInfo(data.databasePath()).path() + u'/' + kept.first();
    // All 500 ANA rows in the kept register show that the journal was rolled back before the file
    // was set aside, instead of keeping the half-written BIA pages.
    QCOMPARE(query(keptPath, QStringLiteral("SELECT count(*), min(NOME) FROM CRACHAS WHERE NOME = 'ANA'")).value(0).value(0).toInt(),
             500);
}

// A register SQLite no longer recognises is kept as it is, and the copy put back.
void tst_Setup::restoreOverARegisterNotADatabase()
{
    TempDataRoot data(TempDataRoot::WithTable);
    const QString copy = quorvel::data::backup::make(data.root(), QDate(2026, 12, 1));
    QSqlDatabase::database(QSqlDatabase::connectionNames().constFirst()).close();
    {
        QFile f(data.databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 8 KiB of one repeated byte, which SQLite cannot open as a database.
        f.write(QByteArray(8192, '\x5A'));
    }
    const Run r = runSetup({QStringLiteral("--root"), data.root(), QStringLiteral("--restore"), copy});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    // check() reports 0 because the copy was made from a register with no rows.
    QCOMPARE(quorvel::data::backup::check(data.databasePath()), 0);
    const QStringList kept = QDir(QFileInfo(data.databasePath()).path())
                                 .entryList({QStringLiteral("BancoDeDados-antes-da-restauracao-*.db")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The unreadable register is kept byte for byte.
    QCOMPARE(readAll(QFileInfo(data.databasePath()).path() + u'/' + kept.first()), QByteArray(8192, '\x5A'));
}

void tst_Setup::restoreRefusesABadFile_data()
{
    // content chooses how the bad copy is made, either as literal bytes or as a marker the test
    // acts on. why is text the error must contain.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("not a database") << QByteArray("isto nao e um cadastro") << "não é um banco de dados SQLite";
    QTest::newRow("another table") << QByteArray() << "não tem a tabela CRACHAS";
    // An empty why accepts any refusal message, as long as the closing checks hold.
    QTest::newRow("damaged") << QByteArray("damaged") << "";
    QTest::newRow("register in use") << QByteArray("in use") << "em uso";
    QTest::newRow("PostgreSQL desk") << QByteArray("PostgreSQL") << "PostgreSQL";
}

void tst_Setup::restoreRefusesABadFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    TempDataRoot data(TempDataRoot::WithTable);
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (1, 'ANA', 0)")));
    }
    QTemporaryDir tmp;
    const QString bad = tmp.filePath(QStringLiteral("copia.db"));
    if (content == "damaged") {
        // A register whose table's first page was overwritten.
        QVERIFY(QFile::copy(data.databasePath(), bad));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Bytes 16 and 17 of an SQLite header hold the page size, big-endian. Seeking one page
        // size in lands at the start of page 2, which gets 64 overwritten bytes.
        const QByteArray header = f.read(18);
        const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
        QVERIFY(f.seek(pageSize));
        f.write(QByteArray(64, '\x5A'));
    } else if (content.isEmpty()) {
        // query() creates the file with only table OUTRA, so this copy lacks CRACHAS.
        query(bad, QStringLiteral("CREATE TABLE OUTRA (X)"));
    } else if (content == "in use" || content == "PostgreSQL") {
        // A valid copy. The refusal must come from the open transaction or from the ini, not from
        // the file.
        QVERIFY(QFile::copy(data.databasePath(), bad)); // a good copy
    } else {
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Once [Database] names a server, even a good SQLite copy must be refused.
    if (content == "PostgreSQL")
        QVERIFY(quorvel::report::ini::writeSection(iniPath(data.root()), QStringLiteral("Database"),
                                                   {{QStringLiteral("Driver"), QStringLiteral("QPSQL")},
                                                    {QStringLiteral("Host"), QStringLiteral("servidor")}}));
    // Read before the lock below: closing any handle of the file drops this process's locks on it.
    const QByteArray before = readAll(data.databasePath());
    // A desk reading the register holds it.
    QSqlQuery reading(data.sql());
    if (content == "in use")
        QVERIFY(reading.exec(QStringLiteral("BEGIN")) && reading.exec(QStringLiteral("SELECT count(*) FROM CRACHAS")));
    const Run r = runSetup({QStringLiteral("--root"), data.root(), QStringLiteral("--restore"), bad});
    if (content == "in use")
        QVERIFY(reading.exec(QStringLiteral("COMMIT")));
    QVERIFY2(r.exitCode == 1, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(why) && r.err.contains(QStringLiteral("nada foi alterado")), qPrintable(r.err));
    // The register's bytes must be unchanged and it must be the folder's only file, so no register
    // was set aside and no journal was left.
    QCOMPARE(readAll(data.databasePath()), before);
    QCOMPARE(QDir(QFileInfo(data.databasePath()).path()).entryList(QDir::Files).size(), 1);
}

// The shared register on a server: the table and the list's index there,
// [Database] in the ini, no SQLite file; a second run keeps the rows.
void tst_Setup::postgresqlTwice()
{
    QUORVEL_REQUIRE_ENGINE(Engine::PostgreSQL);
    PostgresServer &server = PostgresServer::shared();
    // Each test gets its own schema, so runs never see each other's rows. The schema is dropped at
    // the end.
    const QString schema = server.createDatabase();
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Quorvel");
    const QStringList args{QStringLiteral("--root"), root, QStringLiteral("--postgresql"), server.connectString(schema)};

    Run r = runSetup(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QLatin1String("Tabela CRACHAS no PostgreSQL: criada.")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Tabela EMISSOES (histórico de emissões) no PostgreSQL: criada.")),
             qPrintable(r.out));
    // No SQLite file may be made when the register is on a server.
    QVERIFY(!QFile::exists(databasePath(root)));
    QCOMPARE(DatabaseSettings::read(root), server.settings(schema));
    const auto section = quorvel::report::ini::readSection(iniPath(root), QStringLiteral("Database"));
    QVERIFY(section);
    QCOMPARE(section->value(QStringLiteral("Driver")), QStringLiteral("QPSQL"));
    // Matching "assword" catches both "Password" and "password", so no password key may appear in
    // the ini.
    QVERIFY(!iniPath(root).isEmpty() && !readAll(iniPath(root)).contains("assword"));
    QCOMPARE(serverRows(schema, QStringLiteral("id")).size(), 0);
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = server.open(name, schema);
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'crachas_lista' "
                                          "AND schemaname = current_schema()")));
            QVERIFY(q.next());
            // COLLATE "C" makes PostgreSQL sort the list by byte value, whatever the server's
            // default collation.
            QVERIFY2(q.value(0).toString().contains(QLatin1String("COLLATE \"C\"")), qPrintable(q.value(0).toString()));
        }
        QSqlDatabase::removeDatabase(name);
    }

    // The program opens it and writes through it.
    {
        // TDM must pick PostgreSQL from the ini. The record and print history written through it
        // are what the second run must keep.
        TDM dm(root);
        QCOMPARE(dm.FDConn.engine(), Engine::PostgreSQL);
        Query *dados = dm.qryDados;
        dados->setSql(QString::fromUtf8(statements::kInsertRecord));
        // Every parameter starts as an empty string, with ID set to 7, and the typed values below
        // replace some of them.
        for (const QString &p : dados->paramNames())
            dados->setString(p, p == QLatin1String("ID") ? QStringLiteral("7") : QString());
        dados->setDate(QStringLiteral("DATA_NASC"), QDate(2000, 2, 29));
        dados->setDate(QStringLiteral("DATA_ADMISSAO"), QDate(2020, 1, 2));
        dados->setDate(QStringLiteral("VALIDADE"), QDate(2030, 1, 2));
        dados->setBlob(QStringLiteral("FOTO"), QByteArray("\xFF\xD8", 2));
        dados->setBoolean(QStringLiteral("IMPRIME"), true);
        dados->setString(QStringLiteral("NOME"), QStringLiteral("ANA"));
        dados->execute();
        quorvel::data::PrintJob job;
        job.codes = {7};
        job.handedOver = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
        // record returns one number for the single card in the job.
        QCOMPARE(quorvel::data::PrintHistory::record(dm.FDConn, job), QList<int>{1});
    }

    r = runSetup(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Tabela CRACHAS no PostgreSQL: já existe, mantida.")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Tabela EMISSOES (histórico de emissões) no PostgreSQL: já existe, mantida.")),
             qPrintable(r.out));
    // The history row written through TDM survives the second run.
    QCOMPARE(serverRows(schema, QStringLiteral("cracha_id, via"), QStringLiteral("emissoes")).size(), 1);
    QVERIFY2(r.out.contains(QStringLiteral("já aponta para")), qPrintable(r.out));
    const QList<QVariantList> rows = serverRows(schema, QStringLiteral("id, nome"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("ANA"));
    server.dropDatabase(schema);
}

// The SQLite register goes to the server whole, checked byte for byte; a
// second run finds its own copy and does nothing.
void tst_Setup::copyToPostgresqlTwice()
{
    QUORVEL_REQUIRE_ENGINE(Engine::PostgreSQL);
    PostgresServer &server = PostgresServer::shared();
    const QString schema = server.createDatabase();
    TempDataRoot data(TempDataRoot::WithTable);
    // A 300 KiB photo in which every byte depends on its position, so a truncated, shifted or
    // reordered copy would differ.
    QByteArray photo(300 * 1024, '\0');
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 7919) % 251);
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO CRACHAS VALUES (?, ?, ?, 'CARGO', 'SETOR', '2020-01-02', ?, "
                                         "'123', '456', 'PAI', 'MAE', '2030-12-31', ?, ?)")));
        // The rows cover trailing blanks, NULL versus empty text, accented and emoji text, a
        // missing date, an empty photo versus no photo, and a leap day.
        const QList<QVariantList> rows = {
            {1, QStringLiteral("ANA  "), QString(), QStringLiteral("1985-03-07"), photo, 1},
            {2, QString::fromUtf8("JOSÉ D'ÁVILA 😀"), QStringLiteral("JOSÉ"), QVariant(), QByteArray("", 0), 0},
            {3, QStringLiteral("SEM FOTO"), QStringLiteral(""), QStringLiteral("2000-02-29"), QVariant(), 0},
        };
        for (const QVariantList &row : rows) {
            for (const QVariant &v : row)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    const QStringList args{QStringLiteral("--root"), data.root(), QStringLiteral("--copy-to-postgresql"),
                           server.connectString(schema)};
    Run r = runSetup(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    // Only row 3 has no photo, so row 2's empty photo counts as one of the two.
    QVERIFY2(r.out.contains(QLatin1String("3 registros e 2 fotos copiados e conferidos byte a byte")), qPrintable(r.out));
    // The copy is not the switch: the desks keep the file until [Database] says otherwise.
    QCOMPARE(DatabaseSettings::read(data.root()).engine, Engine::SQLite);

    const QString columns = QStringLiteral("id, nome, primeiro_nome, data_nasc, foto, imprime");
    QList<QVariantList> copied = serverRows(schema, columns);
    QCOMPARE(copied.size(), 3);
    // Trailing blanks survive, NULL text stays NULL, and an empty photo stays empty but not NULL.
    QCOMPARE(copied[0][1].toString(), QStringLiteral("ANA  "));
    QVERIFY(copied[0][2].isNull());
    QCOMPARE(copied[0][4].toByteArray(), photo);
    QCOMPARE(copied[0][5].toInt(), 1);
    QCOMPARE(copied[1][1].toString(), QString::fromUtf8("JOSÉ D'ÁVILA 😀"));
    QVERIFY(copied[1][3].isNull());
    QVERIFY(!copied[1][4].isNull());
    QCOMPARE(copied[1][4].toByteArray(), QByteArray());
    QCOMPARE(copied[2][3].toDate(), QDate(2000, 2, 29));
    QVERIFY(copied[2][4].isNull());

    r = runSetup(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    // The second run finds identical rows on the server and writes nothing.
    QVERIFY2(r.out.contains(QLatin1String("nada foi feito")), qPrintable(r.out));
    QCOMPARE(serverRows(schema, columns), copied);

    // A table holding other rows is never filled up or overwritten.
    {
        QSqlQuery q(data.sql());
        // Once the file differs from the server's rows, the run must refuse rather than update or
        // add to the table.
        QVERIFY(q.exec(QStringLiteral("UPDATE CRACHAS SET NOME='OUTRA' WHERE ID=3")));
    }
    r = runSetup(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("não está vazia")), qPrintable(r.err));
    QCOMPARE(serverRows(schema, columns), copied);
    server.dropDatabase(schema);
}

void tst_Setup::copyFailureWritesNothing_data()
{
    // The value is placed raw into an UPDATE statement for record 3's column.
    QTest::addColumn<QString>("value"); // record 3's, as SQL
    QTest::addColumn<QString>("column");
    // Written by another tool: no date PostgreSQL can hold.
    QTest::newRow("date") << "'31/02/2020'" << "DATA_NASC";
    // Bytes that are not UTF-8 would reach the server as U+FFFD.
    QTest::newRow("text not UTF-8") << "CAST(X'4A4FC3414F' AS TEXT)" << "NOME";
}

// Nothing on the server, and [Database] left as it was: the desks keep the file.
void tst_Setup::copyFailureWritesNothing()
{
    QFETCH(QString, value);
    QFETCH(QString, column);
    QUORVEL_REQUIRE_ENGINE(Engine::PostgreSQL);
    PostgresServer &server = PostgresServer::shared();
    const QString schema = server.createDatabase();
    TempDataRoot data(TempDataRoot::WithTable);
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (1, 'ANA', 0), (2, 'BIA', 0)")));
        // Records 1 and 2 are valid, so a copy written row by row would already have sent them
        // before failing on record 3.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (3, 'CAIO', 0)")));
        QVERIFY(q.exec(QStringLiteral("UPDATE CRACHAS SET %1 = %2 WHERE ID = 3").arg(column, value)));
    }
    // Both options are given together. When the copy fails, the switch to the server must not
    // happen either.
    const Run r = runSetup({QStringLiteral("--root"), data.root(), QStringLiteral("--postgresql"),
                            server.connectString(schema), QStringLiteral("--copy-to-postgresql"),
                            server.connectString(schema)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QLatin1String("nada foi gravado")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("código 3")), qPrintable(r.err));
    // The server table is still empty and the ini still names SQLite.
    QCOMPARE(serverRows(schema, QStringLiteral("id")).size(), 0);
    QCOMPARE(DatabaseSettings::read(data.root()).engine, Engine::SQLite);
    server.dropDatabase(schema);
}

// Pointing a desk that holds records at an empty server says the copy is still to be made.
void tst_Setup::postgresqlSaysTheCopyIsDue()
{
    QUORVEL_REQUIRE_ENGINE(Engine::PostgreSQL);
    PostgresServer &server = PostgresServer::shared();
    const QString schema = server.createDatabase();
    TempDataRoot data(TempDataRoot::WithTable);
    {
        QSqlQuery q(data.sql());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (1, 'ANA', 0)")));
    }
    const Run r = runSetup({QStringLiteral("--root"), data.root(), QStringLiteral("--postgresql"),
                            server.connectString(schema)});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err + r.out));
    // The run still succeeds, but it must say that the records have not been copied yet.
    QVERIFY2(r.out.contains(QStringLiteral("a cópia ainda não foi feita")), qPrintable(r.out));
    server.dropDatabase(schema);
}

void tst_Setup::connectionRefused_data()
{
    // Each connection string holds a password, a line break or a ';' that the ini cannot carry.
    // said is part of the expected message.
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("password") << "--postgresql" << "host=servidor dbname=cadastro password=segredo42" << ".pgpass";
    QTest::newRow("password, quoted") << "--copy-to-postgresql"
                                      << "host=servidor options='-c x=1' password = 'segredo42'" << ".pgpass";
    QTest::newRow("sslpassword") << "--postgresql" << "host=servidor sslpassword=segredo42" << ".pgpass";
    // A quoted line break would start a new [Outra] section in the ini.
    QTest::newRow("line break") << "--postgresql" << "host=servidor application_name='a\n[Outra]'"
                                << "quebra de linha";
    QTest::newRow("key with ;") << "--postgresql" << "host=servidor sslmode;x=require" << "inválid";
    // After ';' turns into a blank, this quoted text would carry a separate password option.
    QTest::newRow("value with ;") << "--postgresql" << "host=servidor application_name='a;password=segredo42'"
                                  << "';'";
}

// Refused before anything is made; a password never reaches the ini, the output or the server.
void tst_Setup::connectionRefused()
{
    QFETCH(QString, option);
    QFETCH(QString, text);
    QFETCH(QString, said);
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Quorvel");
    const Run r = runSetup({QStringLiteral("--root"), root, option, text});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // The secret appears in neither output stream.
    QVERIFY(!r.err.contains(QLatin1String("segredo42")) && !r.out.contains(QLatin1String("segredo42")));
    // Refusal happens before the root folder is created.
    QVERIFY(!QFileInfo::exists(root));
}

void tst_Setup::iniOptionsRefused_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("said");
    QTest::newRow("password after a blank") << "sslmode=require password=segredo42" << ".pgpass";
    QTest::newRow("password, quoted") << "sslmode=require;password = 'segredo42'" << ".pgpass";
    QTest::newRow("sslpassword") << "sslpassword=segredo42" << ".pgpass";
    // A ';' comment after a value becomes extra words once ';' turns into blanks, and those words
    // no longer form valid options.
    QTest::newRow("comment after the value") << "sslmode=verify-full;connect_timeout=5   ; libpq's settings" << "inválidas";
}

// Options are read as libpq will read them once Qt's driver has made ';' blanks.
void tst_Setup::iniOptionsRefused()
{
    QFETCH(QString, options);
    QFETCH(QString, said);
    QTemporaryDir tmp;
    const QString ini = iniPath(tmp.path());
    QVERIFY(quorvel::report::ini::writeSection(ini, QStringLiteral("Database"),
                                               {{QStringLiteral("Driver"), QStringLiteral("QPSQL")},
                                                {QStringLiteral("Options"), options}}));
    try {
        DatabaseSettings::read(tmp.path());
        // Reaching this line means read() accepted the options.
        QFAIL("read");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(said) && !e.message().contains(QLatin1String("segredo42")), qPrintable(e.message()));
    }
    // Nor is one written, and a line break never adds lines to the file.
    DatabaseSettings written;
    written.engine = Engine::PostgreSQL;
    written.options = options;
    const QString other = tmp.path() + QStringLiteral("/outra");
    QVERIFY(QDir().mkpath(other));
    // write() refuses the same options, and then a host containing a line break, before any file
    // is created.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, written.write(other));
    written.options.clear();
    written.host = QStringLiteral("servidor\n[Outra]");
    QVERIFY_THROWS_EXCEPTION(DatabaseError, written.write(other));
    QVERIFY(!QFileInfo::exists(iniPath(other)));
}

void tst_Setup::createsFoldersAndTable()
{
    QTemporaryDir tmp;
    // The root is two levels deep and contains a blank, so setup must create every missing parent
    // and handle spaces in paths.
    const QString root = tmp.path() + QStringLiteral("/Tamblico/Dados Quorvel");
    const Run r = runSetup({QStringLiteral("--root"), root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(r.err.isEmpty());
    for (const QString &dir : {root, root + QStringLiteral("/DataBase"), backup::folder(root), templatesDir(root),
                               earlierTemplatesDir(root)}) {
        QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
        // Each folder is reported with native separators, as the operator sees paths on the
        // running system.
        QVERIFY2(r.out.contains(QStringLiteral("Pasta \"%1\": criada.").arg(QDir::toNativeSeparators(dir))), qPrintable(r.out));
    }
    QVERIFY(r.out.contains(QLatin1String("criado com a tabela CRACHAS")));

    // Declared types as the program's field kinds expect them; ID is the key.
    const QList<QVariantList> info = query(databasePath(root), QStringLiteral("PRAGMA table_info(CRACHAS)"));
    QStringList got;
    for (const QVariantList &c : info)
        got.append(QStringLiteral("%1 %2 notnull=%3 pk=%4").arg(c[1].toString(), c[2].toString(), c[3].toString(), c[5].toString()));
    const QStringList expected = {
        "ID INTEGER notnull=1 pk=1",         "NOME VARCHAR(60) notnull=1 pk=0",    "PRIMEIRO_NOME VARCHAR(30) notnull=0 pk=0",
        "CARGO_FUNCAO VARCHAR(30) notnull=0 pk=0", "SETOR VARCHAR(40) notnull=0 pk=0", "DATA_ADMISSAO DATE notnull=0 pk=0",
        "DATA_NASC DATE notnull=0 pk=0",     "CPF VARCHAR(20) notnull=0 pk=0",     "RG VARCHAR(20) notnull=0 pk=0",
        "PAI VARCHAR(60) notnull=0 pk=0",    "MAE VARCHAR(60) notnull=0 pk=0",     "VALIDADE DATE notnull=0 pk=0",
        "FOTO BLOB notnull=0 pk=0",          "IMPRIME BOOLEAN notnull=1 pk=0",
    };
    QCOMPARE(got, expected);

    // The print history beside it: one row per card, a holder's copies numbered once.
    QVERIFY2(r.out.contains(QStringLiteral("Tabela EMISSOES (histórico de emissões): criada.")), qPrintable(r.out));
    got.clear();
    for (const QVariantList &c : query(databasePath(root), QStringLiteral("PRAGMA table_info(EMISSOES)")))
        got.append(QStringLiteral("%1 %2 notnull=%3").arg(c[1].toString(), c[2].toString(), c[3].toString()));
    QCOMPARE(got, (QStringList{"ID INTEGER notnull=0", "CRACHA_ID INTEGER notnull=1", "DATA_HORA DATETIME notnull=1",
                               "OPERADOR VARCHAR(60) notnull=1", "ESTACAO VARCHAR(60) notnull=1",
                               "TIPO VARCHAR(5) notnull=1", "MODELO VARCHAR(255) notnull=1",
                               "MODELO_SHA256 CHAR(64) notnull=1", "IMPRESSORA VARCHAR(255) notnull=1",
                               "VIA INTEGER notnull=1"}));

    // Both default templates, byte for byte as the program carries them.
    for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"}) {
        const QString target = templatePath(root, QString::fromLatin1(name));
        QVERIFY2(r.out.contains(QStringLiteral("Modelo \"%1\": instalado.").arg(QDir::toNativeSeparators(target))), qPrintable(r.out));
        // Each installed template must equal the bundled copy byte for byte.
        QCOMPARE(readAll(target), readAll(QStringLiteral(QUORVEL_MODELOS_DIR "/") + QLatin1String(name)));
    }
}

void tst_Setup::secondRunKeepsEverything()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/Quorvel");
    QCOMPARE(runSetup({QStringLiteral("--root"), root}).exitCode, 0);
    // A record, a history row and an edited template are added, all of which the second run must
    // leave alone.
    query(databasePath(root), QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (7, 'ANA', 1)"));
    query(databasePath(root), QStringLiteral("INSERT INTO EMISSOES (CRACHA_ID, DATA_HORA, OPERADOR, ESTACAO, TIPO, "
                                             "MODELO, MODELO_SHA256, IMPRESSORA, VIA) VALUES (7, '2026-12-01 09:30:00', "
                                             "'maria', 'balcao1', 'UNICA', 'Modelo02.rtm', '', 'Zebra', 1)"));
    {
        QFile own(templatePath(root, QStringLiteral("Modelo02.rtm")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("modelo do operador");
    }

    const Run r = runSetup({QStringLiteral("--root"), root});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QLatin1String("mantido")), qPrintable(r.out));
    // There must be five matches, as many as the folders the first run reports creating. The table
    // lines read "já existe," with a comma and do not match.
    QCOMPARE(r.out.count(QStringLiteral("já existe.")), 5);
    const QList<QVariantList> rows = query(databasePath(root), QStringLiteral("SELECT ID, NOME FROM CRACHAS"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("ANA"));
    QVERIFY2(r.out.contains(QStringLiteral("Tabela EMISSOES (histórico de emissões): já existe, mantida.")),
             qPrintable(r.out));
    QCOMPARE(query(databasePath(root), QStringLiteral("SELECT CRACHA_ID, VIA FROM EMISSOES")),
             (QList<QVariantList>{{7, 1}}));
    // The operator's edited template is not replaced by the bundled one.
    QCOMPARE(readAll(templatePath(root, QStringLiteral("Modelo02.rtm"))), QByteArray("modelo do operador"));
}

void tst_Setup::addsTableToExistingFile()
{
    TempDataRoot data(TempDataRoot::FoldersOnly);
    // The SQLite file holds only another table. Setup must add CRACHAS while OUTRA keeps its row.
    query(data.databasePath(), QStringLiteral("CREATE TABLE OUTRA (X TEXT)"));
    query(data.databasePath(), QStringLiteral("INSERT INTO OUTRA VALUES ('fica')"));

    const Run r = runSetup({QStringLiteral("--root"), data.root()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QLatin1String("tabela criada")), qPrintable(r.out));
    QCOMPARE(query(data.databasePath(), QStringLiteral("SELECT X FROM OUTRA")).value(0).value(0).toString(), QStringLiteral("fica"));
    QCOMPARE(query(data.databasePath(), QStringLiteral("SELECT count(*) FROM CRACHAS")).value(0).value(0).toInt(), 0);
}

// A register made before the print history: its records stay as they are,
// the history's table is added beside them.
void tst_Setup::olderRegisterGetsTheHistory()
{
    TempDataRoot data(TempDataRoot::WithTable);
    query(data.databasePath(), QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CPF, IMPRIME) VALUES (3, 'BIA', '1', 1)"));
    {
        // Before setup runs, the program itself finds no print history.
        TDM dm(data.root());
        QVERIFY(!quorvel::data::PrintHistory::available(dm.FDConn));
    }
    const Run r = runSetup({QStringLiteral("--root"), data.root()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("já existe com a tabela CRACHAS, mantido")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("Tabela EMISSOES (histórico de emissões): criada.")), qPrintable(r.out));
    QCOMPARE(query(data.databasePath(), QStringLiteral("SELECT ID, NOME, CPF, IMPRIME FROM CRACHAS")),
             (QList<QVariantList>{{3, QStringLiteral("BIA"), QStringLiteral("1"), 1}}));
    // After the run the same check finds the history table.
    TDM dm(data.root());
    QVERIFY(quorvel::data::PrintHistory::available(dm.FDConn));
}

void tst_Setup::notADatabaseLeftUntouched()
{
    TempDataRoot data(TempDataRoot::FoldersOnly);
    // A line of text followed by 3000 filler bytes, which is not an SQLite header.
    QByteArray bytes("planilha antiga, não um banco\n");
    bytes.append(QByteArray(3000, '\x07'));
    {
        QFile f(data.databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The modification time is checked afterwards, so even a rewrite with identical bytes would
    // fail the test.
    const QDateTime modified = QFileInfo(data.databasePath()).lastModified();

    const Run r = runSetup({QStringLiteral("--root"), data.root()});
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(data.databasePath())), qPrintable(r.err));
    QCOMPARE(readAll(data.databasePath()), bytes);
    QCOMPARE(QFileInfo(data.databasePath()).lastModified(), modified);
    // No journal or side file may be left beside it.
    QCOMPARE(QDir(data.root() + QStringLiteral("/DataBase")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("BancoDeDados.db")});
}

void tst_Setup::cannotCreate_data()
{
    QTest::addColumn<QString>("blocker"); // made a regular file
    QTest::addColumn<QString>("root");    // relative to the temporary folder
    QTest::addColumn<QString>("named");   // path the message must name
    // Each row gives a regular file to create, a root relative to the temporary folder, and the
    // path the error must name.
    QTest::newRow("root under a file") << "arquivo" << "arquivo/Quorvel" << "arquivo/Quorvel";
    QTest::newRow("root is a file") << "Quorvel" << "Quorvel" << "Quorvel";
    QTest::newRow("DataBase is a file") << "Quorvel/DataBase" << "Quorvel" << "Quorvel/DataBase";
    // This row has no blocker: the register's own path is made a directory instead.
    QTest::newRow("register path is a folder") << "" << "Quorvel" << "Quorvel/DataBase/BancoDeDados.db";
}

void tst_Setup::cannotCreate()
{
    QFETCH(QString, blocker);
    QFETCH(QString, root);
    QFETCH(QString, named);
    QTemporaryDir tmp;
    if (!blocker.isEmpty()) {
        // The blocker's parent folders are made first, then the file is written with one byte.
        QDir(tmp.path()).mkpath(QFileInfo(blocker).path());
        QFile f(tmp.filePath(blocker));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    } else {
        QVERIFY(QDir(tmp.path()).mkpath(named));
    }
    const Run r = runSetup({QStringLiteral("--root"), tmp.filePath(root)});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(tmp.filePath(named))), qPrintable(r.err));
    // The blocking file is never replaced or removed.
    if (!blocker.isEmpty())
        QCOMPARE(readAll(tmp.filePath(blocker)), QByteArray("x"));
}

void tst_Setup::noRights()
{
    // fileRightsIgnored returns a reason when folder rights would not stop the run here, and the
    // test skips.
    if (const QString why = systemdiff::fileRightsIgnored(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir tmp;
    const QString locked = tmp.filePath(QStringLiteral("fechada"));
    QVERIFY(QDir().mkpath(locked));
    // With read and search but no write, setup cannot create Quorvel inside this folder.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    const QString root = locked + QStringLiteral("/Quorvel");
    const Run r = runSetup({QStringLiteral("--root"), root});
    // Write permission is restored before any check, so QTemporaryDir can still remove the folder
    // when a check fails.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QDir::toNativeSeparators(root)), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("permissão negada")), qPrintable(r.err));
}

void tst_Setup::unknownAccountRefusedBeforeAnything_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    QTest::newRow("owner") << "--owner" << "ninguem-quorvel-x";
    QTest::newRow("group") << "--group" << "grupo-quorvel-x";
}

void tst_Setup::unknownAccountRefusedBeforeAnything()
{
#ifndef Q_OS_UNIX
    QSKIP("owners and groups are set by the installer on this system");
#else
    QFETCH(QString, option);
    QFETCH(QString, name);
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("Quorvel"));
    const Run r = runSetup({QStringLiteral("--root"), root, option, name});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(name), qPrintable(r.err));
    // Nothing may exist under the root, because the names are checked before any folder is made.
    QVERIFY(!QFileInfo::exists(root));
#endif
}

void tst_Setup::ownerGetsTheFolders()
{
#ifndef Q_OS_UNIX
    QSKIP("owners are set by the installer on this system");
#else
    // Changing a file's owner needs root, so the test skips otherwise.
    if (::geteuid() != 0)
        QSKIP("changing owners needs root");
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        QSKIP("no user 'nobody' here");
    const uid_t uid = nobody->pw_uid;
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("Quorvel"));
    const Run r = runSetup({QStringLiteral("--root"), root, QStringLiteral("--owner"), QStringLiteral("nobody")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The root, DataBase, the templates folder and the register must all belong to nobody.
    for (const QString &path : {root, root + QStringLiteral("/DataBase"), templatesDir(root), databasePath(root)}) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QVERIFY2(st.st_uid == uid, qPrintable(path));
    }
    // The tool's parent folders stay as they were.
    struct stat parent {};
    QVERIFY(::stat(QFile::encodeName(tmp.path()).constData(), &parent) == 0);
    // The temporary folder above the root keeps the test's own owner.
    QCOMPARE(parent.st_uid, ::geteuid());
#endif
}

void tst_Setup::groupSharesEverything()
{
#ifndef Q_OS_UNIX
    QSKIP("groups are set by the installer on this system");
#else
    const auto group = groupForTest();
    if (!group)
        QSKIP("no group to hand the files to");
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("Quorvel"));
    // What an operator left there before: a private file, a folder of their own, and a link out.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/modelos/antigos")));
    const QString ini = iniPath(root);
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Preview]\n");
    }
    // A private 0600 ini, which the run must widen to 0660.
    QVERIFY(::chmod(QFile::encodeName(ini).constData(), 0600) == 0);
    const QString outside = tmp.filePath(QStringLiteral("fora.txt"));
    {
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A file outside the root, private as well, that the link below points to.
    QVERIFY(::chmod(QFile::encodeName(outside).constData(), 0600) == 0);
    struct stat before {};
    QVERIFY(::stat(QFile::encodeName(outside).constData(), &before) == 0);
    const QString link = root + QStringLiteral("/atalho");
    // The link sits inside the root but points out of it.
    QVERIFY(QFile::link(outside, link));

    const Run r = runSetup({QStringLiteral("--root"), root, QStringLiteral("--group"), group->first});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The output must name the link.
    QVERIFY2(r.out.contains(QDir::toNativeSeparators(link)), qPrintable(r.out));

    const QMap<QString, Item> items = snapshot(root);
    const QStringList expected = {root, root + QStringLiteral("/DataBase"), databasePath(root), templatesDir(root),
                                  root + QStringLiteral("/modelos/antigos"), ini, link};
    for (const QString &path : expected)
        QVERIFY2(items.contains(path), qPrintable(path));
    // Links are skipped. Every other item must carry the group, with folders setgid 0770 and files
    // 0660.
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const mode_t mode = it->mode;
        if (S_ISLNK(mode))
            continue;
        QVERIFY2(it->gid == group->second, qPrintable(it.key()));
        const mode_t wanted = S_ISDIR(mode) ? (S_ISGID | 0770) : 0660;
        // On failure the message shows the mode in octal.
        QVERIFY2((mode & 07777) == wanted, qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(mode & 07777, 0, 8)));
    }
    // The link's target outside the root is left as it was.
    struct stat after {};
    QVERIFY(::stat(QFile::encodeName(outside).constData(), &after) == 0);
    // The target keeps its mode and group, so the link was not followed.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_gid, before.st_gid);
#endif
}

void tst_Setup::secondGroupRunChangesNothing()
{
#ifndef Q_OS_UNIX
    QSKIP("groups are set by the installer on this system");
#else
    const auto group = groupForTest();
    if (!group)
        QSKIP("no group to hand the files to");
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("Quorvel"));
    const QStringList args{QStringLiteral("--root"), root, QStringLiteral("--group"), group->first};
    QCOMPARE(runSetup(args).exitCode, 0);
    const QMap<QString, Item> first = snapshot(root);
    // At least the root, DataBase, the register and the templates folder must be present.
    QVERIFY(first.size() >= 4);

    const Run r = runSetup(args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // No "Grupo de" line appears, meaning no item was regrouped on the second run.
    QVERIFY2(!r.out.contains(QLatin1String("Grupo de")), qPrintable(r.out));
    // The reported count equals the number of items the snapshot found, root included.
    QVERIFY2(r.out.contains(QStringLiteral("%1 itens já estavam certos").arg(first.size())), qPrintable(r.out));
    QCOMPARE(snapshot(root), first); // not even the change times moved
#endif
}

QTEST_MAIN(tst_Setup)
#include "tst_setup.moc"
