// The import's reading and checking of a spreadsheet, without a register.
#include "importing/Checks.h"
#include "importing/Columns.h"
#include "importing/Csv.h"
#include "importing/Plan.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace quorvel;
using namespace quorvel::importing;

// Unit tests of reading and checking a spreadsheet without touching a database. The tests cover
// decoding bytes as UTF-8 or Windows-1252, splitting CSV records and counting their lines, reading
// a file piece by piece, picking the separator, mapping headers to columns, and parsing CPF, dates
// and print marks. Then makePlan() turns a parseCsv() table, the import options and a Stored set
// of codes taken as already in the register into a Plan. Each row of that plan has an action,
// reasons, warnings, a holder and a photo path, and the tests check these. Registering Action as a
// metatype lets it be a QTest data column.
Q_DECLARE_METATYPE(quorvel::importing::Action)

namespace {

const QString kFixtures = QStringLiteral(QUORVEL_IMPORT_FIXTURES);

// Stops the run with qFatal when a fixture cannot be read, rather than letting one test fail on
// empty bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

// Looks rows up by the sheet line their record starts on, not by index. It returns nullptr when no
// record starts there, such as the second line of a quoted field.
const PlanRow *rowAt(const Plan &plan, int line)
{
    for (const PlanRow &row : plan.rows) {
        if (row.line == line)
            return &row;
    }
    return nullptr;
}

} // namespace

class TestImportPlan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodesBothEncodings_data();
    void decodesBothEncodings();
    void mostlyUtf8_data();
    void mostlyUtf8();
    void splitsQuotedFieldsAndCountsLines();
    void quotes_data();
    void quotes();
    void openQuoteNamesItsLine();
    void readPieceByPiece_data();
    void readPieceByPiece();
    void separator_data();
    void separator();
    void headers_data();
    void headers();
    void cpf_data();
    void cpf();
    void dates_data();
    void dates();
    void printMarks_data();
    void printMarks();

    void fixtureRows_data();
    void fixtureRows();
    void sameSheetInEveryEncodingAndSeparator();
    void existingCodesSkippedOrUpdated();
    void rowChecks_data();
    void rowChecks();
    void photoFolderTakesRegularFilesOnly();
    void fileProblems_data();
    void fileProblems();
    void cancelStopsThePlan();
};

void TestImportPlan::decodesBothEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    // The same text, given as three byte forms, must decode to this one string and report which
    // encoding it found.
    const QString text = QStringLiteral("Código;João;Ação;€ “x”");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << QStringLiteral("UTF-8");
    QTest::newRow("UTF-8") << text.toUtf8() << QStringLiteral("UTF-8");
    QTest::newRow("Windows-1252") << QByteArray("C\xF3" "digo;Jo\xE3o;A\xE7\xE3o;\x80 \x93x\x94")
                                  << QStringLiteral("Windows-1252");
}

void TestImportPlan::decodesBothEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QString found;
    // decodeText() returns the text and reports the chosen encoding through the pointer.
    QCOMPARE(decodeText(bytes, &found), QStringLiteral("Código;João;Ação;€ “x”"));
    QCOMPARE(found, encoding);
}

// A BOM, or a file mostly of UTF-8, is UTF-8: only the rows with a bad byte are refused.
void TestImportPlan::mostlyUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray header = "Código;Nome;Admissão;Nascimento;Validade\n";
    // Rows 1 and 3 are valid UTF-8; row 2 holds a byte that is not. With or without a BOM, the
    // file is read as UTF-8.
    const QByteArray rows = "1;João Ação;01/01/2020;01/01/2000;01/01/2030\n"
                            "2;Jo\xE3o;01/01/2020;01/01/2000;01/01/2030\n"
                            "3;Conceição;01/01/2020;01/01/2000;01/01/2030\n";
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF") + header + rows;
    QTest::newRow("no BOM") << header + rows;
}

void TestImportPlan::mostlyUtf8()
{
    QFETCH(QByteArray, bytes);
    Stored stored;
    // All three codes count as stored, so the good rows become Skip and no photo folder is needed.
    stored.codes = {1, 2, 3}; // no photos needed
    const Plan plan = makePlan(parseCsv(bytes), {}, stored);
    QCOMPARE(plan.encoding, QStringLiteral("UTF-8"));
    QCOMPARE(plan.rows.size(), 3);
    QCOMPARE(plan.rows.at(0).action, Action::Skip);
    QCOMPARE(plan.holder(plan.rows.at(0)).nome, QStringLiteral("JOÃO AÇÃO"));
    // Only the row with the bad byte is refused, and its reason says why; its neighbours still
    // decode their accented letters.
    QCOMPARE(plan.rows.at(1).action, Action::Refuse);
    QVERIFY2(plan.reasons(plan.rows.at(1)).join(u'|').contains(QStringLiteral("bytes que não são UTF-8")),
             qPrintable(plan.reasons(plan.rows.at(1)).join(u'|')));
    QCOMPARE(plan.holder(plan.rows.at(2)).nome, QStringLiteral("CONCEIÇÃO"));
}

void TestImportPlan::splitsQuotedFieldsAndCountsLines()
{
    const QString text = QStringLiteral("a;b;c\r\n"
                                        "1;\"dois; com \"\"aspas\"\"\";3\r\n"
                                        "\r\n"
                                        "4;\"cinco\r\nem duas linhas\";\n"
                                        "7;8;9");
    const QList<CsvRecord> records = splitRecords(text, u';');
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.at(0).cells, QStringList({"a", "b", "c"}));
    QCOMPARE(records.at(1).line, 2);
    QCOMPARE(records.at(1).cells, QStringList({"1", "dois; com \"aspas\"", "3"}));
    QCOMPARE(records.at(2).line, 4); // the blank line 3 is no record
    QCOMPARE(records.at(2).cells, QStringList({"4", "cinco\r\nem duas linhas", ""}));
    QCOMPARE(records.at(3).line, 6);
    QCOMPARE(records.at(3).cells, QStringList({"7", "8", "9"}));
}

// A quote opens a quoted field only as the field's first character.
void TestImportPlan::quotes_data()
{
    QTest::addColumn<QString>("text");
    // An empty list with a message means splitRecords() must throw a Failure whose text contains
    // that message.
    QTest::addColumn<QStringList>("names"); // the second cell of each record; empty: refused
    QTest::addColumn<QString>("message");
    QTest::newRow("quote inside a field")
        << QStringLiteral("a;b\n1;Ana \"Aninha\" Souza\n2;Bia\n3;Caio\n4;Davi\n")
        << QStringList({"b", "Ana \"Aninha\" Souza", "Bia", "Caio", "Davi"}) << QString();
    QTest::newRow("quoted field") << QStringLiteral("a;b\n1;\"Ana; \"\"A\"\"\"\n")
                                  << QStringList({"b", "Ana; \"A\""}) << QString();
    QTest::newRow("open quote after a quote inside a field")
        << QStringLiteral("a;b\n1;x\"y\n2;z\n3;\"sem fim\n4;5\n") << QStringList() << QStringLiteral("linha 4");
}

void TestImportPlan::quotes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, message);
    try {
        const QList<CsvRecord> records = splitRecords(text, u';');
        QStringList second;
        for (const CsvRecord &r : records)
            second.append(r.cells.value(1));
        QCOMPARE(second, names);
        QVERIFY(message.isEmpty());
    } catch (const Failure &failure) {
        QVERIFY2(!message.isEmpty() && failure.message().contains(message), qPrintable(failure.message()));
    }
}

void TestImportPlan::openQuoteNamesItsLine()
{
    try {
        splitRecords(QStringLiteral("a;b\n1;2\n3;\"sem fim\n4;5\n"), u';');
        QFAIL("an open quote was accepted");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("linha 3")), qPrintable(failure.message()));
    }
}

// The file is read a megabyte at a time: whatever falls on the edge between
// two pieces (a UTF-8 sequence, CR LF, a doubled quote, a quoted line break)
// reads as the whole file read at once does.
void TestImportPlan::readPieceByPiece_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("edge");
    QTest::addColumn<QString>("encoding");
    const QByteArray utf8Head = "Código;Nome\r\n";
    // Each case is placed so that 1 to 4 of its first bytes fall before the piece boundary, moving
    // the cut across it.
    for (int before = 0; before <= 3; ++before) {
        const QByteArray at = " at -" + QByteArray::number(before);
        QTest::newRow("UTF-8 letters" + at) << utf8Head << QByteArray("1;JOÃO 𝄞 ÇÉ\r\n") << QStringLiteral("UTF-8");
        QTest::newRow("CR LF" + at) << utf8Head << QByteArray("2;ANA\r\n3;BIA\r\n") << QStringLiteral("UTF-8");
        QTest::newRow("doubled quote" + at)
            << utf8Head << QByteArray("4;\"ANA \"\"NINA\"\" SOUZA\"\r\n") << QStringLiteral("UTF-8");
        QTest::newRow("quoted line break" + at)
            << utf8Head << QByteArray("5;\"ANA\r\nSOUZA\"\r\n6;B\r\n") << QStringLiteral("UTF-8");
        QTest::newRow("BOM, a bad byte" + at)
            << QByteArray("\xEF\xBB\xBF") + utf8Head << QByteArray("7;JO\xC3O\r\n") << QStringLiteral("UTF-8");
        QTest::newRow("Windows-1252" + at) << QByteArray("C\xF3" "digo;Nome\n") << QByteArray("8;JO\xC3O \x80\n")
                                           << QStringLiteral("Windows-1252");
    }
}

void TestImportPlan::readPieceByPiece()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, edge);
    QFETCH(QString, encoding);
    // The data tag ends in " at -N"; its last character gives N, how many bytes before the last
    // byte of the first piece the case starts.
    const qsizetype before = QByteArray(QTest::currentDataTag()).right(1).toInt();
    // Rows of filler up to the edge, the case across it, and rows after.
    const qsizetype edgeAt = 1024 * 1024 - 1 - before;
    QByteArray bytes = head;
    const QByteArray lineBreak = encoding == u"UTF-8" ? "\r\n" : "\n";
    // Filler rows stop once fewer than 40 bytes remain, leaving room for one padding row.
    for (int i = 100; bytes.size() + 40 < edgeAt; ++i)
        bytes += QByteArray::number(i) + ";NOME DE ENCHIMENTO " + QByteArray::number(i) + lineBreak;
    // A single-cell row of X fills exactly up to edgeAt, ending with its line break.
    bytes += QByteArray(edgeAt - bytes.size() - lineBreak.size(), 'X') + lineBreak; // a one-cell row
    bytes += edge;
    // 20000 more rows keep the reader going well past the boundary, so the records after the cut
    // are compared too.
    for (int i = 900000; i < 900000 + 20000; ++i)
        bytes += QByteArray::number(i) + ";DEPOIS" + lineBreak;

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("beira.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    // Parsing the whole file at once gives the records that the piece-by-piece reader must match
    // one by one, with line and cells.
    const CsvTable whole = parseCsv(bytes);
    CsvReader reader(file.fileName());
    QCOMPARE(reader.encoding(), encoding);
    QCOMPARE(whole.encoding, encoding);
    QCOMPARE(reader.separator(), QChar(u';'));
    qsizetype n = 0;
    CsvRecord record;
    while (reader.next(record)) {
        QVERIFY2(n < whole.records.size(), "more records than in the whole file");
        QCOMPARE(record.line, whole.records.at(n).line);
        QCOMPARE(record.cells, whole.records.at(n).cells);
        ++n;
    }
    QCOMPARE(n, whole.records.size());
    // After a full read the file counts as unchanged; appending four bytes must make it count as
    // changed.
    QVERIFY(reader.file().unchanged());
    QVERIFY(file.open(QIODevice::Append) && file.write("1;A\n") == 4);
    file.close();
    QVERIFY(!reader.file().unchanged());
}

void TestImportPlan::separator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("separator");
    // The separator comes from the header line: semicolons there win over a comma in data, and
    // commas there win over many semicolons in data.
    QTest::newRow("semicolons") << QStringLiteral("Código;Nome;Validade\n1,5;x;y") << QChar(u';');
    QTest::newRow("commas") << QStringLiteral("Código,Nome,Validade\n1;2;3;4;5") << QChar(u',');
    // A comma inside a quoted header cell does not count, and a header with one column falls back
    // to ';'.
    QTest::newRow("comma inside quotes") << QStringLiteral("\"Nome, completo\";Código\n") << QChar(u';');
    QTest::newRow("one column") << QStringLiteral("Nome\nx") << QChar(u';');
    // Blank and whitespace-only lines before the header are skipped when looking for it.
    QTest::newRow("blank lines first") << QStringLiteral("\r\n  \nCódigo,Nome,Validade\n1;2;3") << QChar(u',');
}

void TestImportPlan::separator()
{
    QFETCH(QString, text);
    QFETCH(QChar, separator);
    QCOMPARE(detectSeparator(text), separator);
}

void TestImportPlan::headers_data()
{
    QTest::addColumn<QString>("header");
    // -1 stands for a header that maps to no column.
    QTest::addColumn<int>("column"); // -1: none
    const auto row = [](const char *header, int column) {
        QTest::newRow(header) << QString::fromUtf8(header) << column;
    };
    row("ID", int(Column::Codigo));
    // The cases show case, surrounding blanks, accents, underscores against spaces, dots and
    // synonyms like Matrícula or Departamento all being accepted.
    row(" código ", int(Column::Codigo));
    row("MATRÍCULA", int(Column::Codigo));
    row("NOME", int(Column::Nome));
    row("PRIMEIRO_NOME", int(Column::PrimeiroNome));
    row("Primeiro Nome", int(Column::PrimeiroNome));
    row("CARGO_FUNCAO", int(Column::Cargo));
    row("Função", int(Column::Cargo));
    row("Departamento", int(Column::Setor));
    row("DATA_ADMISSAO", int(Column::Admissao));
    row("Admissão", int(Column::Admissao));
    row("Data de Nascimento", int(Column::Nascimento));
    row("data_nasc", int(Column::Nascimento));
    row("C.P.F.", int(Column::Cpf));
    row("R.G.", int(Column::Rg));
    row("Nome do Pai", int(Column::Pai));
    row("MÃE", int(Column::Mae));
    row("Validade", int(Column::Validade));
    row("Imprime?", int(Column::Imprime));
    // Headers with no column, such as Observação or FOTO, are ignored; the fixture plan lists them
    // in ignoredHeaders.
    row("Observação", -1);
    row("FOTO", -1);
}

void TestImportPlan::headers()
{
    QFETCH(QString, header);
    QFETCH(int, column);
    const std::optional<Column> found = columnForHeader(header);
    QCOMPARE(found ? int(*found) : -1, column);
}

void TestImportPlan::cpf_data()
{
    QTest::addColumn<QString>("cpf");
    QTest::addColumn<bool>("valid");
    // Punctuation is ignored: the punctuated and digits-only forms are checked on the same eleven
    // digits.
    QTest::newRow("punctuated") << QStringLiteral("529.982.247-25") << true;
    QTest::newRow("digits only") << QStringLiteral("11144477735") << true;
    QTest::newRow("second digit 0 by rest 10") << QStringLiteral("123.456.789-09") << true;
    QTest::newRow("first check digit wrong") << QStringLiteral("529.982.247-35") << false;
    QTest::newRow("second check digit wrong") << QStringLiteral("529.982.247-26") << false;
    // A CPF made of one repeated digit is refused.
    QTest::newRow("one digit repeated") << QStringLiteral("111.111.111-11") << false;
    // A trailing non-digit leaves eleven digits, which are accepted; "too short" has only ten and
    // is refused.
    QTest::newRow("ten digits") << QStringLiteral("52998224725x") << true;
    QTest::newRow("too short") << QStringLiteral("5299822472") << false;
}

void TestImportPlan::cpf()
{
    QFETCH(QString, cpf);
    QFETCH(bool, valid);
    QCOMPARE(cpfValid(cpf), valid);
}

void TestImportPlan::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    // Only day/month/four-digit year is taken, with one or two digits for day and month, and the
    // date must exist in the calendar. ISO form, two-digit years, inner blanks and empty text give
    // an invalid QDate.
    QTest::newRow("dd/mm/aaaa") << QStringLiteral("07/03/1985") << QDate(1985, 3, 7);
    QTest::newRow("d/m/aaaa") << QStringLiteral("7/3/1985") << QDate(1985, 3, 7);
    QTest::newRow("leap day") << QStringLiteral("29/02/2020") << QDate(2020, 2, 29);
    QTest::newRow("no leap day") << QStringLiteral("29/02/2021") << QDate();
    QTest::newRow("31 April") << QStringLiteral("31/04/2020") << QDate();
    QTest::newRow("ISO") << QStringLiteral("1985-03-07") << QDate();
    QTest::newRow("two-digit year") << QStringLiteral("07/03/85") << QDate();
    QTest::newRow("blank inside") << QStringLiteral("07/03/ 1985") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void TestImportPlan::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(sheetDate(text), date);
}

void TestImportPlan::printMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mark"); // -1: refused
    // Any of these counts as yes, and the "no" list below, including empty text, counts as no;
    // anything else gives no value and is refused.
    for (const char *yes : {"Sim", "S", "x", "1", "VERDADEIRO", "true"})
        QTest::newRow(yes) << QString::fromUtf8(yes) << 1;
    for (const char *no : {"Não", "nao", "N", "0", "Falso", ""})
        QTest::newRow(no[0] ? no : "empty") << QString::fromUtf8(no) << 0;
    QTest::newRow("talvez") << QStringLiteral("talvez") << -1;
}

void TestImportPlan::printMarks()
{
    QFETCH(QString, text);
    QFETCH(int, mark);
    const std::optional<bool> found = printMark(text);
    QCOMPARE(found ? int(*found) : -1, mark);
}

void TestImportPlan::fixtureRows_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("reason");  // a part of the refusal, or of the warning
    QTest::newRow("good, photo by code") << 2 << Action::Insert << QString();
    QTest::newRow("quoted, two lines, PNG") << 3 << Action::Insert << QString();
    QTest::newRow("photo by CPF") << 5 << Action::Insert << QString();
    QTest::newRow("impossible date") << 6 << Action::Refuse << QStringLiteral("Data de Nascimento inválida: \"31/02/1990\"");
    // Without a code there is no photo by the code either: both are said.
    QTest::newRow("code not a number") << 7 << Action::Refuse << QStringLiteral("Código \"abc\" não é um número");
    QTest::newRow("photo not a picture") << 8 << Action::Refuse << QStringLiteral("não contém uma imagem");
    QTest::newRow("no name") << 9 << Action::Refuse << QStringLiteral("Nome vazio");
    QTest::newRow("code twice") << 10 << Action::Refuse << QStringLiteral("Código 101 repetido: já está na linha 2");
    QTest::newRow("no photo") << 11 << Action::Refuse << QStringLiteral("Foto não encontrada");
    QTest::newRow("CPF check digits: a warning") << 12 << Action::Insert
                                                 << QStringLiteral("CPF 123.456.789-00 com dígitos verificadores errados");
    QTest::newRow("print mark unknown") << 13 << Action::Refuse << QStringLiteral("Imprime \"talvez\"");
    QTest::newRow("no validity") << 15 << Action::Refuse << QStringLiteral("Validade vazia");
}

void TestImportPlan::fixtureRows()
{
    QFETCH(int, line);
    QFETCH(Action, action);
    QFETCH(QString, reason);
    ImportOptions options;
    options.photoDir = kFixtures + QStringLiteral("/fotos");
    // An empty Stored means no code exists yet, so every accepted row is Insert.
    const Plan plan = makePlan(parseCsv(fileBytes(kFixtures + QStringLiteral("/portadores-utf8.csv"))), options, {});
    // Twelve records are read from the fixture's lines, and the quoted two-line row counts as one.
    QCOMPARE(plan.rows.size(), 12);
    QCOMPARE(plan.ignoredHeaders, QStringList({QStringLiteral("Observação")}));
    const PlanRow *row = rowAt(plan, line);
    QVERIFY(row);
    QCOMPARE(row->action, action);
    const QString said = (plan.reasons(*row) + plan.warnings(*row)).join(u'|');
    if (reason.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.contains(reason), qPrintable(said));
    if (action == Action::Refuse) // only what is wrong, nothing more
        QCOMPARE(plan.reasons(*row).size(), line == 7 ? 2 : 1);
}

void TestImportPlan::sameSheetInEveryEncodingAndSeparator()
{
    ImportOptions options;
    options.photoDir = kFixtures + QStringLiteral("/fotos");
    const QByteArray utf8 = fileBytes(kFixtures + QStringLiteral("/portadores-utf8.csv"));
    // mid(3) drops the three-byte BOM, and the third file is the same holders saved as
    // Windows-1252 with commas.
    const QList<QByteArray> files = {utf8, utf8.mid(3) /* no BOM */,
                                     fileBytes(kFixtures + QStringLiteral("/portadores-cp1252.csv"))};
    QList<Plan> plans;
    for (const QByteArray &bytes : files)
        plans.append(makePlan(parseCsv(bytes), options, {}));
    QCOMPARE(plans.at(2).encoding, QStringLiteral("Windows-1252"));
    QCOMPARE(plans.at(2).separator, QChar(u','));
    QCOMPARE(plans.at(0).separator, QChar(u';'));

    const Holder joao = plans.at(0).holder(*rowAt(plans.at(0), 2));
    QCOMPARE(joao.code, 101);
    QCOMPARE(joao.nome, QStringLiteral("JOÃO DA SILVA"));
    QCOMPARE(joao.primeiroNome, QStringLiteral("JOÃO")); // proposed from the name
    QCOMPARE(joao.cargo, QStringLiteral("TÉCNICO"));
    QCOMPARE(joao.setor, QStringLiteral("MANUTENÇÃO"));
    QCOMPARE(joao.mae, QStringLiteral("MARIA DA SILVA"));
    QCOMPARE(joao.admissao, QDate(2020, 2, 1));
    QCOMPARE(joao.nascimento, QDate(1980, 3, 15));
    QCOMPARE(joao.validade, QDate(2027, 12, 31));
    QVERIFY(joao.imprime);
    const Holder ana = plans.at(0).holder(*rowAt(plans.at(0), 3));
    QCOMPARE(ana.nome, QStringLiteral("ANA \"ANINHA\" SOUZA"));
    QCOMPARE(ana.primeiroNome, QStringLiteral("ANINHA")); // as given
    QCOMPARE(ana.setor, QStringLiteral("RECURSOS HUMANOS")); // a one-line text
    QVERIFY(!ana.imprime);
    QVERIFY(plans.at(0).photoPath(*rowAt(plans.at(0), 5)).endsWith(QStringLiteral("/11144477735.jpg")));
    QVERIFY(plans.at(0).photoPath(*rowAt(plans.at(0), 3)).endsWith(QStringLiteral("/102.PNG")));

    // Every other encoding and separator must give the same lines, actions, reasons, names,
    // sectors and photo paths as the first plan.
    for (int i = 1; i < plans.size(); ++i) {
        QCOMPARE(plans.at(i).rows.size(), plans.at(0).rows.size());
        for (int r = 0; r < plans.at(0).rows.size(); ++r) {
            const PlanRow &a = plans.at(0).rows.at(r);
            const PlanRow &b = plans.at(i).rows.at(r);
            QCOMPARE(b.line, a.line);
            QCOMPARE(b.action, a.action);
            QCOMPARE(plans.at(i).reasons(b), plans.at(0).reasons(a));
            const Holder ha = plans.at(0).holder(a);
            const Holder hb = plans.at(i).holder(b);
            QCOMPARE(hb.nome, ha.nome);
            QCOMPARE(hb.setor, ha.setor);
            QCOMPARE(plans.at(i).photoPath(b), plans.at(0).photoPath(a));
        }
    }
}

void TestImportPlan::existingCodesSkippedOrUpdated()
{
    const CsvTable table = parseCsv(fileBytes(kFixtures + QStringLiteral("/portadores-utf8.csv")));
    ImportOptions options;
    options.photoDir = kFixtures + QStringLiteral("/fotos");
    // 107 has no photo in the folder: new, it is refused; stored, it keeps its photo.
    Stored stored;
    // 104 is refused in the sheet (bad birth date); 107 has no photo in the folder, which would
    // refuse it as new.
    stored.codes = {101, 107, 104};
    const Plan skip = makePlan(table, options, stored);
    QCOMPARE(rowAt(skip, 2)->action, Action::Skip);
    QCOMPARE(rowAt(skip, 11)->action, Action::Skip);
    // Being stored does not change a refusal: a refused row stays refused.
    QCOMPARE(rowAt(skip, 6)->action, Action::Refuse); // a refused row stays refused
    options.update = true;
    const Plan update = makePlan(table, options, stored);
    QCOMPARE(rowAt(update, 2)->action, Action::Update);
    QCOMPARE(rowAt(update, 11)->action, Action::Update);
    // Under update, 107 has no photo path, so the write keeps its stored photo.
    QVERIFY(update.photoPath(*rowAt(update, 11)).isEmpty());
    QCOMPARE(update.count(Action::Insert), 3);
    // writeCount() counts the rows the write will touch: 3 inserts + 2 updates = 5.
    QCOMPARE(update.writeCount(), 5);
}

// What a row's cells and the photo folder make of it.
void TestImportPlan::rowChecks_data()
{
    QTest::addColumn<QByteArray>("row");     // after "Código;Nome;Admissão;Nascimento;Validade;CPF"
    QTest::addColumn<QStringList>("photos"); // files in the folder, each a JPEG
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("said");       // a part of the reasons or warnings; empty: none
    QTest::addColumn<QString>("name");       // the name to store, for rows written
    // The three date cells followed by an empty-ended CPF cell; each row appends its CPF, or more
    // cells, after the last ';'.
    const QByteArray dates = ";01/01/2020;01/01/2000;01/01/2030;";
    QTest::newRow("plain") << "1;Ana Lima" + dates << QStringList{"1.jpg"} << Action::Insert << QString()
                           << QStringLiteral("ANA LIMA");
    QTest::newRow("empty cells beyond the header")
        << "1;Ana Lima" + dates + ";;" << QStringList{"1.jpg"} << Action::Insert << QString() << QStringLiteral("ANA LIMA");
    // Empty cells past the header are ignored, but one filled cell past the header's 6 columns
    // refuses the row.
    QTest::newRow("a cell beyond the header")
        << "1;Ana Lima" + dates + ";x" << QStringList{"1.jpg"} << Action::Refuse
        << QStringLiteral("células preenchidas além das 6 colunas") << QString();
    // Tabs and line breaks inside a cell become single blanks before the name is upper-cased.
    QTest::newRow("tab and line breaks become blanks")
        << "1;\"Ana\tMaria\r\nde\nLima\"" + dates << QStringList{"1.jpg"} << Action::Insert << QString()
        << QStringLiteral("ANA MARIA DE LIMA");
    QTest::newRow("NUL") << QByteArray("1;Ana\0Lima", 11) + dates << QStringList{"1.jpg"} << Action::Refuse
                         << QStringLiteral("Nome tem um caractere de controle (código 0)") << QString();
    QTest::newRow("other control") << "1;Ana\x1bLima" + dates << QStringList{"1.jpg"} << Action::Refuse
                                   << QStringLiteral("(código 27)") << QString();
    // A partial CPF must not match a photo named by those digits, which could belong to someone
    // else.
    QTest::newRow("short CPF: another holder's photo is not taken")
        << "1;Ana Lima" + dates + "42" << QStringList{"42.jpg"} << Action::Refuse << QStringLiteral("Foto não encontrada")
        << QString();
    QTest::newRow("whole CPF") << "1;Ana Lima" + dates + "111.444.777-35" << QStringList{"11144477735.jpg"}
                               << Action::Insert << QString() << QStringLiteral("ANA LIMA");
    // When both the code's photo and the CPF's exist, the row is still accepted, with a warning
    // naming both files and the code's one being used.
    QTest::newRow("photos by code and by CPF")
        << "1;Ana Lima" + dates + "111.444.777-35" << QStringList{"11144477735.jpg", "1.jpg"} << Action::Insert
        << QStringLiteral("Mais de uma foto para esta linha (1.jpg, 11144477735.jpg); usada 1.jpg")
        << QStringLiteral("ANA LIMA");
    QTest::newRow("JPG and PNG of one code") << "1;Ana Lima" + dates << QStringList{"1.jpg", "1.png"}
                                             << Action::Insert << QStringLiteral("Mais de uma foto") << QStringLiteral("ANA LIMA");
}

void TestImportPlan::rowChecks()
{
    QFETCH(QByteArray, row);
    QFETCH(QStringList, photos);
    QFETCH(Action, action);
    QFETCH(QString, said);
    QFETCH(QString, name);
    QTemporaryDir folder;
    // Every photo file in the folder gets the same JPEG bytes, so only file names decide which row
    // finds one.
    const QByteArray jpeg = fileBytes(kFixtures + QStringLiteral("/fotos/101.jpg"));
    for (const QString &photo : photos) {
        QFile f(folder.filePath(photo));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size());
    }
    ImportOptions options;
    options.photoDir = folder.path();
    // The header is fixed, so every row's cells fall in Código, Nome, the three dates and CPF.
    const Plan plan = makePlan(parseCsv("Código;Nome;Admissão;Nascimento;Validade;CPF\n" + row + "\n"), options, {});
    QCOMPARE(plan.rows.size(), 1);
    const PlanRow &r = plan.rows.constFirst();
    const QString text = (plan.reasons(r) + plan.warnings(r)).join(u'|');
    QVERIFY2(said.isEmpty() ? text.isEmpty() : text.contains(said), qPrintable(text));
    QCOMPARE(r.action, action);
    if (action != Action::Refuse)
        QCOMPARE(plan.holder(r).nome, name);
}

// The tool runs as root: a link in the folder could lead anywhere, and a
// pipe would never answer. Only the folder's own regular files are photos.
void TestImportPlan::photoFolderTakesRegularFilesOnly()
{
#ifndef Q_OS_UNIX
    QSKIP("links and pipes as Unix makes them");
#else
    // 1.jpg links to a regular file outside the folder, 2.jpg links to a pipe outside, 3.jpg is a
    // pipe inside, and only 4.jpg is a plain file.
    QTemporaryDir outside;
    QTemporaryDir folder;
    const QByteArray jpeg = fileBytes(kFixtures + QStringLiteral("/fotos/101.jpg"));
    const auto write = [&](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
    };
    QVERIFY(write(outside.filePath(QStringLiteral("secreto.jpg"))));
    QCOMPARE(::mkfifo(QFile::encodeName(outside.filePath(QStringLiteral("fila"))).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("3.jpg"))).constData(), 0600), 0);
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("secreto.jpg")), folder.filePath(QStringLiteral("1.jpg"))));
    QVERIFY(QFile::link(outside.filePath(QStringLiteral("fila")), folder.filePath(QStringLiteral("2.jpg"))));
    QVERIFY(write(folder.filePath(QStringLiteral("4.jpg"))));
    ImportOptions options;
    options.photoDir = folder.path();
    const Plan plan = makePlan(parseCsv("Código;Nome;Admissão;Nascimento;Validade\n"
                                        "1;A;01/01/2020;01/01/2000;01/01/2030\n"
                                        "2;B;01/01/2020;01/01/2000;01/01/2030\n"
                                        "3;C;01/01/2020;01/01/2000;01/01/2030\n"
                                        "4;D;01/01/2020;01/01/2000;01/01/2030\n"),
                               options, {});
    QCOMPARE(plan.rows.size(), 4);
    // Rows 1 to 3 find no photo and are refused; only row 4 is Insert.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(plan.rows.at(i).action, Action::Refuse);
        QVERIFY(plan.photoPath(plan.rows.at(i)).isEmpty());
        QVERIFY(plan.reasons(plan.rows.at(i)).join(u'|').contains(QStringLiteral("Foto não encontrada")));
    }
    QCOMPARE(plan.rows.at(3).action, Action::Insert);
    // A pipe put where a photo was listed is refused at once, not waited on.
    try {
        // readPhotoFile() on a pipe must throw at once rather than block waiting for data.
        readPhotoFile(folder.filePath(QStringLiteral("3.jpg")));
        QFAIL("a pipe was read as a photo");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(QStringLiteral("não é um arquivo comum")), qPrintable(failure.message()));
    }
    // A link is refused too, even when it leads to a readable JPEG.
    QVERIFY_THROWS_EXCEPTION(Failure, readPhotoFile(folder.filePath(QStringLiteral("1.jpg"))));
    // A regular file reads back byte for byte.
    QCOMPARE(readPhotoFile(folder.filePath(QStringLiteral("4.jpg"))), jpeg);
#endif
}

void TestImportPlan::fileProblems_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("message");
    // A BOM and one blank line hold no header, so the file counts as empty.
    QTest::newRow("empty") << QByteArray("\xEF\xBB\xBF\r\n") << QStringLiteral("vazia");
    // The message names every required column that is missing, not only the first.
    QTest::newRow("required columns missing")
        << QByteArray("Código;Nome;Nascimento\n1;A B;01/01/2000\n")
        << QStringLiteral("não tem as colunas Data de Admissão, Validade");
    // Código and Matrícula map to the same column, so the header is refused as having it twice.
    QTest::newRow("a column twice")
        << QByteArray("Código;Matrícula;Nome;Admissão;Nascimento;Validade\n")
        << QStringLiteral("A coluna \"Código\" aparece duas vezes");
}

void TestImportPlan::fileProblems()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, message);
    try {
        makePlan(parseCsv(csv), {}, {});
        QFAIL("the file was accepted");
    } catch (const Failure &failure) {
        QVERIFY2(failure.message().contains(message), qPrintable(failure.message()));
    }
}

void TestImportPlan::cancelStopsThePlan()
{
    QTemporaryDir photos;
    const QByteArray jpeg = fileBytes(kFixtures + QStringLiteral("/fotos/101.jpg"));
    QByteArray csv = "Código;Nome;Admissão;Nascimento;Validade\n";
    // 600 rows, each with its own photo, so the photo step reports 600 items.
    for (int i = 1; i <= 600; ++i) {
        csv += QByteArray::number(i) + ";NOME " + QByteArray::number(i) + ";01/01/2020;01/01/2000;01/01/2030\n";
        QFile f(photos.filePath(QString::number(i) + QStringLiteral(".jpg")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size());
    }
    ImportOptions options;
    options.photoDir = photos.path();
    // Stopped at the 300th photo: no photo is reported after it.
    QList<qsizetype> photosAsked;
    // makePlan() calls this with the step, the items done and the total; returning false cancels.
    // The row step always goes on. For photos the total is 600, so done 0 to 299 continue and done
    // 300 stops: 301 calls, the last with 300.
    const auto stopHalfWay = [&](PlanStep step, qsizetype done, qsizetype total) {
        if (step == PlanStep::Photos)
            photosAsked.append(done);
        return step == PlanStep::Rows || done < total / 2;
    };
    QVERIFY_THROWS_EXCEPTION(Cancelled, makePlan(parseCsv(csv), options, {}, stopHalfWay));
    QCOMPARE(photosAsked.size(), 301);
    QCOMPARE(photosAsked.constLast(), 300);
    // Without stopping, the same sheet is planned whole.
    QCOMPARE(makePlan(parseCsv(csv), options, {}).count(Action::Insert), 600);

    // The rows are reported, and may be stopped, every thousand.
    QByteArray many = "Código;Nome;Admissão;Nascimento;Validade\n";
    // 2500 rows with no photo folder, so only the row step runs.
    for (int i = 1; i <= 2500; ++i)
        many += QByteArray::number(i) + ";NOME;01/01/2020;01/01/2000;01/01/2030\n";
    QList<qsizetype> rowsAsked;
    const auto stopAtTheSecond = [&](PlanStep step, qsizetype done, qsizetype) {
        if (step == PlanStep::Rows)
            rowsAsked.append(done);
        return done < 1000;
    };
    QVERIFY_THROWS_EXCEPTION(Cancelled, makePlan(parseCsv(many), {}, {}, stopAtTheSecond));
    // Rows are reported at 0 and then every 1000. At 1000 the callback returns false, so no report
    // for 2000 comes.
    QCOMPARE(rowsAsked, (QList<qsizetype>{0, 1000}));
}

// Runs the plan tests in one process with a GUI application for the image plugins.
int main(int argc, char *argv[])
{
    // Photo decoding needs Qt's image plugins, nothing of a screen.
    QGuiApplication app(argc, argv);
    TestImportPlan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importplan.moc"
