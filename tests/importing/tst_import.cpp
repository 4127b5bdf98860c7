// The import's write on SQLite and PostgreSQL, and the command quorvel-import.
#include "PostgresServer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"

#include "data/Connection.h"
#include "data/DatabaseSettings.h"
#include "importing/Import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>
#include <tuple>

using namespace quorvel;
using namespace quorvel::importing;
using quorvel::data::Engine;

namespace {

// Integration tests that plan the fixture sheet, or a sheet built in a temporary folder, against a
// real register and then write that plan, checking the result with plain SQL reads. Each test gets
// a fresh temporary data root holding the CRACHAS table and an open connection in init(), and both
// are torn down in cleanup(). The tests run once for each engine row added in initTestCase_data().
// The flow under test is always planFile() or plan() first, then writePlan() on the same
// connection. The last test runs the command-line tool as a child process against the same root.
const QString kFixtures = QStringLiteral(QUORVEL_IMPORT_FIXTURES);
const QString kSheet = kFixtures + QStringLiteral("/portadores-utf8.csv");
const QString kPhotos = kFixtures + QStringLiteral("/fotos");

// Stops the whole run with qFatal instead of failing one test, since an unreadable fixture makes
// every later comparison meaningless.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Result of one child run of the import tool, filled by runImport().
struct Run
{
    // Stays -1 when the child timed out or crashed, so any QCOMPARE against 1 or 2 fails instead
    // of passing on stale output.
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataRoot> root;
    // Opened in init() on the root's own settings and database path. planFile() and writePlan()
    // use it, while the checks read through root->sql().
    data::Connection connection;

    // The engine of the current global data row, so each test function runs once per engine added
    // by testengines::addEngineRows().
    static Engine engine() { return QUORVEL_ENGINE(); }

    // Rows of the register as plain SQL reads them, one text per row.
    QStringList stored(const QString &columns = QStringLiteral("ID, NOME, PRIMEIRO_NOME, SETOR, DATA_NASC, IMPRIME"))
    {
        // Each row becomes one string with its columns joined by '|', and NULL or empty values
        // become empty text, so a whole table compares with a single QStringList. For example, a
        // holder with no sector reads as "103|...||1990-10-10|0". The rows come ordered by ID so
        // the expected lists can be written in code order. A failing query stops the run.
        QStringList rows;
        QSqlQuery q(root->sql());
        if (!q.exec(QStringLiteral("SELECT %1 FROM CRACHAS ORDER BY ID").arg(columns)))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values.append(q.value(i).toString());
            rows.append(values.join(u'|'));
        }
        return rows;
    }
    QByteArray photoOf(int code)
    {
        // Returns an empty array both when no row has that ID and when the row has no photo;
        // callers compare bytes and never need to tell the two apart.
        QSqlQuery q(root->sql());
        q.prepare(QStringLiteral("SELECT FOTO FROM CRACHAS WHERE ID = :id"));
        q.bindValue(QStringLiteral(":id"), code);
        if (!q.exec() || !q.next())
            return {};
        return q.value(0).toByteArray();
    }
    // Always plans the fixture sheet against the fixture photo folder. With update set, codes
    // already stored are planned as Update or Same rather than Skip, as the tests below show.
    Plan plan(bool update = false)
    {
        ImportOptions options;
        options.photoDir = kPhotos;
        options.update = update;
        return planFile(kSheet, options, connection);
    }
    Run runImport(QStringList args)
    {
        // Points the tool at this test's temporary root, so its writes show up in stored() and
        // never touch another register.
        args << QStringLiteral("--root") << root->root();
        QProcess p;
        p.start(QStringLiteral(QUORVEL_IMPORT_EXE), args);
        Run r;
        // Waits at most 120 seconds. A timeout or crash returns r untouched: exit code -1 and no
        // output.
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    // Adds one global row per engine; QtTest then repeats every test, with init() and cleanup(),
    // for each row.
    void initTestCase_data() { testengines::addEngineRows(); }
    void init()
    {
        QUORVEL_REQUIRE_ENGINE(engine());
        // A new root per test means no test sees rows written by another, and each starts with an
        // empty CRACHAS table.
        root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        connection.open(data::DatabaseSettings::read(root->root()), root->databasePath());
    }
    void cleanup()
    {
        // The connection is closed before the root is reset, so it no longer holds the database
        // open when the temporary root goes away.
        connection.close();
        root.reset();
    }

    void writesTheAcceptedRowsAndASecondRunAddsNothing();
    void updateRewritesAndKeepsAStoredPhoto();
    void updateWritesOnlyTheSheetsColumns();
    void storedCodesBeyond32Bits();
    void cancelWritesNothing();
    void aFailureHalfWayUndoesEverything();
    void aPhotoChangedAfterThePlanStopsTheWrite();
    void aSheetChangedAfterThePlanStopsTheWrite_data();
    void aSheetChangedAfterThePlanStopsTheWrite();
    void rowsAcrossThePiecesAreWrittenAsPlanned();
    void commandLine();
};

void TestImport::writesTheAcceptedRowsAndASecondRunAddsNothing()
{
    // Of the fixture's rows only four are accepted, the rest being refused for the reasons checked
    // in tst_importplan.
    const Plan first = plan();
    QCOMPARE(first.count(Action::Insert), 4);
    const Outcome outcome = writePlan(first, connection);
    QCOMPARE(outcome.inserted, 4);
    QCOMPARE(outcome.updated, 0);
    QCOMPARE(stored(), QStringList({
                           QStringLiteral("101|JOÃO DA SILVA|JOÃO|MANUTENÇÃO|1980-03-15|1"),
                           QStringLiteral("102|ANA \"ANINHA\" SOUZA|ANINHA|RECURSOS HUMANOS|2000-02-29|0"),
                           QStringLiteral("103|CARLOS PEREIRA|CARLOS||1990-10-10|0"),
                           QStringLiteral("108|CPF ERRADO|CPF||1990-10-10|1"),
                       }));
    // A JPEG goes in byte for byte; a PNG as the photo box converts it: JPEG on white.
    QCOMPARE(photoOf(101), fileBytes(kPhotos + QStringLiteral("/101.jpg")));
    // 103 has no photo named by its code, so the plan found it under the CPF file name and stored
    // those exact bytes.
    QCOMPARE(photoOf(103), fileBytes(kPhotos + QStringLiteral("/11144477735.jpg")));
    const QByteArray converted = photoOf(102);
    QVERIFY(converted.startsWith("\xFF\xD8"));
    // Decoding as JPEG must succeed: a null image would fail the size check that follows.
    const QImage png = QImage::fromData(converted, "JPEG");
    QCOMPARE(png.size(), QSize(120, 150));
    QVERIFY(qGray(png.pixel(2, 2)) > 240); // the transparent corner became white

    // The same sheet planned again now finds all four codes stored. Without update they become
    // Skip, so the write inserts nothing and the table still has four rows.
    const Plan second = plan();
    QCOMPARE(second.count(Action::Insert), 0);
    QCOMPARE(second.count(Action::Skip), 4);
    QCOMPARE(writePlan(second, connection).inserted, 0);
    QCOMPARE(stored().size(), 4);
}

void TestImport::updateRewritesAndKeepsAStoredPhoto()
{
    // 107 has no photo in the folder: stored with one, an update keeps it.
    QSqlQuery q(root->sql());
    // Seeds 101 and 107 with old values and a fake photo before any import. The sheet has 101 with
    // a photo in the folder and 107 without one.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, "
                                     "DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, FOTO, IMPRIME) VALUES "
                                     "(:id, 'ANTIGO', 'ANTIGO', '', 'VELHO', '2000-01-01', '1970-01-01', '', '', '', "
                                     "'', '2001-01-01', :foto, 0)")));
    for (int code : {101, 107}) {
        q.bindValue(QStringLiteral(":id"), code);
        q.bindValue(QStringLiteral(":foto"), QByteArray("\xFF\xD8 stored photo"));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    const Plan skipping = plan();
    // Only 101 and 107 are Skip. The write still inserts the other accepted rows (102, 103, 108),
    // while 101 keeps every old value.
    QCOMPARE(skipping.count(Action::Skip), 2);
    writePlan(skipping, connection);
    QVERIFY(stored().contains(QStringLiteral("101|ANTIGO|ANTIGO|VELHO|1970-01-01|0")));

    // With update, the two seeded codes become Update; the three rows the previous write inserted
    // match the sheet and are Same.
    const Plan updating = plan(true);
    QCOMPARE(updating.count(Action::Update), 2);
    QCOMPARE(updating.count(Action::Same), 3); // 102, 103 and 108 went in with the first run
    const Outcome outcome = writePlan(updating, connection);
    QCOMPARE(outcome.updated, 2);
    QCOMPARE(outcome.inserted, 0);
    const QStringList rows = stored(QStringLiteral("ID, NOME, SETOR, VALIDADE"));
    QVERIFY(rows.contains(QStringLiteral("101|JOÃO DA SILVA|MANUTENÇÃO|2027-12-31")));
    // 107's sector is empty after the update because the sheet's blank cell is written over the
    // stored one.
    QVERIFY(rows.contains(QStringLiteral("107|SEM FOTO||2026-12-31")));
    // The sheet's first name is blank for 101: not derived again from the new name.
    QVERIFY(stored(QStringLiteral("ID, PRIMEIRO_NOME")).contains(QStringLiteral("101|ANTIGO")));
    QCOMPARE(photoOf(101), fileBytes(kPhotos + QStringLiteral("/101.jpg")));
    // 107 has no photo in the folder, so the update leaves the stored bytes untouched, while 101's
    // is replaced by its file.
    QCOMPARE(photoOf(107), QByteArray("\xFF\xD8 stored photo"));
}

// A sheet with only the required columns: what it lacks stays as stored,
// and a row equal to its record is nothing to do.
void TestImport::updateWritesOnlyTheSheetsColumns()
{
    QSqlQuery q(root->sql());
    // Three stored records that differ from the short sheet in one way each: 101 only in its
    // validity, 102 not at all, and 103 not at all but with no photo in the folder.
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, "
                                     "DATA_ADMISSAO, DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, FOTO, IMPRIME) VALUES "
                                     "(:id, :nome, 'JOÃOZINHO', 'TÉCNICO', 'MANUTENÇÃO', '2020-02-01', '1980-03-15', "
                                     "'529.982.247-25', '12.345.678-9', 'JOSÉ', 'MARIA', '2027-12-31', :foto, 1)")));
    const QString png = kPhotos + QStringLiteral("/102.PNG");
    const QList<std::tuple<int, QString, QByteArray>> records = {
        {101, QStringLiteral("JOÃO DA SILVA"), fileBytes(kPhotos + QStringLiteral("/101.jpg"))},
        {102, QStringLiteral("ANA SOUZA"), photoToStore(fileBytes(png), png)},
        {103, QStringLiteral("CARLOS"), QByteArray("\xFF\xD8 stored photo")},
    };
    for (const auto &[code, name, photo] : records) {
        q.bindValue(QStringLiteral(":id"), code);
        q.bindValue(QStringLiteral(":nome"), name);
        q.bindValue(QStringLiteral(":foto"), photo);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("curta.csv"));
    QFile f(sheet);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Only the required columns. 101's validity, 31/12/2030, differs from the stored 2027-12-31;
    // every other cell matches what is stored.
    f.write("Código;Nome;Admissão;Nascimento;Validade\n"
            "101;João da Silva;01/02/2020;15/03/1980;31/12/2030\n"
            "102;Ana Souza;01/02/2020;15/03/1980;31/12/2027\n"
            "103;Carlos;01/02/2020;15/03/1980;31/12/2027\n");
    f.close();
    ImportOptions options;
    options.photoDir = kPhotos; // 101.jpg and 102.PNG as stored; none for 103
    options.update = true;
    const Plan p = planFile(sheet, options, connection);
    QCOMPARE(p.rows.size(), 3);
    QCOMPARE(p.rows.at(0).action, Action::Update);
    // changes() names the sheet columns whose values differ from the stored record. Here that is
    // only the validity, so the rest of 101 is left alone.
    QCOMPARE(p.changes(p.rows.at(0)), QStringList({QStringLiteral("Validade")}));
    QCOMPARE(p.rows.at(1).action, Action::Same);
    QCOMPARE(p.rows.at(2).action, Action::Same);
    QCOMPARE(writePlan(p, connection).updated, 1);
    const QString columns = QStringLiteral("ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, CPF, RG, PAI, MAE, VALIDADE, IMPRIME");
    // First name, function, sector, CPF, RG, parents and print mark are not in the sheet, so every
    // row keeps its seeded values; only 101's validity moved to 2030.
    QCOMPARE(stored(columns),
             QStringList({QStringLiteral("101|JOÃO DA SILVA|JOÃOZINHO|TÉCNICO|MANUTENÇÃO|529.982.247-25|12.345.678-9|JOSÉ|"
                                         "MARIA|2030-12-31|1"),
                          QStringLiteral("102|ANA SOUZA|JOÃOZINHO|TÉCNICO|MANUTENÇÃO|529.982.247-25|12.345.678-9|JOSÉ|"
                                         "MARIA|2027-12-31|1"),
                          QStringLiteral("103|CARLOS|JOÃOZINHO|TÉCNICO|MANUTENÇÃO|529.982.247-25|12.345.678-9|JOSÉ|"
                                         "MARIA|2027-12-31|1")}));
    QCOMPARE(photoOf(103), QByteArray("\xFF\xD8 stored photo"));
}

// A stored code beyond 32 bits is not a typed code cut down to 32 bits.
void TestImport::storedCodesBeyond32Bits()
{
    // On the server the code column holds only 32-bit values, so this case exists on SQLite alone.
    if (engine() != Engine::SQLite)
        QSKIP("the server's column holds 32-bit codes only");
    QSqlQuery q(root->sql());
    QVERIFY2(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (4294967397, 'LONGE', 0)")),
             qPrintable(q.lastError().text()));
    // 4294967397 is 2^32 + 101, that is 4294967296 + 101. Cut to 32 bits it would read as 101, and
    // readStored() must keep the full 64-bit value.
    QVERIFY(readStored(connection).codes.contains(4294967397LL));
    const Plan p = plan(true);
    QCOMPARE(p.codeText(p.rows.constFirst()), QStringLiteral("101"));
    // The sheet's 101 is therefore still new: it is planned as Insert rather than matched with the
    // wide code, and the table ends with 4 + 1 rows.
    QCOMPARE(p.rows.constFirst().action, Action::Insert);
    QCOMPARE(writePlan(p, connection).inserted, 4);
    QCOMPARE(stored(QStringLiteral("ID")).size(), 5);
}

void TestImport::cancelWritesNothing()
{
    const Plan p = plan();
    int asked = 0;
    // writePlan() calls the callback with the number of rows done and the total; returning false
    // stops the write. Calls with done 0, 1 and 2 return true, and done 3 returns false, which
    // gives four calls and a Cancelled exception.
    QVERIFY_THROWS_EXCEPTION(Cancelled, writePlan(p, connection, [&](qsizetype done, qsizetype) {
                                 ++asked;
                                 return done < 3; // stop after three rows were written
                             }));
    QCOMPARE(asked, 4);
    // The cancel leaves no open transaction and no rows, so the three rows already written were
    // rolled back.
    QVERIFY(!connection.inTransaction());
    QCOMPARE(stored(), QStringList());
    // The connection goes on: the same plan is written whole afterwards.
    QCOMPARE(writePlan(p, connection).inserted, 4);
    QCOMPARE(stored().size(), 4);
}

void TestImport::aFailureHalfWayUndoesEverything()
{
    // The plan is made while 108 is absent, so 108 is an Insert. The direct INSERT then makes the
    // write meet an existing code at its last row.
    const Plan p = plan();
    // Another desk stores 108, the last row to be written, after the plan was made.
    QSqlQuery q(root->sql());
    QVERIFY2(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (108, 'DE OUTRA ESTAÇÃO', 0)")),
             qPrintable(q.lastError().text()));
    try {
        writePlan(p, connection);
        QFAIL("the import went on over a stored code");
    } catch (const Cancelled &) {
        QFAIL("not a cancel");
    } catch (const Failure &failure) {
        // The failure names the sheet line and the code, and it is a Failure, not a Cancelled, as
        // the catch above proves.
        QVERIFY2(failure.message().startsWith(QStringLiteral("Linha 12: já existe um registro com o Código 108")),
                 qPrintable(failure.message()));
    }
    // Only the other desk's row remains: the rows the same write had already inserted before
    // reaching 108 were undone too.
    QCOMPARE(stored(QStringLiteral("ID, NOME")), QStringList({QStringLiteral("108|DE OUTRA ESTAÇÃO")}));
}

void TestImport::aPhotoChangedAfterThePlanStopsTheWrite()
{
    // The photos are copied so that one can be replaced without touching the shared fixtures.
    QTemporaryDir photos;
    for (const QString &name : QDir(kPhotos).entryList(QDir::Files))
        QVERIFY(QFile::copy(kPhotos + u'/' + name, photos.filePath(name)));
    ImportOptions options;
    options.photoDir = photos.path();
    const Plan p = planFile(kSheet, options, connection);
    QCOMPARE(p.count(Action::Insert), 4);
    // Between the check and the write, 103's photo (found by its CPF) is replaced.
    QVERIFY(QFile::remove(photos.filePath(QStringLiteral("11144477735.jpg"))));
    // The same name now holds another photo's bytes. The write compares what it reads with what
    // the plan checked and refuses to store it.
    QVERIFY(QFile::copy(kPhotos + QStringLiteral("/104.jpg"), photos.filePath(QStringLiteral("11144477735.jpg"))));
    try {
        writePlan(p, connection);
        QFAIL("a photo other than the one checked was written");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().startsWith(QStringLiteral("Linha 5, código 103: a foto")) &&
                     failure.message().contains(QStringLiteral("mudou")),
                 qPrintable(failure.message()));
    }
    // The failure on one row leaves the table empty, with none of the four inserts kept.
    QCOMPARE(stored(), QStringList());
}

void TestImport::aSheetChangedAfterThePlanStopsTheWrite_data()
{
    QTest::addColumn<bool>("sameTime");
    QTest::newRow("time of change") << false;
    // Same size and time of change: only the digest of what the write read tells.
    QTest::newRow("digest") << true;
}

void TestImport::aSheetChangedAfterThePlanStopsTheWrite()
{
    QFETCH(bool, sameTime);
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("portadores.csv"));
    QVERIFY(QFile::copy(kSheet, sheet));
    // The copy can carry a read-only mode from the fixture; owner read and write lets the test
    // rewrite it below.
    QFile::setPermissions(sheet, QFile::ReadOwner | QFile::WriteOwner);
    ImportOptions options;
    options.photoDir = kPhotos;
    const Plan p = planFile(sheet, options, connection);
    QCOMPARE(p.count(Action::Insert), 4);
    // The operator corrects a cell after Conferir, keeping the file's size.
    QFile file(sheet);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The first "2020" becomes "2021": four bytes for four, so the file's size does not change.
    const qsizetype at = bytes.indexOf("2020");
    QVERIFY(at > 0);
    bytes.replace(at, 4, "2021");
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();
    if (sameTime) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        // In the digest row the modification time is set back to the one the plan recorded. Size
        // and time then both match, and only the content check can notice the change.
        QVERIFY(file.setFileTime(p.sheet->modified, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(sheet).lastModified(), p.sheet->modified);
    }
    try {
        writePlan(p, connection);
        QFAIL("a sheet changed after the check was written");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), QStringLiteral("A planilha \"%1\" mudou depois da conferência; confira a planilha "
                                                   "de novo")
                                        .arg(QDir::toNativeSeparators(sheet)));
    }
    QCOMPARE(stored(), QStringList());
    // Checked again, it is written.
    QCOMPARE(writePlan(planFile(sheet, options, connection), connection).inserted, 4);
}

// The write reads the holders again from the sheet, a megabyte at a time:
// a character, a line break, a quoted field and a doubled quote cut by the
// end of a piece are read again as the plan read them.
void TestImport::rowsAcrossThePiecesAreWrittenAsPlanned()
{
    QTemporaryDir dir;
    // Every row finds its photo by the CPF.
    QVERIFY(QFile::copy(kPhotos + QStringLiteral("/101.jpg"), dir.filePath(QStringLiteral("52998224725.jpg"))));
    // The size of each piece the write reads, as the comment above says: 1 MiB.
    constexpr qsizetype kPiece = 1024 * 1024;
    const QByteArray dates = ";01/02/2020;15/03/1980;31/12/2030;529.982.247-25;";
    // One row placed so that a piece boundary cuts it at a chosen spot, with what the register
    // should hold for it.
    struct Cut
    {
        QByteArray row;
        QByteArray before; // the piece ends just before the last byte of this
        QString name;      // as the register keeps it
        QString setor;
    };
    // The cuts fall inside a multi-byte character of the name, between CR and LF at the row's end,
    // between the two quotes of a doubled quote, and just after a closing quote before its
    // separator.
    const QList<Cut> cuts = {
        {"11;João da Conceição;;RH" + dates + "x\r\n", "Jo\xC3\xA3", QStringLiteral("JOÃO DA CONCEIÇÃO"),
         QStringLiteral("RH")},
        {"12;Maria Lima;;RH" + dates + "x\r\n", "x\r\n", QStringLiteral("MARIA LIMA"), QStringLiteral("RH")},
        {"13;\"Ana \"\"Aninha\"\"\r\nSouza\";;RH" + dates + "x\r\n", "Ana \"\"",
         QStringLiteral("ANA \"ANINHA\" SOUZA"), QStringLiteral("RH")},
        {"14;Carlos;;\"Operações; Norte\"" + dates + "x\r\n", "Norte\";", QStringLiteral("CARLOS"),
         QStringLiteral("OPERAÇÕES; NORTE")},
    };
    QByteArray csv = "Código;Nome;Primeiro Nome;Setor;Admissão;Nascimento;Validade;CPF;Observação\r\n";
    QStringList expected;
    int filler = 100;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        const Cut &cut = cuts.at(i);
        const qsizetype at = cut.row.indexOf(cut.before);
        QVERIFY(at >= 0);
        // A row whose ignored cell brings the cut where it is wanted.
        const QByteArray head = QByteArray::number(++filler) + ";Enchimento;;RH" + dates;
        // The padding makes the filler line end exactly at target - (at + before.size() - 1), so
        // the last byte of before lands on offset (i + 1) * kPiece, the first byte of the next
        // piece. For row 12, before is "x\r\n": CR ends one piece and LF starts the next.
        const qsizetype pad = (i + 1) * kPiece - csv.size() - head.size() - 2 - (at + cut.before.size() - 1);
        QVERIFY(pad > 0);
        csv += head + QByteArray(pad, 'p') + "\r\n";
        // Filler names are one word, so no first name is derived, and the padding sits in the
        // ignored Observação column.
        expected.append(QStringLiteral("%1|ENCHIMENTO||RH").arg(filler)); // one word: no first name
        QCOMPARE(csv.size() + at + cut.before.size() - 1, (i + 1) * kPiece);
        csv += cut.row;
        // The expected first name is the name's first word, and empty when there is no blank: row
        // 13 gives "ANA", row 14 gives nothing.
        const QString firstName = cut.name.contains(u' ') ? cut.name.section(u' ', 0, 0) : QString();
        expected.append(
            QStringLiteral("%1|%2|%3|%4").arg(QString::fromLatin1(cut.row.left(2)), cut.name, firstName, cut.setor));
    }
    const QString sheet = dir.filePath(QStringLiteral("longa.csv"));
    {
        QFile f(sheet);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(csv) == csv.size());
    }
    ImportOptions options;
    options.photoDir = dir.path();
    const Plan p = planFile(sheet, options, connection);
    // Four filler rows and four cut rows, each accepted and new.
    QCOMPARE(p.rows.size(), 8);
    QCOMPARE(p.count(Action::Insert), 8);
    QCOMPARE(p.name(p.rows.at(5)), QStringLiteral("Ana \"Aninha\" Souza"));
    QCOMPARE(p.rows.at(6).line, 9); // after the line break inside the name
    QCOMPARE(writePlan(p, connection).inserted, 8);
    QStringList rows = stored(QStringLiteral("ID, NOME, PRIMEIRO_NOME, SETOR"));
    rows.sort();
    expected.sort();
    QCOMPARE(rows, expected);
    // What the list showed is what went in.
    const QStringList names = stored(QStringLiteral("NOME"));
    for (const PlanRow &row : p.rows)
        QVERIFY2(names.contains(p.name(row).toUpper()), qPrintable(p.name(row)));
    // All rows share one CPF whose file in the folder is a copy of 101.jpg, so 13's stored photo
    // is that file byte for byte.
    QCOMPARE(photoOf(13), fileBytes(kPhotos + QStringLiteral("/101.jpg")));
}

void TestImport::commandLine()
{
    const QString sheet = kSheet;
    const QString photos = QStringLiteral("--fotos=") + kPhotos;

    // With --simular the tool plans and reports but writes nothing. Exit code 2 means some rows
    // were refused.
    Run r = runImport({sheet, photos, QStringLiteral("--simular")});
    QCOMPARE(r.exitCode, 2); // some rows refused
    QVERIFY2(r.out.contains(QStringLiteral("linha 2: código 101, João da Silva — Novo")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("linha 6: código 104, Bruno Lima — Recusado: Data de Nascimento inválida")),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("    aviso: CPF 123.456.789-00 com dígitos verificadores errados")),
             qPrintable(r.out));
    // Of the fixture's twelve rows, four are new and eight refused.
    QVERIFY(r.out.contains(QStringLiteral("Novos: 4 · Já existentes ignorados: 0 · A atualizar: 0 · Recusados: 8")));
    QVERIFY(r.out.contains(QStringLiteral("Simulação: nada foi gravado.")));
    QCOMPARE(stored(), QStringList());

    // A real run still exits 2 because the same eight rows are refused, though the four accepted
    // ones are written.
    r = runImport({sheet, photos});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.out.contains(QStringLiteral("Gravados numa única transação: 4 novos, 0 atualizados.")), qPrintable(r.out));
    QCOMPARE(stored().size(), 4);

    // A second run without --atualizar reports the four as existing and ignored and writes
    // nothing.
    r = runImport({sheet, photos});
    QVERIFY2(r.out.contains(QStringLiteral("linha 2: código 101, João da Silva — Já existe (ignorado)")),
             qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Nada a gravar.")));
    QCOMPARE(stored().size(), 4);

    // With --atualizar, the rows equal to their records have no changes, so again nothing is
    // written.
    r = runImport({sheet, photos, QStringLiteral("--atualizar")});
    QVERIFY2(r.out.contains(QStringLiteral("linha 2: código 101, João da Silva — Já existe (sem mudanças)")),
             qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Nada a gravar.")));

    // Failures leave the register as it was and say why.
    r = runImport({kFixtures + QStringLiteral("/nao-existe.csv")});
    // File problems end with exit code 1 and a message on standard error, before anything is
    // written.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Não foi possível abrir a planilha")), qPrintable(r.err));
    r = runImport({sheet, QStringLiteral("--fotos=") + kFixtures + QStringLiteral("/sem-pasta")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("A pasta de fotos")), qPrintable(r.err));
    // Neither failing run changed the register: still the four rows from the first write.
    QCOMPARE(stored().size(), 4);
}

int main(int argc, char *argv[])
{
    // A QGuiApplication gives the tests and the import Qt's image plugins, used to decode and
    // convert photos.
    QGuiApplication app(argc, argv);
    TestImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_import.moc"
