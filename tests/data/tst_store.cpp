// The badge-holder store on both engines (a SQLite file, a PostgreSQL server
// of the test's own): connection settings, stored forms, parameters, the
// statements of the catalogue and their failures.
#include "PostgresServer.h"
#include "SystemDifferences.h"
#include "TempDataRoot.h"
#include "TestEngines.h"

#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "data/PrintMarks.h"
#include "data/PostgresDirect.h"
#include "data/SqliteDirect.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace quorvel::data;
namespace st = quorvel::data::statements;

namespace {

// How a column's value is bound through Query's typed setters and read back through QueryRow's
// typed accessors; setParam and storedForms both switch on it, so a new kind needs a case in each.
enum class Kind { Integer, String, Date, Boolean, Blob };

// The register's fourteen columns, in the order that SELECT * and fieldNames() are expected to
// report them. The list is a function-local static built once on the first call and handed out by
// reference, so every caller shares the one list.
const QList<QPair<QString, Kind>> &columns()
{
    static const QList<QPair<QString, Kind>> list = {
        {QStringLiteral("ID"), Kind::Integer},          {QStringLiteral("NOME"), Kind::String},
        {QStringLiteral("PRIMEIRO_NOME"), Kind::String}, {QStringLiteral("CARGO_FUNCAO"), Kind::String},
        {QStringLiteral("SETOR"), Kind::String},        {QStringLiteral("DATA_ADMISSAO"), Kind::Date},
        {QStringLiteral("DATA_NASC"), Kind::Date},      {QStringLiteral("CPF"), Kind::String},
        {QStringLiteral("RG"), Kind::String},           {QStringLiteral("PAI"), Kind::String},
        {QStringLiteral("MAE"), Kind::String},          {QStringLiteral("VALIDADE"), Kind::Date},
        {QStringLiteral("FOTO"), Kind::Blob},           {QStringLiteral("IMPRIME"), Kind::Boolean},
    };
    return list;
}

// A linear search that ignores case, so "data_nasc" gives Date. A name not in the list is a
// String, such as the list's "NOME" or the lookup's "pNome". The one exception is "0", the name of
// the unmark-all parameter, which gives Boolean.
Kind kindOf(const QString &column)
{
    for (const auto &c : columns()) {
        if (c.first.compare(column, Qt::CaseInsensitive) == 0)
            return c.second;
    }
    return column == QLatin1String("0") ? Kind::Boolean : Kind::String;
}

// The upper-case names in column order. Tests use this list as the expected parameter list of the
// insert and update statements, and as the expected fieldNames() of SELECT * statements.
QStringList columnNames()
{
    QStringList names;
    for (const auto &c : columns())
        names.append(c.first);
    return names;
}

// A complete row whose keys are the upper-case column names, which fillParams relies on when it
// upper-cases each parameter name. PRIMEIRO_NOME is the text up to the first blank, so "ANA PAULA"
// gives "ANA" and a name without a blank gives the whole name. The photo is a fixed four-byte
// value.
QVariantMap record(qint32 id, const QString &nome, bool imprime = false)
{
    return {
        {QStringLiteral("ID"), id},
        {QStringLiteral("NOME"), nome},
        {QStringLiteral("PRIMEIRO_NOME"), nome.section(u' ', 0, 0)},
        {QStringLiteral("CARGO_FUNCAO"), QStringLiteral("ANALISTA")},
        {QStringLiteral("SETOR"), QStringLiteral("TI")},
        {QStringLiteral("DATA_ADMISSAO"), QDate(2020, 1, 2)},
        {QStringLiteral("DATA_NASC"), QDate(1990, 5, 6)},
        {QStringLiteral("CPF"), QStringLiteral("123.456.789-00")},
        {QStringLiteral("RG"), QStringLiteral("12.345.678-9")},
        {QStringLiteral("PAI"), QStringLiteral("JOAO")},
        {QStringLiteral("MAE"), QStringLiteral("MARIA")},
        {QStringLiteral("VALIDADE"), QDate(2030, 12, 31)},
        {QStringLiteral("FOTO"), QByteArray("\xFF\xD8\xFF\xE0", 4)},
        {QStringLiteral("IMPRIME"), imprime},
    };
}

// Picks the typed setter from the column's Kind and converts the QVariant to match. A value that
// is missing or does not convert turns into the type's default: 0, an empty string, false, empty
// bytes, or an invalid QDate. refusedSetters shows that setDate refuses an invalid QDate, so a
// record lacking a date column would throw here.
void setParam(Query &q, const QString &name, const QVariant &v)
{
    switch (kindOf(name)) {
    case Kind::Integer: q.setInteger(name, v.toInt()); break;
    case Kind::String: q.setString(name, v.toString()); break;
    case Kind::Date: q.setDate(name, v.toDate()); break;
    case Kind::Boolean: q.setBoolean(name, v.toBool()); break;
    case Kind::Blob: q.setBlob(name, v.toByteArray()); break;
    }
}

// Gives every parameter of the text its value from the record, as the windows do;
// "0" (unmark all) always gets false. `skip` is left without a value.
void fillParams(Query &q, const QVariantMap &rec, const QString &skip = {})
{
    // The skip is compared without case, so a skip of "id" also leaves "ID" unbound. Each value is
    // looked up under the upper-cased parameter name. "pNome" therefore reads key "PNOME", which a
    // record never holds, so it gets an empty string.
    for (const QString &name : q.paramNames()) {
        if (name.compare(skip, Qt::CaseInsensitive) == 0)
            continue;
        // "0" is forced to false, so unmark-all always clears the marks whatever the record's
        // IMPRIME holds.
        setParam(q, name, name == QLatin1String("0") ? QVariant(false) : rec.value(name.toUpper()));
    }
}

// The text is set first because setting it forgets any values given before. Filling afterwards
// binds every parameter the new text has. A DatabaseError from execute reaches the calling test
// unchanged.
void write(Query &q, const char *statement, const QVariantMap &rec)
{
    q.setSql(QString::fromUtf8(statement));
    fillParams(q, rec);
    q.execute();
}

// Same as write, on a given desk's qryDados. anotherDeskSavedInBetween fetches a data column named
// `write`, and that local variable hides the free function, so this second name is needed there.
void write_(TDM &desk, const char *statement, const QVariantMap &rec)
{
    write(*desk.qryDados, statement, rec);
}

// Runs the SQL through a plain QSqlQuery on the given connection, bypassing Query, so tests see
// what the store actually holds. Any failure becomes std::runtime_error carrying the driver's
// text. Statements that return no rows, such as INSERT or CREATE, simply give an empty list.
QList<QVariantList> rowsOf(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        rows.append(row);
    }
    return rows;
}

// First column of the first row. With no rows the result is an invalid QVariant, which reads as 0
// through toInt.
QVariant scalar(QSqlDatabase db, const QString &sql)
{
    const QList<QVariantList> rows = rowsOf(db, sql);
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

// A fixed seed gives the same bytes on every call, so a _data function and its test can build
// equal values independently. After filling, the bytes at 0, 997, 1994 and so on are zeroed. For
// 200 KiB, 204800 bytes, that is 206 zeros, the last at index 204385.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    // Zero bytes must pass through a blob untouched; make sure there are runs of them.
    for (qsizetype i = 0; i < size; i += 997)
        bytes[i] = '\0';
    return bytes;
}

// onPostgres and Register both ask through here, so every helper follows the engine of the current
// global data row.
Engine currentEngine()
{
    return QUORVEL_ENGINE();
}

bool onPostgres()
{
    return currentEngine() == Engine::PostgreSQL;
}

// A register of the row's engine with its table and the data module opened on it.
struct Register
{
    // root is declared before dm, so it is built first, and dm's constructor can use root.root().
    // Members are destroyed in reverse order: the data module goes before the temporary root it
    // opened. Tests that need no table pass another layout, such as FoldersOnly.
    explicit Register(TempDataRoot::Layout layout = TempDataRoot::WithTable)
        : root(layout, currentEngine()), dm(std::make_unique<TDM>(root.root()))
    {
    }
    // Counts through the root's connection, not the module's, so only what has actually been
    // stored is counted.
    int count() { return scalar(root.sql(), QStringLiteral("SELECT count(*) FROM CRACHAS")).toInt(); }
    // Every row ordered by code. Tests compare the whole dump before and after a refused statement
    // to show that nothing at all changed.
    QList<QVariantList> dump() { return rowsOf(root.sql(), QStringLiteral("SELECT * FROM CRACHAS ORDER BY ID")); }
    // A statement on DM's own connection (pragmas are per connection).
    QVariant onDm(const QString &sql) { return scalar(dm->FDConn.database(), sql); }

    // Holds the temporary root and the engine it was made for; its sql() connection is the tests'
    // independent view of the register.
    TempDataRoot root;
    // Held by pointer so a test can destroy the module mid-test, as dataModule does, or build a
    // second desk beside it.
    std::unique_ptr<TDM> dm;
};

// A Qt connection whose name starts with "quorvel-" and is still registered after a module is
// gone, or failed to open, shows the module did not remove its connection.
bool hasLeftoverConnection()
{
    const QStringList names = QSqlDatabase::connectionNames();
    return std::any_of(names.begin(), names.end(), [](const QString &n) { return n.startsWith(QLatin1String("quorvel-")); });
}

} // namespace

// Each test function runs once per engine row from initTestCase_data. Functions that apply to one
// engine only skip on the other.
class tst_Store : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data();
    void init();

    void dataModule();
    void pragmasInForce_data();
    void pragmasInForce();

    void storedForms_data();
    void storedForms();
    void nullColumnsReadBack();

    void paramNames_data();
    void paramNames();
    void quotedTextAndRepeatedNamesBind();
    void unmarkAllUsesParameterZero();
    void updateKeepsCodeAndTouchesNothingElse();
    void namesMatchWithoutCase_data();
    void namesMatchWithoutCase();
    void unboundParameterRefused_data();
    void unboundParameterRefused();
    void refusedSetters();

    void listStatement_data();
    void listStatement();
    void listCaseRules_data();
    void listCaseRules();
    void streamedListReadsWhatQtReads_data();
    void streamedListReadsWhatQtReads();
    void streamedListLocked();
    void streamedOneStatementOnly();
    void directReadingOnlyWithOurOwnLibrary_data();
    void directReadingOnlyWithOurOwnLibrary();
    void markedBadges();
    void cardsReadPhotosOneByOne();
    void missingCodeChangesNothing_data();
    void missingCodeChangesNothing();

    void missingTable_data();
    void missingTable();
    void lockedByAnother_data();
    void lockedByAnother();
    void diskFull();
    void duplicateCode();
    void missingFolder();
    void notADatabase();
    void readOnlyFile();
    void busyPointerRestored_data();
    void busyPointerRestored();

    void twoDesksAlterOneRecord();
    void anotherDeskSavedInBetween_data();
    void anotherDeskSavedInBetween();
    void failedMarkingKeepsTheCheck();
    void serverEncodingMustBeUtf8();
    void serverStoppedDuringWork();
    void serverUnreachable();
    void serverSessionTimeouts();
    void writeWhoseReplyWasLost();
};

// Global data rows: QtTest runs every test function once per engine row, combined with that
// function's own _data rows.
void tst_Store::initTestCase_data()
{
    testengines::addEngineRows();
}

// Runs before every data row. Because failOnWarning matches any text, a test that expects a driver
// warning must call QTest::ignoreMessage before it, as failedMarkingKeepsTheCheck and
// writeWhoseReplyWasLost do.
void tst_Store::init()
{
    QUORVEL_REQUIRE_ENGINE(currentEngine());
    // "connection still in use", binding complaints and the like are faults here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// Building the module makes DM point to it and opens its connection on the current engine; on
// SQLite the file is databasePath of the root. The three queries must be children of the module
// with these object names, must hold the catalogue's texts, and must stay closed until used.
// Destroying the module must clear DM and remove the connection.
void tst_Store::dataModule()
{
    auto reg = std::make_unique<Register>();
    TDM *dm = reg->dm.get();
    QCOMPARE(DM, dm);
    QVERIFY(dm->FDConn.isOpen());
    QCOMPARE(dm->FDConn.engine(), currentEngine());
    if (!onPostgres())
        QCOMPARE(dm->FDConn.path(), databasePath(reg->root.root()));
    // Each query paired with the statement text it must hold from the start; names holds the
    // object name at the same index.
    const QList<QPair<Query *, const char *>> queries = {
        {dm->qryDados, st::kDadosDesignText}, {dm->qryBuscaPorID, st::kLookupByCode}, {dm->qryBuscaPorNome, st::kLookupByName}};
    const QStringList names = {QStringLiteral("qryDados"), QStringLiteral("qryBuscaPorID"), QStringLiteral("qryBuscaPorNome")};
    for (int i = 0; i < queries.size(); ++i) {
        QCOMPARE(queries[i].first->objectName(), names[i]);
        QCOMPARE(queries[i].first->parent(), dm);
        QCOMPARE(queries[i].first->sql(), QString::fromUtf8(queries[i].second));
        QVERIFY(!queries[i].first->isActive());
    }
    // Only the module is destroyed, while the root stays alive, so the checks that follow see the
    // destructor's work alone.
    reg.reset();
    QCOMPARE(DM, nullptr);
    QVERIFY(!hasLeftoverConnection());
}

void tst_Store::pragmasInForce_data()
{
    QTest::addColumn<QString>("pragma");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("synchronous FULL") << "synchronous" << QVariant(2);
    QTest::newRow("journal_mode delete") << "journal_mode" << QVariant(QStringLiteral("delete"));
    QTest::newRow("locking_mode normal") << "locking_mode" << QVariant(QStringLiteral("normal"));
    QTest::newRow("foreign_keys on") << "foreign_keys" << QVariant(1);
    QTest::newRow("cache_size") << "cache_size" << QVariant(10000);
}

void tst_Store::pragmasInForce()
{
    QFETCH(QString, pragma);
    QFETCH(QVariant, expected);
    QUORVEL_SQLITE_ONLY(currentEngine(), "pragmas of the connection");
    Register reg;
    const QVariant actual = reg.onDm(QStringLiteral("PRAGMA ") + pragma);
    QCOMPARE(actual.toString(), expected.toString());
}

// Each row gives a column, the value written, the SQLite storage class that typeof must report,
// and the raw value read back. The rules shown: text loses trailing blanks and control characters
// but keeps leading and inner ones; a null QString is stored as empty text rather than NULL; dates
// are stored as ISO text; marks are stored as the integers 1 and 0.
void tst_Store::storedForms_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QVariant>("stored");

    const QString text = QStringLiteral("text");
    QTest::newRow("trailing blanks removed") << "NOME" << QVariant(QStringLiteral("JOSE SILVA   ")) << text
                                             << QVariant(QStringLiteral("JOSE SILVA"));
    // The input ends in tab, CR, LF, \x01, a blank, \x1f and a NUL character; all of them are
    // trimmed, leaving "ANA".
    QTest::newRow("trailing control chars removed")
        << "NOME" << QVariant(QStringLiteral("ANA\t\r\n\x01 \x1f") + QChar(u'\0')) << text << QVariant(QStringLiteral("ANA"));
    QTest::newRow("leading blanks kept") << "NOME" << QVariant(QStringLiteral("  \tPEDRO")) << text
                                         << QVariant(QStringLiteral("  \tPEDRO"));
    QTest::newRow("inner blanks kept") << "MAE" << QVariant(QStringLiteral("MARIA  DA SILVA ")) << text
                                       << QVariant(QStringLiteral("MARIA  DA SILVA"));
    QTest::newRow("empty text, not null") << "CPF" << QVariant(QStringLiteral("")) << text << QVariant(QStringLiteral(""));
    QTest::newRow("null QString, not null") << "CPF" << QVariant(QString()) << text << QVariant(QStringLiteral(""));
    QTest::newRow("blanks only -> empty text") << "RG" << QVariant(QStringLiteral("   \t")) << text << QVariant(QStringLiteral(""));
    QTest::newRow("beyond Latin-1 kept") << "NOME" << QVariant(QStringLiteral("ŁÓDŹ ĐẶNG 日本 😀")) << text
                                         << QVariant(QStringLiteral("ŁÓDŹ ĐẶNG 日本 😀"));
    // Forty-five nines are stored and read back whole, with no character lost on either engine.
    QTest::newRow("longer than the column kept whole") << "CPF" << QVariant(QString(45, u'9')) << text
                                                       << QVariant(QString(45, u'9'));
    QTest::newRow("date 29/02/2000") << "DATA_NASC" << QVariant(QDate(2000, 2, 29)) << text
                                     << QVariant(QStringLiteral("2000-02-29"));
    QTest::newRow("date 07/03/1985") << "DATA_ADMISSAO" << QVariant(QDate(1985, 3, 7)) << text
                                     << QVariant(QStringLiteral("1985-03-07"));
    QTest::newRow("boolean true") << "IMPRIME" << QVariant(true) << "integer" << QVariant(1);
    QTest::newRow("boolean false") << "IMPRIME" << QVariant(false) << "integer" << QVariant(0);
    // The 32-bit limits come back as 64-bit integers; the string comparison makes 2147483647 equal
    // whatever integer type the driver returns.
    QTest::newRow("code INT32_MAX") << "ID" << QVariant(INT_MAX) << "integer" << QVariant(qlonglong(INT_MAX));
    QTest::newRow("code INT32_MIN") << "ID" << QVariant(INT_MIN) << "integer" << QVariant(qlonglong(INT_MIN));
    QTest::newRow("code negative") << "ID" << QVariant(-42) << "integer" << QVariant(qlonglong(-42));
    // 200 KiB of seeded bytes that include zero bytes; the blob must come back byte for byte.
    const QByteArray photo = randomBytes(200 * 1024, 20240229);
    QTest::newRow("photo 200 KB with zero bytes") << "FOTO" << QVariant(photo) << "blob" << QVariant(photo);
    // An empty QByteArray must be stored as an empty blob, not NULL; QByteArray("") compares equal
    // to what is read back.
    QTest::newRow("empty photo, not null") << "FOTO" << QVariant(QByteArray()) << "blob" << QVariant(QByteArray(""));
}

// Writes record 7 with one column replaced, checks the stored type and raw value on the root's
// connection, then reads the value back through the module's lookup by code.
void tst_Store::storedForms()
{
    QFETCH(QString, column);
    QFETCH(QVariant, input);
    QFETCH(QString, storedType);
    QFETCH(QVariant, stored);

    Register reg;
    QVariantMap rec = record(7, QStringLiteral("FULANO"));
    rec[column] = input;
    write(*reg.dm->qryDados, st::kInsertRecord, rec);

    // SQLite's typeof names the storage class; on PostgreSQL, pg_typeof cast to text names the
    // column's declared type. For NOME the query reads "SELECT typeof(NOME), NOME FROM CRACHAS".
    const QString typeOf = onPostgres() ? QStringLiteral("pg_typeof(%1)::text") : QStringLiteral("typeof(%1)");
    const QList<QVariantList> rows =
        rowsOf(reg.root.sql(), QStringLiteral("SELECT %1, %2 FROM CRACHAS").arg(typeOf.arg(column), column));
    QCOMPARE(rows.size(), 1);
    if (onPostgres()) {
        // The same values in PostgreSQL's types for the columns.
        const Kind kind = kindOf(column);
        // On PostgreSQL the expected type comes from the column's Kind, not from storedType.
        // Booleans live in a smallint and codes in an integer.
        const QString pgType = kind == Kind::Date      ? QStringLiteral("date")
                               : kind == Kind::String  ? QStringLiteral("character varying")
                               : kind == Kind::Blob    ? QStringLiteral("bytea")
                               : kind == Kind::Boolean ? QStringLiteral("smallint")
                                                       : QStringLiteral("integer");
        QCOMPARE(rows[0][0].toString(), pgType);
    } else {
        QCOMPARE(rows[0][0].toString(), storedType);
    }
    // Blobs are compared as bytes and everything else as text, so a stored date reads as
    // "2000-02-29" and a mark as "1" on both engines.
    if (storedType == QLatin1String("blob"))
        QCOMPARE(rows[0][1].toByteArray(), stored.toByteArray());
    else
        QCOMPARE(rows[0][1].toString(), stored.toString());

    // Read back through the lookup by code, with the typed accessors.
    Query *lookup = reg.dm->qryBuscaPorID;
    // Integers, dates and marks are compared with the value written. Strings and blobs are
    // compared with the stored form, since trailing characters were trimmed and an empty photo
    // reads as empty bytes.
    lookup->setInteger(QStringLiteral("ID"), rec[QStringLiteral("ID")].toInt());
    lookup->open();
    QCOMPARE(lookup->rowCount(), 1);
    const QueryRow &row = lookup->row(0);
    // Empty text and an empty photo must not read as null; only a real NULL does.
    QVERIFY(!row.isNull(column));
    switch (kindOf(column)) {
    case Kind::Integer: QCOMPARE(row.integer(column), input.toInt()); break;
    case Kind::String: QCOMPARE(row.string(column), stored.toString()); break;
    case Kind::Date: QCOMPARE(row.date(column), input.toDate()); break;
    case Kind::Boolean: QCOMPARE(row.boolean(column), input.toBool()); break;
    case Kind::Blob: QCOMPARE(row.blob(column), stored.toByteArray()); break;
    }
}

void tst_Store::nullColumnsReadBack()
{
    // A record written by another tool may hold nulls; the program reads them as empty.
    Register reg;
    // Inserted directly, so every column other than ID, NOME and IMPRIME is NULL.
    rowsOf(reg.root.sql(), QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (5, 'SEM DADOS', 0)"));
    Query *lookup = reg.dm->qryBuscaPorID;
    // The lower-case "id" binds the statement's parameter, since names match without regard to
    // case; column names passed to the row also ignore case, as "foto" and "nome" show.
    lookup->setInteger(QStringLiteral("id"), 5);
    lookup->open();
    QCOMPARE(lookup->rowCount(), 1);
    const QueryRow &row = lookup->row(0);
    for (const QString &c : {QStringLiteral("PRIMEIRO_NOME"), QStringLiteral("DATA_NASC"), QStringLiteral("foto")})
        QVERIFY2(row.isNull(c), qPrintable(c));
    // NULL reads as a null QString, an invalid QDate and empty bytes. An unknown column throws a
    // DatabaseError instead of giving null.
    QCOMPARE(row.string(QStringLiteral("PRIMEIRO_NOME")), QString());
    QVERIFY(!row.date(QStringLiteral("DATA_NASC")).isValid());
    QVERIFY(row.blob(QStringLiteral("FOTO")).isEmpty());
    QCOMPARE(row.string(QStringLiteral("nome")), QStringLiteral("SEM DADOS"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, row.value(QStringLiteral("NAO_EXISTE")));
}

// Names are listed in order of first appearance, once each regardless of case, keeping the first
// spelling, so ":v, :V" gives "v". Colons inside single quotes (including a doubled quote), double
// quotes, backticks and brackets are not parameters, and neither is the "::" of a cast. The update
// text names ID more than once but lists it once.
void tst_Store::paramNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("list statement") << QString::fromUtf8(st::kListStatement) << QStringList{"NOME"};
    QTest::newRow("unmark all: named 0") << QString::fromUtf8(st::kUnmarkAll) << QStringList{"0"};
    QTest::newRow("update record: ID once") << QString::fromUtf8(st::kUpdateRecord) << columnNames();
    QTest::newRow("insert record") << QString::fromUtf8(st::kInsertRecord) << columnNames();
    QTest::newRow("lookup by name") << QString::fromUtf8(st::kLookupByName) << QStringList{"pNome"};
    QTest::newRow("quoted literals skipped") << "SELECT ':A', \":B\", `:X`, [:Y], 'it''s :Q', :C" << QStringList{"C"};
    QTest::newRow("double colon is no parameter") << "SELECT x::text, :D" << QStringList{"D"};
    QTest::newRow("same name in other case") << "SELECT :v, :V, :w" << QStringList{"v", "w"};
    QTest::newRow("no parameters") << QString::fromUtf8(st::kMarkedBadges) << QStringList{};
}

// The names come from setSql alone; nothing is prepared or run. The query is a local on the
// module's connection, not one of the module's children.
void tst_Store::paramNames()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    Register reg;
    Query q(&reg.dm->FDConn, QStringLiteral("qryTeste"));
    q.setSql(text);
    QCOMPARE(q.paramNames(), names);
}

void tst_Store::quotedTextAndRepeatedNamesBind()
{
    // Qt must bind what we parsed: quoted colons stay text, both spellings get the one value.
    QUORVEL_SQLITE_ONLY(currentEngine(), "quoting rules of its SQL");
    Register reg;
    Query q(&reg.dm->FDConn, QStringLiteral("qryTeste"));
    // SQLite only: the two quoted ":A" and ":B" must reach the result as text. :c and :C must both
    // receive the one value, so :c + 1 gives 42.
    q.setSql(QStringLiteral("SELECT ':A' AS a, \":B\" AS b, :c AS c, :C AS d, :c + 1 AS e"));
    q.setInteger(QStringLiteral("C"), 41);
    q.open();
    QCOMPARE(q.rowCount(), 1);
    QCOMPARE(q.value(0, QStringLiteral("a")).toString(), QStringLiteral(":A"));
    // Asking for "B" finds the column aliased b, so value() looks up result columns without case,
    // while fieldNames() keeps the aliases as written.
    QCOMPARE(q.value(0, QStringLiteral("B")).toString(), QStringLiteral(":B"));
    QCOMPARE(q.row(0).integer(QStringLiteral("c")), 41);
    QCOMPARE(q.row(0).integer(QStringLiteral("d")), 41);
    QCOMPARE(q.row(0).integer(QStringLiteral("e")), 42);
    QCOMPARE(q.fieldNames(), (QStringList{"a", "b", "c", "d", "e"}));
}

void tst_Store::unmarkAllUsesParameterZero()
{
    // Two of the three records are marked, so unmarking has rows to change.
    Register reg;
    Query *dados = reg.dm->qryDados;
    write(*dados, st::kInsertRecord, record(1, QStringLiteral("ANA"), true));
    write(*dados, st::kInsertRecord, record(2, QStringLiteral("BIA"), false));
    write(*dados, st::kInsertRecord, record(3, QStringLiteral("CAIO"), true));

    // The statement is replaced on a closed query, its only parameter "0" set to false, then
    // prepared and run explicitly.
    dados->close();
    dados->setSql(QString::fromUtf8(st::kUnmarkAll));
    dados->setBoolean(QStringLiteral("0"), false);
    dados->prepare();
    dados->execute();

    // Every mark must be 0 and must keep the integer type: integer on SQLite, smallint on
    // PostgreSQL.
    const QList<QVariantList> rows = rowsOf(
        reg.root.sql(), onPostgres() ? QStringLiteral("SELECT pg_typeof(IMPRIME)::text, IMPRIME FROM CRACHAS ORDER BY ID")
                                     : QStringLiteral("SELECT typeof(IMPRIME), IMPRIME FROM CRACHAS ORDER BY ID"));
    QCOMPARE(rows.size(), 3);
    for (const QVariantList &r : rows) {
        QCOMPARE(r[0].toString(), onPostgres() ? QStringLiteral("smallint") : QStringLiteral("integer"));
        QCOMPARE(r[1].toInt(), 0);
    }
    // Again, with nothing marked: succeeds, nothing changes.
    const auto before = reg.dump();
    // Runs the same prepared statement a second time with nothing marked: it must still succeed
    // and change nothing.
    dados->execute();
    QCOMPARE(reg.dump(), before);
}

void tst_Store::updateKeepsCodeAndTouchesNothingElse()
{
    // The dump's indexes follow the column order: 0 ID, 1 NOME, 4 SETOR, 6 DATA_NASC, 13 IMPRIME.
    Register reg;
    Query *dados = reg.dm->qryDados;
    write(*dados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    write(*dados, st::kInsertRecord, record(2, QStringLiteral("BIA")));
    // The second record, kept whole, must be untouched by an update addressed to code 1.
    const QVariantList otherBefore = reg.dump().at(1);

    QVariantMap changed = record(1, QStringLiteral("ANA PAULA"), true);
    changed[QStringLiteral("SETOR")] = QStringLiteral("RH");
    changed[QStringLiteral("DATA_NASC")] = QDate(1970, 12, 1);
    write(*dados, st::kUpdateRecord, changed);

    const QList<QVariantList> rows = reg.dump();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toInt(), 1);
    QCOMPARE(rows[0][1].toString(), QStringLiteral("ANA PAULA"));
    QCOMPARE(rows[0][4].toString(), QStringLiteral("RH"));
    QCOMPARE(rows[0][6].toString(), QStringLiteral("1970-12-01"));
    QCOMPARE(rows[0][13].toInt(), 1);
    QCOMPARE(rows[1], otherBefore);
}

void tst_Store::namesMatchWithoutCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("as written") << "pNome";
    QTest::newRow("upper") << "PNOME";
    QTest::newRow("lower") << "pnome";
}

// Any spelling of pNome must set the same parameter. "MAR%" matches the two names that begin with
// MAR and not ANAMARIA, so the value is matched from the start of the name.
void tst_Store::namesMatchWithoutCase()
{
    QFETCH(QString, name);
    Register reg;
    for (const auto &[id, nome] : {std::pair{1, "MARIA"}, std::pair{2, "MARCOS"}, std::pair{3, "ANAMARIA"}})
        write(*reg.dm->qryDados, st::kInsertRecord, record(id, QString::fromUtf8(nome)));
    Query *byName = reg.dm->qryBuscaPorNome;
    byName->setString(name, QStringLiteral("MAR%"));
    QVERIFY(byName->isParamSet(QStringLiteral("pNome")));
    byName->open();
    QCOMPARE(byName->rowCount(), 2);
}

// missing is the spelling handed to fillParams as the skip; written is how the error must name it,
// which is the spelling in the statement text. Skipping "id" leaves "ID" unbound, and the message
// says "ID".
void tst_Store::unboundParameterRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("written");
    QTest::newRow("insert record without FOTO") << QString::fromUtf8(st::kInsertRecord) << "FOTO" << "FOTO";
    QTest::newRow("insert record without ID") << QString::fromUtf8(st::kInsertRecord) << "id" << "ID";
    QTest::newRow("update record without IMPRIME") << QString::fromUtf8(st::kUpdateRecord) << "IMPRIME" << "IMPRIME";
    QTest::newRow("delete record without ID") << QString::fromUtf8(st::kDeleteRecord) << "ID" << "ID";
    QTest::newRow("unmark all without 0") << QString::fromUtf8(st::kUnmarkAll) << "0" << "0";
}

// The refusal must come before anything runs, with the exact Portuguese message, and the register
// must stay as it was.
void tst_Store::unboundParameterRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, missing);
    QFETCH(QString, written);
    Register reg;
    Query *dados = reg.dm->qryDados;
    write(*dados, st::kInsertRecord, record(1, QStringLiteral("ANA"), true));
    const auto before = reg.dump();

    dados->setSql(text);
    fillParams(*dados, record(1, QStringLiteral("OUTRO NOME")), missing);
    try {
        dados->execute();
        QFAIL("a statement with a parameter left without value ran");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("O parâmetro \"%1\" não recebeu valor.").arg(written));
    }
    QCOMPARE(reg.dump(), before);

    // Replacing the text forgets the values given before.
    fillParams(*dados, record(1, QStringLiteral("OUTRO NOME")));
    dados->setSql(text);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, dados->execute());
    QCOMPARE(reg.dump(), before);
}

// Setters check the name against the current text and quote an unknown name in the message.
// QDate(2001, 2, 29) is invalid because 2001 is no leap year; the refusal names the parameter and
// leaves it unset.
void tst_Store::refusedSetters()
{
    Register reg;
    Query *dados = reg.dm->qryDados;
    dados->setSql(QString::fromUtf8(st::kInsertRecord));
    try {
        dados->setString(QStringLiteral("APELIDO"), QStringLiteral("ZE"));
        QFAIL("an unknown parameter was accepted");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("\"APELIDO\"")), qPrintable(e.message()));
    }
    try {
        dados->setDate(QStringLiteral("DATA_NASC"), QDate(2001, 2, 29));
        QFAIL("an invalid date was accepted");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("DATA_NASC")), qPrintable(e.message()));
    }
    QVERIFY(!dados->isParamSet(QStringLiteral("DATA_NASC")));
}

// Results come back ordered by name. Lower-case "mar" still matches the upper-case data, a
// trailing blank is dropped before matching, empty text lists everyone, and "M_RI" matches MARIA
// but not MARCOS, whose fourth letter is C. No match still opens, with no rows.
void tst_Store::listStatement_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("MAR") << "MAR" << QStringList{"MARCOS", "MARIA"};
    QTest::newRow("mar: ASCII without case") << "mar" << QStringList{"MARCOS", "MARIA"};
    QTest::newRow("trailing blank dropped") << "MAR " << QStringList{"MARCOS", "MARIA"};
    QTest::newRow("empty: all, by name") << "" << QStringList{"ANAMARIA", "JOSE", "MARCOS", "MARIA"};
    QTest::newRow("_ is a wild card") << "M_RI" << QStringList{"MARIA"};
    QTest::newRow("no match: open and empty") << "XYZ" << QStringList{};
}

void tst_Store::listStatement()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    Register reg;
    int id = 1;
    for (const char *nome : {"MARIA", "JOSE", "ANAMARIA", "MARCOS"})
        write(*reg.dm->qryDados, st::kInsertRecord, record(id++, QString::fromUtf8(nome)));

    Query filtro(&reg.dm->FDConn, QStringLiteral("qryFiltro"));
    int opened = 0;
    // afterOpen must fire exactly once for each open.
    connect(&filtro, &Query::afterOpen, this, [&opened] { ++opened; });
    filtro.setSql(QString::fromUtf8(st::kListStatement));
    filtro.setString(QStringLiteral("NOME"), typed);
    filtro.open();
    QVERIFY(filtro.isActive());
    QCOMPARE(opened, 1);
    // The list returns every column, in table order, photo included.
    QCOMPARE(filtro.fieldNames(), columnNames());
    QStringList got;
    for (const QueryRow &r : filtro.rows())
        got.append(r.string(QStringLiteral("NOME")));
    QCOMPARE(got, names);
}

// Names another tool wrote in lower case and with accents: both engines find
// and order them alike. LIKE ignores the case of ASCII letters only; the order
// is that of the bytes.
void tst_Store::listCaseRules_data()
{
    // Byte order places "E" (0x45) before "Z" (0x5A), before the backslash (0x5C), before "e"
    // (0x65), before the 0xC3 lead byte of É and é. "ZÉ" comes before "Zé" because É is C3 89 and
    // é is C3 A9. "zé" matches only "Zé": z folds to Z, but é does not fold to É.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("e: ASCII letters either case")
        << "e" << QStringList{"EDU", "ERICA", "erica"};
    QTest::newRow("É: accented capital only") << QString::fromUtf8("É") << QStringList{QString::fromUtf8("ÉRICA")};
    QTest::newRow("é: accented small only") << QString::fromUtf8("é") << QStringList{QString::fromUtf8("érica")};
    QTest::newRow("zé: ASCII folded, accent kept") << QString::fromUtf8("zé") << QStringList{QString::fromUtf8("Zé")};
    QTest::newRow("%: every name, byte order")
        << "%"
        << QStringList{"EDU",   "ERICA", QString::fromUtf8("ZÉ"), QString::fromUtf8("Zé"), "\\EDU", "erica",
                       QString::fromUtf8("ÉRICA"), QString::fromUtf8("érica")};
    // A typed backslash is plain data, matching only the name that starts with one.
    QTest::newRow("backslash is no escape") << "\\" << QStringList{"\\EDU"};
}

void tst_Store::listCaseRules()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    Register reg;
    int id = 1;
    for (const char *nome : {"érica", "ZÉ", "ERICA", "ÉRICA", "Zé", "erica", "EDU", "\\EDU"})
        write(*reg.dm->qryDados, st::kInsertRecord, record(id++, QString::fromUtf8(nome)));

    // Both list statements, with and without the photo, must find the same names in the same
    // order.
    for (const char *statement : {st::kListStatement, st::kListStatementWithoutPhoto}) {
        Query filtro(&reg.dm->FDConn, QStringLiteral("qryFiltro"));
        filtro.setSql(QString::fromUtf8(statement));
        filtro.setString(QStringLiteral("NOME"), typed);
        filtro.open();
        QStringList got;
        for (const QueryRow &r : filtro.rows())
            got.append(r.string(QStringLiteral("NOME")));
        QCOMPARE(got, names);
        // The window's streamed reading gives the same names in the same order.
        const int nome = int(filtro.fieldNames().indexOf(QStringLiteral("NOME")));
        QStringList streamed;
        filtro.openStreaming([&](const StreamRow &row) {
            QByteArrayView text;
            // read returns true for a value that is not NULL and points text at its UTF-8 bytes.
            QVERIFY(row.read(nome, &text));
            streamed.append(QString::fromUtf8(text));
        });
        QCOMPARE(streamed, names);
    }
}

// The list is streamed with SQLite's own API where the build allows; it must
// read what Qt's driver reads, value for value, on records another tool may
// have written: nulls, quotes, accents, wild cards in the data, numbers in
// text columns and fractions in number columns.
void tst_Store::streamedListReadsWhatQtReads_data()
{
    // Counts: "%" finds all fourteen SQLite rows (codes 1 to 13 and 2147483648) and the nine the
    // server gets. "JOÃO" matches codes 2 and 3, "JOAO D'" only code 4, "M_RIA" both MARIA DA
    // CONCEIÇÃO and MORIA, and "100%" only the row whose name starts with it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowsOnServer"); // without what the server cannot store
    QTest::newRow("all") << "%" << 14 << 9;
    QTest::newRow("accented prefix") << QString::fromUtf8("JOÃO") << 2 << 2;
    QTest::newRow("quote in the prefix") << "JOAO D'" << 1 << 1;
    QTest::newRow("wild card _") << "M_RIA" << 2 << 2;
    QTest::newRow("percent in the data") << "100%" << 1 << 1;
    QTest::newRow("no match") << "ZZZ" << 0 << 0;
}

// On PostgreSQL the rows go in as one multi-row INSERT through the root's connection. On SQLite
// they go in one by one, several holding values of another type than their column's. Either way,
// the same statement is read once through Qt's driver and once streamed, and the two must agree
// cell by cell.
void tst_Store::streamedListReadsWhatQtReads()
{
    QFETCH(QString, typed);
    QFETCH(int, rows);
    QFETCH(int, rowsOnServer);
    Register reg;
    if (onPostgres()) {
        // The list read with libpq on the driver's own session.
        rows = rowsOnServer;
        // A build with libpq reading compiled in must be able to use it on the module's
        // connection, or the streamed path would not be tested.
        if (pg_direct::compiledIn())
            QVERIFY(pg_direct::available(reg.dm->FDConn.database()));
        rowsOf(reg.root.sql(),
               QString::fromUtf8(
                   "INSERT INTO CRACHAS VALUES (1, 'MARIA DA CONCEIÇÃO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                   "NULL, NULL, NULL, NULL, 1), "
                   "(2, 'JOÃO D''ÁVILA \"ZÉ\"', 'JOÃO', 'ANALISTA', '', '2020-01-02', '1990-05-06', '123.456.789-00', "
                   "'12345678', 'PAI', 'MÃE', '2030-12-31', '\\xFFD8', 0), "
                   "(3, 'JOÃOZINHO', 'JOÃO', NULL, NULL, '2020-01-02', '0001-01-01', NULL, NULL, NULL, NULL, "
                   "'9999-12-31', NULL, 1), "
                   "(4, 'JOAO D''ARC', 'JOAO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1), "
                   "(5, '100% ALGODAO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0), "
                   "(6, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0), "
                   "(7, 'MORIA 😀', 'TAB	FIM', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0), "
                   "(9, 'NOME', '', NULL, NULL, NULL, NULL, NULL, NULL, 'JOSE', NULL, NULL, '\\x', 0), "
                   "(-2147483648, 'ANA', 'ANA', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, -1)"));
    } else {
        if (sqlite_direct::compiledIn())
            QVERIFY(sqlite_direct::available(reg.dm->FDConn.database()));
    }
    // The loop is walked on both engines but inserts only on SQLite, whose columns accept any
    // storage class.
    for (const char *insert : {
             "INSERT INTO CRACHAS VALUES (1, 'MARIA DA CONCEIÇÃO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, NULL, 1)",
             "INSERT INTO CRACHAS VALUES (2, 'JOÃO D''ÁVILA \"ZÉ\"', 'JOÃO', 'ANALISTA', '', '2020-01-02', "
             "'1990-05-06 10:00', '123.456.789-00', 12345678, 'PAI', 'MÃE', '2030-12-31', x'FFD8', 0)",
             "INSERT INTO CRACHAS VALUES (3, 'JOÃOZINHO', 'JOÃO', NULL, NULL, 20200102, 2.5, 1e20, 0.1, NULL, NULL, "
             "'31/12/2030', NULL, 1.5)",
             "INSERT INTO CRACHAS VALUES (4, 'JOAO D''ARC', 'JOAO', NULL, NULL, NULL, 1e20, NULL, NULL, NULL, NULL, "
             "-0.5, NULL, 1.0)",
             "INSERT INTO CRACHAS VALUES (5, '100% ALGODAO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, 'x')",
             "INSERT INTO CRACHAS VALUES (6, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0)",
             "INSERT INTO CRACHAS VALUES (7, 'MORIA 😀', 'TAB	FIM', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, 0)",
             "INSERT INTO CRACHAS VALUES (8, 'ZERO' || char(0) || 'MEIO', NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, NULL, NULL, 0)",
             "INSERT INTO CRACHAS VALUES (9, 'NOME', x'', NULL, NULL, NULL, NULL, NULL, NULL, x'4A4F5345', NULL, NULL, "
             "NULL, 0)",
             "INSERT INTO CRACHAS VALUES (10, 'ANA', 'ANA', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, -1)",
             "INSERT INTO CRACHAS VALUES (2147483648, 'BIA', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, 0)",
             // Text that is not UTF-8: a cut sequence, a stray continuation byte, an overlong form, a lone lead byte.
             "INSERT INTO CRACHAS VALUES (11, CAST(x'4D41C3' AS TEXT), CAST(x'41804142' AS TEXT), NULL, NULL, NULL, "
             "NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0)",
             "INSERT INTO CRACHAS VALUES (12, CAST(x'4DC080FF41' AS TEXT), NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, CAST(x'EDA080' AS TEXT), NULL, NULL, 0)",
             // Bytes that are not UTF-8 stored as a BLOB: Qt reads them as UTF-8 all the same.
             "INSERT INTO CRACHAS VALUES (13, 'XAVIER', x'4DC3', NULL, NULL, NULL, NULL, NULL, NULL, x'41FF80C0AF42', "
             "NULL, NULL, NULL, 0)",
         }) {
        if (!onPostgres())
            rowsOf(reg.root.sql(), QString::fromUtf8(insert));
    }

    // The reference: the same list opened through Qt's driver with all rows kept.
    Query expected(&reg.dm->FDConn, QStringLiteral("qryEsperado"));
    expected.setSql(QString::fromUtf8(st::kListStatementWithoutPhoto));
    expected.setString(QStringLiteral("NOME"), typed);
    expected.open(); // through Qt's driver

    Query filtro(&reg.dm->FDConn, QStringLiteral("qryFiltro"));
    filtro.setSql(QString::fromUtf8(st::kListStatementWithoutPhoto));
    filtro.setString(QStringLiteral("NOME"), typed);
    QList<QList<std::optional<QByteArray>>> got;
    int opened = 0;
    connect(&filtro, &Query::afterOpen, this, [&opened] { ++opened; });
    // fieldNames() is checked inside the callback, so the columns must be known before the first
    // row arrives.
    filtro.openStreaming([&](const StreamRow &row) {
        QCOMPARE(filtro.fieldNames(), expected.fieldNames()); // known before the first row
        QList<std::optional<QByteArray>> values;
        for (int c = 0; c < expected.fieldNames().size(); ++c) {
            QByteArrayView text;
            // A NULL becomes nullopt, so a NULL and empty text stay distinct.
            values.append(row.read(c, &text) ? std::optional<QByteArray>(text.toByteArray()) : std::nullopt);
        }
        got.append(values);
    });
    QCOMPARE(opened, 1);
    QVERIFY(filtro.isActive());
    // Streamed rows go to the callback only; the query keeps none, yet is active.
    QCOMPARE(filtro.rowCount(), 0); // streamed rows are not kept
    QCOMPARE(filtro.fieldNames(), expected.fieldNames());

    // Both counts are checked first, so a missing or extra row is reported before the cell
    // comparison walks the rows.
    QCOMPARE(got.size(), rows);
    QCOMPARE(expected.rowCount(), rows);
    for (int r = 0; r < rows; ++r) {
        const QList<QVariant> &values = expected.row(r).values();
        for (int c = 0; c < values.size(); ++c) {
            const QVariant &v = values.at(c);
            // Qt's value as its toString in UTF-8, so the streamed reading must render numbers,
            // dates, blobs and invalid UTF-8 exactly as QVariant::toString does.
            const std::optional<QByteArray> want =
                v.isNull() ? std::nullopt : std::optional<QByteArray>(v.toString().toUtf8());
            QVERIFY2(got.at(r).at(c) == want, qPrintable(QStringLiteral("row %1, %2: \"%3\" instead of \"%4\"")
                                                              .arg(r)
                                                              .arg(expected.fieldNames().at(c))
                                                              .arg(QString::fromUtf8(got.at(r).at(c).value_or("NULL")),
                                                                   QString::fromUtf8(want.value_or("NULL")))));
        }
    }
}

// The direct reading runs SQLite's functions on a handle Qt's driver made: only
// sound when both reach the very same library, not merely the same release.
void tst_Store::directReadingOnlyWithOurOwnLibrary_data()
{
    // holder selects where the address to test comes from; same says whether sameLibraryAs must
    // say yes.
    QTest::addColumn<QString>("holder"); // where the address lies
    QTest::addColumn<bool>("same");
    QTest::newRow("Qt's SQLite driver") << "driver" << true;
    QTest::newRow("a library with a copy of SQLite of its own") << "copy" << false;
    QTest::newRow("a library without SQLite") << "qtcore" << false;
    QTest::newRow("no address") << "none" << false;
}

// The copy is fake_sqlite_copy.cpp's library: its sqlite3_sourceid returns the headers'
// SQLITE_SOURCE_ID, but its sqlite3_prepare_v2 only returns SQLITE_MISUSE. A matching release id
// therefore cannot tell the libraries apart. QLibrary lives outside the branches so the copy stays
// loaded while its address is judged.
void tst_Store::directReadingOnlyWithOurOwnLibrary()
{
    QUORVEL_SQLITE_ONLY(currentEngine(), "the list stepped with SQLite's own API");
    if (!sqlite_direct::compiledIn())
        QSKIP("this build reads the list through Qt's driver only");
    QFETCH(QString, holder);
    QFETCH(bool, same);
    Register reg;
    const void *address = nullptr;
    QLibrary copy(QStringLiteral(QUORVEL_FAKE_SQLITE_COPY));
    if (holder == QLatin1String("driver")) {
        // The first pointer-sized word of the driver object, its vtable pointer, which lies inside
        // the library that holds Qt's SQLite driver.
        address = *reinterpret_cast<const void *const *>(reg.dm->FDConn.database().driver());
    } else if (holder == QLatin1String("copy")) {
        QVERIFY2(copy.load(), qPrintable(copy.errorString()));
        address = reinterpret_cast<const void *>(copy.resolve("sqlite3_sourceid"));
        QVERIFY(address);
    } else if (holder == QLatin1String("qtcore")) {
        // qVersion lies in QtCore, which holds no SQLite. The "none" row keeps the null address.
        address = reinterpret_cast<const void *>(&qVersion);
    }
    QCOMPARE(sqlite_direct::sameLibraryAs(address), same);
    // available() on the module's own connection must stay true in every row, whatever address was
    // judged.
    QVERIFY(sqlite_direct::available(reg.dm->FDConn.database()));
}

void tst_Store::streamedListLocked()
{
    // Another holds the register for writing: the list fails with SQLite's
    // words, keeps nothing, and works once the lock is gone.
    QUORVEL_SQLITE_ONLY(currentEngine(), "a lock on the whole file");
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    QSqlQuery lock(reg.root.sql());
    // An exclusive transaction on the root's connection blocks even reading from another
    // connection.
    QVERIFY(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    Query filtro(&reg.dm->FDConn, QStringLiteral("qryFiltro"));
    filtro.setSql(QString::fromUtf8(st::kListStatementWithoutPhoto));
    filtro.setString(QStringLiteral("NOME"), QStringLiteral("A"));
    int rows = 0;
    try {
        filtro.openStreaming([&rows](const StreamRow &) { ++rows; });
        QFAIL("the list was read through another's exclusive lock");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("database is locked")), qPrintable(e.message()));
        // "5" is SQLite's SQLITE_BUSY result code.
        QCOMPARE(e.nativeCode(), QStringLiteral("5"));
    }
    QVERIFY(!filtro.isActive());
    QCOMPARE(rows, 0);
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    // The same query, with its parameter, must stream once the lock is released; rows goes from 0
    // to 1.
    filtro.openStreaming([&rows](const StreamRow &) { ++rows; });
    QCOMPARE(rows, 1);
}

void tst_Store::streamedOneStatementOnly()
{
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    Query q(&reg.dm->FDConn, QStringLiteral("qryTeste"));
    // Two statements joined by ";" must be refused as a whole; the count shows the DELETE never
    // ran.
    q.setSql(QStringLiteral("SELECT * FROM CRACHAS WHERE NOME LIKE :NOME; DELETE FROM CRACHAS"));
    q.setString(QStringLiteral("NOME"), QStringLiteral("%"));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.openStreaming([](const StreamRow &) {}));
    QVERIFY(!q.isActive());
    QCOMPARE(reg.count(), 1);
}

void tst_Store::markedBadges()
{
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ZULMIRA"), true));
    write(*reg.dm->qryDados, st::kInsertRecord, record(2, QStringLiteral("BRUNO"), false));
    write(*reg.dm->qryDados, st::kInsertRecord, record(3, QStringLiteral("ALICE"), true));
    // Written by another tool: marks that are not 1.
    rowsOf(reg.root.sql(), onPostgres()
                               ? QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (4, 'AARAO', 2)")
                               : QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (4, 'AARAO', 2), (5, 'ABEL', 'x')"));

    Query geral(&reg.dm->FDConn, QStringLiteral("qryImpressaoGeral"));
    geral.setSql(QString::fromUtf8(st::kMarkedBadges));
    geral.open();
    QStringList got;
    // Only rows marked exactly 1 are listed, ordered by name; marks of 2 or 'x' are left out.
    for (const QueryRow &r : geral.rows()) {
        got.append(r.string(QStringLiteral("NOME")));
        QVERIFY(r.boolean(QStringLiteral("IMPRIME")));
    }
    QCOMPARE(got, (QStringList{"ALICE", "ZULMIRA"}));

    // A mark stored as 2 does not read as true either.
    Query *lookup = reg.dm->qryBuscaPorID;
    lookup->setInteger(QStringLiteral("ID"), 4);
    lookup->open();
    QCOMPARE(lookup->rowCount(), 1);
    // boolean() reads true only for 1, so the 2 written by the other tool reads as false.
    QVERIFY(!lookup->row(0).boolean(QStringLiteral("IMPRIME")));
}

// The print runs: the cards' rows without photos, each photo read by its row.
void tst_Store::cardsReadPhotosOneByOne()
{
    // Codes 1 to 4, all marked but code 2, each with its own seeded photo of 5000 plus its code in
    // bytes: 5001, 5002, 5003 or 5004.
    Register reg;
    QList<QByteArray> photos;
    int id = 1;
    for (const char *nome : {"ZULMIRA", "BRUNO", "ALICE", "ALICE"}) {
        QVariantMap rec = record(id, QString::fromUtf8(nome), id != 2);
        photos.append(randomBytes(5000 + id, quint32(id)));
        rec[QStringLiteral("FOTO")] = photos.last();
        write(*reg.dm->qryDados, st::kInsertRecord, rec);
        ++id;
    }
    Query cards(&reg.dm->FDConn, QStringLiteral("qryImpressaoGeral"));
    cards.setSql(QString::fromUtf8(st::kMarkedBadgeCards));
    cards.open();
    // The cards carry ROW_ID first, then every column but FOTO.
    QStringList fields = columnNames();
    fields.removeAll(QStringLiteral("FOTO"));
    fields.prepend(QStringLiteral("ROW_ID"));
    QCOMPARE(cards.fieldNames(), fields);
    QList<int> codes;
    Query photo(&reg.dm->FDConn, QStringLiteral("qryFoto"));
    photo.setSql(QString::fromUtf8(st::kPhotoByRow));
    // The photo query is reopened for each card with that card's ROW_ID. photos is indexed by code
    // minus one because codes start at 1.
    for (const QueryRow &r : cards.rows()) {
        codes.append(r.integer(QStringLiteral("ID")));
        photo.setInteger(QStringLiteral("ROW_ID"), r.integer(QStringLiteral("ROW_ID")));
        photo.open();
        QCOMPARE(photo.rowCount(), 1);
        QCOMPARE(photo.row(0).blob(QStringLiteral("FOTO")), photos.at(codes.last() - 1));
    }
    // The marked codes are 1, 3 and 4. Sorted by name with ties by code, the two ALICE rows, 3
    // then 4, come before ZULMIRA (1).
    QCOMPARE(codes, (QList<int>{3, 4, 1})); // by name, equal names by code

    // The single-card statement returns the record it is given, even though code 2 is not marked.
    Query single(&reg.dm->FDConn, QStringLiteral("qryImpressaoUnica"));
    single.setSql(QString::fromUtf8(st::kSingleBadgeCards));
    single.setInteger(QStringLiteral("ID"), 2);
    single.open();
    QCOMPARE(single.rowCount(), 1);
    QCOMPARE(single.row(0).string(QStringLiteral("NOME")), QStringLiteral("BRUNO"));
}

void tst_Store::missingCodeChangesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("update record") << QString::fromUtf8(st::kUpdateRecord);
    QTest::newRow("delete record") << QString::fromUtf8(st::kDeleteRecord);
}

// Code 99 is not stored. On SQLite the update or delete runs and touches no row; on PostgreSQL it
// is refused as a Conflict. Either way the register is unchanged.
void tst_Store::missingCodeChangesNothing()
{
    QFETCH(QString, text);
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    const auto before = reg.dump();
    Query *dados = reg.dm->qryDados;
    dados->setSql(text);
    fillParams(*dados, record(99, QStringLiteral("NINGUEM")));
    // On a server, a record this desk never read has no version to check: refused.
    try {
        dados->execute();
        QVERIFY(!onPostgres());
    } catch (const DatabaseError &e) {
        QVERIFY2(onPostgres() && e.kind() == DatabaseError::Kind::Conflict, qPrintable(e.message()));
    }
    QCOMPARE(reg.dump(), before);
}

void tst_Store::missingTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("run");
    QTest::newRow("lookup by code, open") << QString::fromUtf8(st::kLookupByCode) << "open";
    QTest::newRow("list statement, open") << QString::fromUtf8(st::kListStatement) << "open";
    QTest::newRow("list statement, streamed") << QString::fromUtf8(st::kListStatementWithoutPhoto) << "stream";
    QTest::newRow("insert record, execute") << QString::fromUtf8(st::kInsertRecord) << "execute";
    QTest::newRow("unmark all, prepare") << QString::fromUtf8(st::kUnmarkAll) << "prepare";
}

void tst_Store::missingTable()
{
    QFETCH(QString, text);
    QFETCH(QString, run);
    // The folder is there, the file is not: opening leaves an empty register behind.
    Register reg(TempDataRoot::FoldersOnly);
    QCOMPARE(QFile::exists(reg.root.databasePath()), !onPostgres());
    Query q(&reg.dm->FDConn, QStringLiteral("qryTeste"));
    q.setSql(text);
    fillParams(q, record(1, QStringLiteral("ANA")));
    // One helper for all four ways of running, so the same call is repeated after the table
    // exists.
    auto runIt = [&] {
        if (run == QLatin1String("open"))
            q.open();
        else if (run == QLatin1String("stream"))
            q.openStreaming([](const StreamRow &) {});
        else if (run == QLatin1String("execute"))
            q.execute();
        else
            q.prepare();
    };
    // PostgreSQL reports the unquoted table name in lower case, SQLite as written.
    const QString missing = onPostgres() ? QStringLiteral("relation \"crachas\" does not exist")
                                         : QStringLiteral("no such table: CRACHAS");
    try {
        runIt();
        QFAIL("a statement on a missing table succeeded");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
    }
    // A failed open, stream, execute or prepare must leave the query inactive.
    QVERIFY(!q.isActive());

    // The program goes on: once the table exists, the same objects work.
    rowsOf(reg.root.sql(), QString::fromUtf8(onPostgres() ? st::kCreateTablePostgres : st::kCreateTable));
    // The same query with its earlier values now succeeds; only open can be checked for rows, and
    // the new table has none.
    runIt();
    if (run == QLatin1String("open"))
        QCOMPARE(q.rowCount(), 0);
}

// The lock is held either by a second connection in this process or by a separate sqlite3 process.
void tst_Store::lockedByAnother_data()
{
    QTest::addColumn<bool>("otherProcess");
    QTest::newRow("second connection") << false;
    QTest::newRow("sqlite3 process") << true;
}

void tst_Store::lockedByAnother()
{
    QFETCH(bool, otherProcess);
    QUORVEL_SQLITE_ONLY(currentEngine(), "a lock on the whole file");
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));

    QProcess cli;
    // Kills the sqlite3 process on any early exit, such as a skip or a failed check, so none
    // outlives the test.
    const auto stopCli = qScopeGuard([&cli] {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
    });
    std::unique_ptr<QSqlQuery> lock;
    if (otherProcess) {
        const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (sqlite3.isEmpty())
            QSKIP("the sqlite3 command is not installed");
        cli.start(sqlite3, {reg.root.databasePath()});
        QVERIFY(cli.waitForStarted());
        // BEGIN IMMEDIATE takes the write lock. The printed "locked" confirms the lock is held
        // before the test tries to write.
        cli.write("BEGIN IMMEDIATE;\n.print locked\n");
        QVERIFY(cli.waitForReadyRead(10000));
        QCOMPARE(cli.readAllStandardOutput().trimmed(), QByteArray("locked"));
    } else {
        lock = std::make_unique<QSqlQuery>(reg.root.sql());
        QVERIFY(lock->exec(QStringLiteral("BEGIN IMMEDIATE")));
    }

    Query *dados = reg.dm->qryDados;
    dados->setSql(QString::fromUtf8(st::kInsertRecord));
    fillParams(*dados, record(2, QStringLiteral("BIA")));
    // The write must be refused quickly; the bound only rules out a long wait on the lock.
    QElapsedTimer timer;
    timer.start();
    try {
        dados->execute();
        QFAIL("a write went through another's lock");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("database is locked")), qPrintable(e.message()));
    }
    // No busy wait: Qt's default would wait 5 s. Generous bound, not a timing test.
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));

    if (otherProcess) {
        cli.write("ROLLBACK;\n.quit\n");
        cli.closeWriteChannel();
        QVERIFY(cli.waitForFinished(10000));
    } else {
        QVERIFY(lock->exec(QStringLiteral("ROLLBACK")));
        lock.reset();
    }
    // The refused insert stored nothing. The same query, still holding its values, is then run
    // again.
    QCOMPARE(reg.count(), 1);
    // The same query, with its values, goes through once the lock is gone.
    dados->execute();
    QCOMPARE(reg.count(), 2);
}

void tst_Store::diskFull()
{
    QUORVEL_SQLITE_ONLY(currentEngine(), "the file's page limit");
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    // Limits the file to its current pages plus two, set on the module's own connection, where the
    // limit takes effect.
    const int pages = reg.onDm(QStringLiteral("PRAGMA page_count")).toInt();
    reg.onDm(QStringLiteral("PRAGMA max_page_count=%1").arg(pages + 2));

    QVariantMap big = record(2, QStringLiteral("BIA"));
    // A 1 MiB photo needs far more than two pages, so the insert must hit the limit.
    big[QStringLiteral("FOTO")] = randomBytes(1024 * 1024, 7);
    try {
        write(*reg.dm->qryDados, st::kInsertRecord, big);
        QFAIL("a record larger than the room left was written");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("database or disk is full")), qPrintable(e.message()));
    }
    QCOMPARE(reg.count(), 1);
    // The failed insert must leave the file sound; integrity_check answers "ok".
    QCOMPARE(rowsOf(reg.root.sql(), QStringLiteral("PRAGMA integrity_check")).value(0).value(0).toString(),
             QStringLiteral("ok"));

    // With the limit raised, the same query with its values goes through.
    reg.onDm(QStringLiteral("PRAGMA max_page_count=1073741823"));
    reg.dm->qryDados->execute();
    QCOMPARE(reg.count(), 2);
}

void tst_Store::duplicateCode()
{
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    try {
        write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("BIA")));
        QFAIL("a second record with the same code was stored");
    } catch (const DatabaseError &e) {
        // Both engines must report the duplicate as such and keep the engine's own words in the
        // message. The first record's name must survive.
        QVERIFY(e.isDuplicateKey());
        const QString words = onPostgres() ? QStringLiteral("duplicate key value violates unique constraint \"crachas_pkey\"")
                                           : QStringLiteral("UNIQUE constraint failed: CRACHAS.ID");
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
    }
    QCOMPARE(reg.count(), 1);
    QCOMPARE(scalar(reg.root.sql(), QStringLiteral("SELECT NOME FROM CRACHAS")).toString(), QStringLiteral("ANA"));
}

void tst_Store::missingFolder()
{
    QUORVEL_SQLITE_ONLY(currentEngine(), "the register's file");
    // An Empty root has no DataBase folder. The module must fail to open, name the file by its
    // native path, create no folder, and leave no connection or DM behind.
    TempDataRoot root(TempDataRoot::Empty);
    try {
        TDM dm(root.root());
        QFAIL("the data module opened without its folder");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(root.databasePath())), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("unable to open database file")), qPrintable(e.message()));
    }
    QCOMPARE(DM, nullptr);
    QVERIFY(!QDir(root.root()).exists(QStringLiteral("DataBase")));
    QVERIFY(!hasLeftoverConnection());
}

void tst_Store::notADatabase()
{
    QUORVEL_SQLITE_ONLY(currentEngine(), "the register's file");
    TempDataRoot root(TempDataRoot::FoldersOnly);
    // Text followed by 4096 seeded bytes; the inner block closes the file before the module opens
    // it.
    const QByteArray bytes = QByteArray("Isto nao e um banco de dados.\n") + randomBytes(4096, 3);
    {
        QFile f(root.databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Refusing the file must leave its bytes exactly as they were.
    try {
        TDM dm(root.root());
        QFAIL("the data module opened a file that is not a database");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("file is not a database")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QDir::toNativeSeparators(root.databasePath())), qPrintable(e.message()));
    }
    QCOMPARE(DM, nullptr);
    QVERIFY(!hasLeftoverConnection());
    QFile f(root.databasePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void tst_Store::readOnlyFile()
{
    QUORVEL_SQLITE_ONLY(currentEngine(), "the register's file");
    // Skipped where the system ignores file rights, since the write would not be refused there.
    if (const QString why = systemdiff::fileRightsIgnored(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TempDataRoot root(TempDataRoot::WithTable);
    // Opening a read-only file succeeds; only the first write is refused.
    QVERIFY(QFile::setPermissions(root.databasePath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    TDM dm(root.root());
    try {
        write(*dm.qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
        QFAIL("a read-only register was written");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QLatin1String("readonly database")), qPrintable(e.message()));
    }
    QCOMPARE(scalar(root.sql(), QStringLiteral("SELECT count(*) FROM CRACHAS")).toInt(), 0);
}

void tst_Store::busyPointerRestored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fails");
    // Three outcomes: rows read, a statement that fails on a missing table, and one the label says
    // fails while stepping.
    QTest::newRow("rows read") << QString::fromUtf8(st::kMarkedBadges) << false;
    QTest::newRow("statement fails") << QStringLiteral("SELECT * FROM NADA") << true;
    QTest::newRow("step fails") << QStringLiteral("INSERT INTO CRACHAS (ID) VALUES (1)") << true;
}

void tst_Store::busyPointerRestored()
{
    QFETCH(QString, text);
    QFETCH(bool, fails);
    // The override cursor needs a QGuiApplication; without one the check below would prove
    // nothing.
    QVERIFY(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    Register reg;
    Query q(&reg.dm->FDConn, QStringLiteral("qryTeste"));
    q.setSql(text);
    bool failed = false;
    try {
        q.open();
    } catch (const DatabaseError &) {
        failed = true;
    }
    QCOMPARE(failed, fails);
    // Whether open returned or threw, no override cursor may remain.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Two desks load the same record; the second to save must not silently
// overwrite the first. On PostgreSQL the row's system version refuses it and
// nothing is written; a SQLite file has one desk, and keeps its old rule.
void tst_Store::twoDesksAlterOneRecord()
{
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    TDM *desk1 = reg.dm.get();
    // A second module on the same root stands for another desk; both read record 1 first.
    auto desk2 = std::make_unique<TDM>(reg.root.root());
    for (TDM *desk : {desk1, desk2.get()}) {
        desk->qryBuscaPorID->setInteger(QStringLiteral("ID"), 1);
        desk->qryBuscaPorID->open();
        QCOMPARE(desk->qryBuscaPorID->rowCount(), 1);
        QCOMPARE(desk->qryBuscaPorID->fieldNames(), columnNames());
    }

    // The second desk saves twice without reading in between; its own save must not make its
    // record look changed.
    write(*desk2->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA DA MESA DOIS")));
    // The desk that saved last may save again without reading.
    write(*desk2->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA DA MESA 2")));
    const auto afterDesk2 = reg.dump();

    bool refused = false;
    try {
        write(*desk1->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA DA MESA UM")));
    } catch (const DatabaseError &e) {
        refused = true;
        QCOMPARE(e.message(), QStringLiteral("O registro foi alterado em outra estação; consulte-o novamente."));
        QCOMPARE(e.kind(), DatabaseError::Kind::Conflict);
    }
    // Only PostgreSQL refuses the first desk's stale save. SQLite accepts it and the test stops
    // there, with desk2 freed by its unique_ptr.
    QCOMPARE(refused, onPostgres());
    if (!onPostgres())
        return;
    QCOMPARE(reg.dump(), afterDesk2);

    // Read again, the first desk saves; now the second is refused.
    desk1->qryBuscaPorID->open();
    QCOMPARE(desk1->qryBuscaPorID->row(0).string(QStringLiteral("NOME")), QStringLiteral("ANA DA MESA 2"));
    write(*desk1->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA DA MESA UM")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             write(*desk2->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA OUTRA VEZ"))));
    QCOMPARE(scalar(reg.root.sql(), QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID=1")).toString(),
             QStringLiteral("ANA DA MESA UM"));

    // Unmarking all at one desk does not make its own record look changed elsewhere.
    write(*desk1->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA MARCADA"), true));
    // An empty record suffices, since unmark-all's only parameter is forced to false. The third
    // save, with no read before it, is the check.
    write(*desk1->qryDados, st::kUnmarkAll, {});
    write(*desk1->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA DESMARCADA")));

    // A record the other desk deleted is not brought back.
    desk2->qryBuscaPorID->open();
    write(*desk2->qryDados, st::kDeleteRecord, record(1, QString()));
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             write(*desk1->qryDados, st::kUpdateRecord, record(1, QStringLiteral("ANA VOLTOU"))));
    QCOMPARE(reg.count(), 0);

    // Codes stay unique across desks.
    write(*desk1->qryDados, st::kInsertRecord, record(5, QStringLiteral("CAIO")));
    try {
        write(*desk2->qryDados, st::kInsertRecord, record(5, QStringLiteral("CAIO DA MESA DOIS")));
        QFAIL("two desks stored one code twice");
    } catch (const DatabaseError &e) {
        QVERIFY(e.isDuplicateKey());
    }
    desk2.reset();
}

// Desk 1 read a record (its form and its search list); desk 2 saved it; desk
// 1 then marks or unmarks, and writes from what it read: refused, nothing
// written. A version held here must never be refreshed past desk 2's save.
void tst_Store::anotherDeskSavedInBetween_data()
{
    // between is what desk 1 does after desk 2's save: nothing, mark, or unmark all.
    QTest::addColumn<QString>("between"); // what desk 1 does after desk 2's save
    QTest::addColumn<QString>("write");
    QTest::newRow("Alterar") << "" << QString::fromUtf8(st::kUpdateRecord);
    QTest::newRow("Alterar after marking") << "mark" << QString::fromUtf8(st::kUpdateRecord);
    QTest::newRow("Alterar after unmarking all") << "unmark" << QString::fromUtf8(st::kUpdateRecord);
    QTest::newRow("Excluir") << "" << QString::fromUtf8(st::kDeleteRecord);
    QTest::newRow("Excluir after marking") << "mark" << QString::fromUtf8(st::kDeleteRecord);
    QTest::newRow("Ctrl+Delete in the list") << "" << QString::fromUtf8(st::kDeleteListedRecord);
}

// Desk 1 holds the record through both the lookup and the streamed list. Its own mark or
// unmark-all in between must not refresh that version. The record starts marked only in the
// "unmark" row, so unmarking really changes it there.
void tst_Store::anotherDeskSavedInBetween()
{
    QFETCH(QString, between);
    QFETCH(QString, write);
    if (!onPostgres())
        QSKIP("a SQLite register has one desk");
    Register reg;
    TDM *desk1 = reg.dm.get();
    write_(*desk1, st::kInsertRecord, record(1, QStringLiteral("ANA"), between == QLatin1String("unmark")));
    auto desk2 = std::make_unique<TDM>(reg.root.root());
    for (TDM *desk : {desk1, desk2.get()}) {
        desk->qryBuscaPorID->setInteger(QStringLiteral("ID"), 1);
        desk->qryBuscaPorID->open();
    }
    Query list(&desk1->FDConn, QStringLiteral("qryFiltro"));
    list.setSql(QString::fromUtf8(st::kListStatementWithoutPhoto));
    list.setString(QStringLiteral("NOME"), QStringLiteral("ANA"));
    int listed = 0;
    list.openStreaming([&listed](const StreamRow &) { ++listed; });
    QCOMPARE(listed, 1);

    // Desk 2's save makes every version desk 1 holds stale.
    write_(*desk2, st::kUpdateRecord, record(1, QStringLiteral("ANA CORRIGIDA")));
    if (between == QLatin1String("mark"))
        markForPrinting(desk1->FDConn, {1});
    else if (between == QLatin1String("unmark"))
        write_(*desk1, st::kUnmarkAll, {});
    const auto before = reg.dump();

    try {
        Query *dados = desk1->qryDados;
        dados->setSql(write);
        fillParams(*dados, record(1, QStringLiteral("ANA DA MESA UM")));
        dados->execute();
        QFAIL("desk 1 wrote over desk 2's save");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), QStringLiteral("O registro foi alterado em outra estação; consulte-o novamente."));
        QCOMPARE(e.kind(), DatabaseError::Kind::Conflict);
    }
    // The refusal writes nothing, and desk 2's name stays.
    QCOMPARE(reg.dump(), before);
    QCOMPARE(scalar(reg.root.sql(), QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID=1")).toString(),
             QStringLiteral("ANA CORRIGIDA"));

    // Read again, desk 1 writes.
    desk1->qryBuscaPorID->open();
    list.openStreaming([](const StreamRow &) {});
    Query *dados = desk1->qryDados;
    dados->setSql(write);
    fillParams(*dados, record(1, QStringLiteral("ANA DA MESA UM")));
    dados->execute();
    QVERIFY(reg.dump() != before);
    desk2.reset();
}

// A marking that fails half-way (a row locked by another desk for longer than
// the wait) undoes itself and says so as a busy register, not a lost
// connection; the versions this desk held still guard its next Alterar.
void tst_Store::failedMarkingKeepsTheCheck()
{
    if (!onPostgres())
        QSKIP("a SQLite register has one desk");
    Register reg;
    TDM *desk1 = reg.dm.get();
    write_(*desk1, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    write_(*desk1, st::kInsertRecord, record(2, QStringLiteral("BIA")));
    desk1->qryBuscaPorID->setInteger(QStringLiteral("ID"), 1);
    desk1->qryBuscaPorID->open();
    // The backend's process id identifies the session, so a reconnection would show as a different
    // id.
    const QVariant session = reg.onDm(QStringLiteral("SELECT pg_backend_pid()"));
    // Set on the module's own connection, so the marking gives up on the locked row after 300 ms.
    reg.onDm(QStringLiteral("SET lock_timeout = '300ms'"));

    QSqlDatabase other = reg.root.sql();
    QSqlQuery lock(other);
    QVERIFY(lock.exec(QStringLiteral("BEGIN")));
    // An open transaction on another connection holds a row lock on record 2.
    QVERIFY(lock.exec(QStringLiteral("UPDATE CRACHAS SET NOME=NOME WHERE ID=2")));
    // Qt's driver cannot free its prepared statement inside the aborted transaction, and says so.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to free statement")));
    try {
        markForPrinting(desk1->FDConn, {1, 2});
        QFAIL("marked through another desk's lock");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.kind() == DatabaseError::Kind::Busy, qPrintable(e.message()));
    }
    QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(reg.onDm(QStringLiteral("SELECT pg_backend_pid()")), session); // the same session, not reopened
    // No record is left marked, so the marking of record 1 was undone along with the rest.
    QCOMPARE(scalar(reg.root.sql(), QStringLiteral("SELECT count(*) FROM CRACHAS WHERE IMPRIME=1")).toInt(), 0);

    // Another desk saves record 1: desk 1's Alterar is still checked.
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("UPDATE CRACHAS SET NOME='ANA CORRIGIDA' WHERE ID=1")));
    QVERIFY_THROWS_EXCEPTION(DatabaseError,
                             write_(*desk1, st::kUpdateRecord, record(1, QStringLiteral("ANA DA MESA UM"))));
    QCOMPARE(scalar(reg.root.sql(), QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID=1")).toString(),
             QStringLiteral("ANA CORRIGIDA"));
}

// On any encoding but UTF-8 the search's "_" would match a byte, not a letter:
// such a database is refused at connect, and nothing is read from it.
void tst_Store::serverEncodingMustBeUtf8()
{
    if (!onPostgres())
        QSKIP("a SQLite register is always UTF-8");
    PostgresServer &server = PostgresServer::shared();
    // The process id keeps the name apart from other runs that share the server.
    const QString name = QStringLiteral("ascii_%1").arg(QCoreApplication::applicationPid());
    {
        // The admin connection is used inside this block so its handles are gone before
        // removeDatabase. Otherwise Qt warns that the connection is still in use, which init makes
        // a failure.
        QSqlDatabase admin = server.open(QStringLiteral("tst-admin"), QString());
        QSqlQuery q(admin);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        QVERIFY2(q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' "
                                       "LC_CTYPE 'C'").arg(name)),
                 qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tst-admin"));
    // Drops the database again on every way out of the test.
    const auto drop = qScopeGuard([&] {
        {
            QSqlDatabase admin = server.open(QStringLiteral("tst-admin"), QString());
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-admin"));
    });
    TempDataRoot root(TempDataRoot::FoldersOnly);
    DatabaseSettings settings = server.settings(QStringLiteral("public"));
    settings.name = name;
    settings.write(root.root());
    // The refusal must name both the database's encoding and the one required.
    try {
        TDM dm(root.root());
        QFAIL("the data module opened a register that is not UTF-8");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("SQL_ASCII")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("UTF8")), qPrintable(e.message()));
    }
    QVERIFY(!hasLeftoverConnection());
}

// The server goes away while the program runs: each statement fails with the
// driver's words and writes nothing; once it is back, the next statement
// reconnects without the program being restarted.
void tst_Store::serverStoppedDuringWork()
{
    if (!onPostgres())
        QSKIP("a SQLite register has no server");
    Register reg;
    write(*reg.dm->qryDados, st::kInsertRecord, record(1, QStringLiteral("ANA")));
    PostgresServer &server = PostgresServer::shared();
    if (!server.canRestart())
        QSKIP("the server runs outside this test program (Linux's, for a Windows build under Wine)");
    // Restarts the server if the test leaves early, so later tests still find it.
    const auto restart = qScopeGuard([&server] { server.start(); });
    QVERIFY(server.stop());

    Query *lookup = reg.dm->qryBuscaPorID;
    lookup->setInteger(QStringLiteral("ID"), 1);
    // Two attempts: the second failure must still be a connection error, not a fault left over
    // from the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            lookup->open();
            QFAIL("a statement ran without a server");
        } catch (const DatabaseError &e) {
            QVERIFY2(e.kind() == DatabaseError::Kind::Connection, qPrintable(e.message()));
        }
        QVERIFY(!lookup->isActive());
    }
    try {
        write(*reg.dm->qryDados, st::kInsertRecord, record(2, QStringLiteral("BIA")));
        QFAIL("a record was written without a server");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.kind() == DatabaseError::Kind::Connection, qPrintable(e.message()));
    }

    // The same lookup works again. Record 2 was never written, so the register holds codes 1 and
    // 3.
    QVERIFY2(server.start(), qPrintable(server.whyNot()));
    lookup->open();
    QCOMPARE(lookup->rowCount(), 1);
    write(*reg.dm->qryDados, st::kInsertRecord, record(3, QStringLiteral("CAIO")));
    QCOMPARE(reg.dump().size(), 2);

}

// A write sent to the server whose reply never came may have been committed:
// the operator is told to look, not that nothing was written. The session is
// cut by the server in the middle of the statement.
void tst_Store::writeWhoseReplyWasLost()
{
    if (!onPostgres())
        QSKIP("a SQLite register has no server");
    Register reg;
    // A trigger that ends its own backend, then sleeps, so the insert never gets a reply.
    rowsOf(reg.root.sql(), QStringLiteral("CREATE FUNCTION corta() RETURNS trigger AS $$ BEGIN "
                                          "PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); "
                                          "RETURN NEW; END $$ LANGUAGE plpgsql"));
    rowsOf(reg.root.sql(), QStringLiteral("CREATE TRIGGER corta BEFORE INSERT ON crachas FOR EACH ROW "
                                          "EXECUTE FUNCTION corta()"));
    // The driver's warning about the aborted statement is expected; any other warning would fail
    // the test.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unable to free statement")));
    try {
        write(*reg.dm->qryDados, st::kInsertRecord, record(4, QStringLiteral("DIVA")));
        QFAIL("the session was not cut");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.kind() == DatabaseError::Kind::Connection, qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("pode não ter sido gravado; consulte o registro")),
                 qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("nada foi gravado")), qPrintable(e.message()));
    }
    // The next command connects again.
    rowsOf(reg.root.sql(), QStringLiteral("DROP TRIGGER corta ON crachas"));
    // The same code inserted again succeeds, and the count of 1 shows the cut insert was not
    // stored.
    write(*reg.dm->qryDados, st::kInsertRecord, record(4, QStringLiteral("DIVA")));
    QCOMPARE(reg.count(), 1);
}

// A network that drops while a statement waits is noticed within seconds,
// not after the system's minutes; what the site set itself is kept.
void tst_Store::serverSessionTimeouts()
{
    if (!onPostgres())
        QSKIP("a SQLite register has no server");
    Register reg;
    // Options the module adds by default to the driver's connect options.
    const QString options = reg.dm->FDConn.database().connectOptions();
    for (const char *expected : {"connect_timeout=10", "keepalives=1", "keepalives_idle=30", "keepalives_interval=10",
                                 "keepalives_count=3", "tcp_user_timeout=30000"})
        QVERIFY2(options.contains(QLatin1String(expected)), qPrintable(options));

    TempDataRoot root(TempDataRoot::FoldersOnly);
    DatabaseSettings settings = PostgresServer::shared().settings(QStringLiteral("public"));
    // The site's own values, added after the existing options: each key must appear once, with the
    // site's value.
    settings.options += QStringLiteral(";tcp_user_timeout=5000;connect_timeout=3");
    settings.write(root.root());
    TDM dm(root.root());
    const QString own = dm.FDConn.database().connectOptions();
    QCOMPARE(own.count(QStringLiteral("tcp_user_timeout=")), 1);
    QCOMPARE(own.count(QStringLiteral("connect_timeout=")), 1);
    QVERIFY2(own.contains(QStringLiteral("tcp_user_timeout=5000")), qPrintable(own));
}

void tst_Store::serverUnreachable()
{
    if (!onPostgres())
        QSKIP("a SQLite register has no server");
    TempDataRoot root(TempDataRoot::FoldersOnly);
    QTemporaryDir nowhere;
    DatabaseSettings settings = PostgresServer::shared().settings(QStringLiteral("registro"));
    // A host that is the path of an empty temporary folder, where no server listens.
    settings.host = nowhere.path();
    settings.write(root.root());
    try {
        TDM dm(root.root());
        QFAIL("the data module opened without a server");
    } catch (const DatabaseError &e) {
        // The message must begin with the program's own words and name the host, and the failure
        // must leave neither DM nor a connection behind.
        QVERIFY2(e.message().startsWith(QStringLiteral("Não foi possível conectar ao banco de dados PostgreSQL")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(nowhere.path()), qPrintable(e.message()));
    }
    QCOMPARE(DM, nullptr);
    QVERIFY(!hasLeftoverConnection());
}

// busyPointerRestored checks that the application this creates is a QGuiApplication.
QTEST_MAIN(tst_Store)
#include "tst_store.moc"
