// The designer's proof: the holder it shows (the register's, on both engines,
// or the sample) and the checks it makes on a template before it prints.
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "data/Connection.h"
#include "data/DatabaseSettings.h"
#include "designer/ProofChecks.h"
#include "designer/ProofHolder.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QtEndian>

using namespace quorvel;
using designer::ProofCheck;
using report::CardSide;
using report::Element;
using report::ElementKind;

namespace {

// One CRACHAS row as insert binds it; the columns it lacks get fixed values there, so every holder
// shares the same SETOR, admission and birth dates.
struct Holder
{
    qint64 id;
    QString name;
    QString cargo;   // CARGO_FUNCAO
    QString cpf;
    QVariant validade; // "yyyy-MM-dd", or null
    QVariant pai;      // text, or null
    // Empty bytes are stored as NULL rather than as an empty blob.
    QByteArray photo;
};

// Builds a solid-colour JPEG at quality 90 for the FOTO column; holderRecord expects exactly these
// bytes back from the register.
QByteArray jpeg(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A driver settings block as a template stores it: the length word, then the
// public fields up to the vertical resolution (no private part).
QByteArray deviceBlock(int dpi, bool monochrome)
{
    // 98 bytes of fields follow the 4-byte little-endian length, so the block is 102 bytes long;
    // every slot not written below stays zero.
    constexpr int size = 98;
    QByteArray block(4 + size, '\0');
    char *b = block.data();
    qToLittleEndian<quint32>(size, b);
    char *d = b + 4;
    qToLittleEndian<quint16>(0x0400, d + 64); // layout version
    qToLittleEndian<quint16>(size, d + 68);
    qToLittleEndian<quint32>(0x0400 | 0x0800, d + 72); // print quality and colour given
    // The dots-per-inch value sits at offset 90 of the fields; the rows below use 300 and 600.
    qToLittleEndian<qint16>(qint16(dpi), d + 90);
    // 1 marks a monochrome template, 2 a colour one.
    qToLittleEndian<qint16>(monochrome ? 1 : 2, d + 92);
    return block;
}

// The text is fixed and only the font colour varies, which is what the monochrome rows change.
Element label(const QString &name, QRect box, QColor color = Qt::black)
{
    Element e;
    e.kind = ElementKind::Label;
    e.name = name;
    e.box = box;
    e.text = QStringLiteral("Sócio(a):");
    e.font.color = color;
    return e;
}

// Built on label, so it keeps black, but named Campo1, with no fixed text, bound to a field and
// bold at the given size; the fit messages name Campo1 for that reason.
Element dataText(const QString &field, QRect box, int points = 10)
{
    Element e = label(QStringLiteral("Campo1"), box);
    e.kind = ElementKind::DataText;
    e.text.clear();
    e.field = field;
    e.font.pointSize = points;
    e.font.bold = true;
    return e;
}

// Boxes and sizes are in thousandths of a millimetre (the card is 85000 × 54000), so a moduleSize
// of 1059 is 1.059 mm.
Element qrCode(int moduleSize)
{
    Element e;
    e.kind = ElementKind::QrCode;
    e.name = QStringLiteral("QRCode1");
    e.box = QRect(50000, 10000, 30000, 30000);
    e.text = QStringLiteral("48213");
    e.qr.moduleSize = moduleSize;
    return e;
}

// Only a fixed Picture carries pixels for the resolution check to measure; a DataPicture has none
// and is bound to FOTO, so it never draws a resolution message.
Element picture(QSize pixels, QRect box, ElementKind kind = ElementKind::Picture)
{
    Element e;
    e.kind = kind;
    e.name = QStringLiteral("Imagem1");
    e.box = box;
    e.field = kind == ElementKind::DataPicture ? QStringLiteral("FOTO") : QString();
    if (kind == ElementKind::Picture) {
        e.picture = QImage(pixels, QImage::Format_RGB32);
        e.picture.fill(Qt::white);
    }
    return e;
}

// A rectangle with no colour set; the placement and monochrome rows use it.
Element shape(QRect box)
{
    Element e;
    e.kind = ElementKind::Rectangle;
    e.name = QStringLiteral("Retangulo1");
    e.box = box;
    return e;
}

using Longest = QMap<QString, QString>;

// 45 characters, one of them accented, so its UTF-8 form is one byte longer; it is the longest
// name in holderRecord, longestValues and the fit checks.
const QString kLongName = QStringLiteral("MARIA APARECIDA DE FÁTIMA DOS SANTOS OLIVEIRA");

} // namespace

// Lets QTest data columns and QVariant hold these types; QList<Holder> is also used as a column.
Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(report::Element)
Q_DECLARE_METATYPE(report::CardSide)

// The register's holders, on both engines.
class TstProofHolder : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    // The connection under test; m_root gives the plain SQL used to set rows up and to read them
    // back for comparison.
    std::unique_ptr<data::Connection> m_connection;

    // Writes one holder with plain SQL, so the functions under test read rows they did not write.
    // Postgres needs CAST(? AS DATE) for the text dates, while the other engine takes the text as
    // bound. %1 appears three times, for the two fixed dates and VALIDADE, giving nine bound
    // values in column order.
    void insert(const Holder &h)
    {
        const bool pg = m_root->isPostgres();
        const QString date = pg ? QStringLiteral("CAST(? AS DATE)") : QStringLiteral("?");
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, "
                                 "DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, FOTO, IMPRIME) "
                                 "VALUES (?, ?, '', ?, 'TI', %1, %1, ?, '', ?, NULL, %1, ?, 0)")
                      .arg(date));
        q.addBindValue(h.id);
        q.addBindValue(h.name);
        q.addBindValue(h.cargo);
        q.addBindValue(QStringLiteral("2020-01-02"));
        q.addBindValue(QStringLiteral("1990-05-06"));
        q.addBindValue(h.cpf);
        // A null QVariant that still carries a type binds SQL NULL; PAI and VALIDADE become NULL
        // this way when left empty.
        q.addBindValue(h.pai.isNull() ? QVariant(QMetaType::fromType<QString>()) : h.pai);
        q.addBindValue(h.validade.isNull() ? QVariant(QMetaType::fromType<QString>()) : h.validade);
        // An empty photo is stored as NULL, so holders built without one have no FOTO.
        q.addBindValue(h.photo.isEmpty() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(h.photo));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Records one issued copy of a holder in EMISSOES; only CRACHA_ID and VIA vary, and DATA_HORA
    // needs a cast on Postgres just as the dates do.
    void issued(qint64 id, int copy)
    {
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO EMISSOES (CRACHA_ID, DATA_HORA, OPERADOR, ESTACAO, TIPO, MODELO, "
                                 "MODELO_SHA256, IMPRESSORA, VIA) VALUES (?, %1, 'joao', 'balcao2', 'UNICA', "
                                 "'Modelo02.rtm', '', 'Zebra', ?)")
                      .arg(m_root->isPostgres() ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?")));
        q.addBindValue(id);
        q.addBindValue(QStringLiteral("2025-06-01 10:00:00"));
        q.addBindValue(copy);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    static data::Engine engine() { return QUORVEL_ENGINE(); }

private Q_SLOTS:
    // Adds one global row per engine, so QTest runs every test function of this class once on
    // each.
    void initTestCase_data() { testengines::addEngineRows(); }

    void init()
    {
        QUORVEL_REQUIRE_ENGINE(engine());
        // A fresh root for each test function and data row, so rows inserted in one never reach
        // another; EMISSOES exists only after addHistoryTable.
        m_root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        m_connection = std::make_unique<data::Connection>();
        m_connection->open(data::DatabaseSettings::read(m_root->root()), m_root->databasePath());
    }

    void cleanup()
    {
        // The connection goes first, so it is closed before the root it was opened on is removed.
        m_connection.reset();
        m_root.reset();
    }

    // In "all", byte order gives ANA (2), ANA (4), ANABELA (7), BRUNO (3), then lower-case ana
    // lima (5), then ÁLVARO (6), whose first byte lies above ASCII. "ana" matches the three
    // capitals and ana lima but not ÁLVARO, since only ASCII letters fold; "Á" matches ÁLVARO
    // alone.
    void holdersNamed_data()
    {
        QTest::addColumn<QString>("beginning");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QList<qint64>>("codes");
        // Byte order (capitals first), ASCII letters without regard to case, ties by code.
        QTest::newRow("prefix") << QStringLiteral("ana") << 200 << QList<qint64>{2, 4, 7, 5};
        // The limit cuts after sorting: the two tied ANAs come in code order.
        QTest::newRow("limit") << QStringLiteral("ANA") << 2 << QList<qint64>{2, 4};
        QTest::newRow("accented") << QStringLiteral("Á") << 200 << QList<qint64>{6};
        QTest::newRow("all") << QString() << 200 << QList<qint64>{2, 4, 7, 3, 5, 6};
        QTest::newRow("none") << QStringLiteral("Z") << 200 << QList<qint64>{};
        // The underscore matches any one character, so _NA finds the same four holders as ana.
        QTest::newRow("underscore as wild card") << QStringLiteral("_NA") << 200 << QList<qint64>{2, 4, 7, 5};
    }
    void holdersNamed()
    {
        QFETCH(QString, beginning);
        QFETCH(int, limit);
        QFETCH(QList<qint64>, codes);
        // Inserted out of both code and name order, so the expected order can only come from
        // sorting.
        for (const auto &[id, name] : QList<std::pair<qint64, QString>>{{4, QStringLiteral("ANA")},
                                                                          {3, QStringLiteral("BRUNO")},
                                                                          {2, QStringLiteral("ANA")},
                                                                          {5, QStringLiteral("ana lima")},
                                                                          {6, QStringLiteral("ÁLVARO")},
                                                                          {7, QStringLiteral("ANABELA")}})
            insert({id, name, {}, {}, {}, {}, {}});
        // What the registration window's list holds stays as it was.
        m_connection->setListedVersion(2, QStringLiteral("lista"));

        const QList<designer::HolderChoice> found = designer::holdersNamed(*m_connection, beginning, limit);
        QList<qint64> got;
        for (const designer::HolderChoice &h : found) {
            got << h.code;
            QSqlQuery q(m_root->sql());
            // Each choice's name must equal the stored NOME of its code.
            QVERIFY(q.exec(QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID = %1").arg(h.code)) && q.next());
            QCOMPARE(h.name, q.value(0).toString());
        }
        QCOMPARE(got, codes);
        QCOMPARE(m_connection->listedVersion(2), std::optional<QString>(QStringLiteral("lista")));
    }

    // VIA is the next copy after holder 9's recorded ones: one copy gives 2ª VIA and two give 3ª
    // VIA; with no history table or no copies the key is absent.
    void holderRecord_data()
    {
        QTest::addColumn<bool>("history");
        QTest::addColumn<QList<int>>("copies");
        QTest::addColumn<QString>("via");
        QTest::newRow("no history table") << false << QList<int>{} << QString();
        QTest::newRow("never printed") << true << QList<int>{} << QString();
        QTest::newRow("printed once") << true << QList<int>{1} << QStringLiteral("2ª VIA");
        QTest::newRow("printed twice") << true << QList<int>{1, 2} << QStringLiteral("3ª VIA");
    }
    void holderRecord()
    {
        QFETCH(bool, history);
        QFETCH(QList<int>, copies);
        QFETCH(QString, via);
        // A 30 × 40 JPEG is stored as FOTO, and the record must give back the same bytes.
        const QByteArray photo = jpeg(QSize(30, 40));
        insert({9, kLongName, QStringLiteral("ANALISTA"), QStringLiteral("123.456.789-09"), QStringLiteral("2027-03-04"),
                {}, photo});
        // A second holder whose issued copy must not count toward holder 9's VIA.
        insert({10, QStringLiteral("OUTRO"), {}, {}, {}, {}, {}});
        if (history) {
            m_root->addHistoryTable();
            for (int copy : copies)
                issued(9, copy);
            issued(10, 1);
        }
        // The version the registration form read stays for its Alterar.
        m_connection->setRowVersion(9, QStringLiteral("formulario"));

        const QVariantMap record = designer::holderRecord(*m_connection, 9);
        // Dates come back as QDate on both engines, though insert binds them as text; SETOR and
        // IMPRIME are the fixed values insert writes.
        QVariantMap expected{
            {QStringLiteral("ID"), 9},
            {QStringLiteral("NOME"), kLongName},
            {QStringLiteral("CARGO_FUNCAO"), QStringLiteral("ANALISTA")},
            {QStringLiteral("SETOR"), QStringLiteral("TI")},
            {QStringLiteral("DATA_ADMISSAO"), QDate(2020, 1, 2)},
            {QStringLiteral("DATA_NASC"), QDate(1990, 5, 6)},
            {QStringLiteral("CPF"), QStringLiteral("123.456.789-09")},
            {QStringLiteral("VALIDADE"), QDate(2027, 3, 4)},
            {QStringLiteral("FOTO"), photo},
            {QStringLiteral("IMPRIME"), 0},
        };
        if (!via.isEmpty())
            expected.insert(QStringLiteral("VIA"), via);
        // Empty texts and NULLs (PRIMEIRO_NOME, RG, PAI, MAE) are left out.
        QCOMPARE(record.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant got = record.value(it.key());
            // Integers are compared as 64-bit numbers, so the integer type each driver returns
            // does not matter.
            if (it->typeId() == QMetaType::Int)
                QCOMPARE(got.toLongLong(), it->toLongLong());
            else
                QCOMPARE(got, *it);
        }
        QCOMPARE(m_connection->rowVersion(9), std::optional<QString>(QStringLiteral("formulario")));
        // There is no holder 11, so the record is an empty map.
        QVERIFY(designer::holderRecord(*m_connection, 11).isEmpty());

        // Wraps the record as a one-row source: field names match regardless of case, as "nome"
        // shows, and row 1 gives an invalid value.
        const designer::HolderPipeline pipeline(record);
        QCOMPARE(pipeline.recordCount(), 1);
        QCOMPARE(pipeline.value(0, QStringLiteral("nome")), QVariant(kLongName));
        QCOMPARE(pipeline.value(0, QStringLiteral("VIA")), via.isEmpty() ? QVariant() : QVariant(via));
        QVERIFY(!pipeline.value(1, QStringLiteral("NOME")).isValid());
    }

    void longestValues_data()
    {
        QTest::addColumn<QList<Holder>>("holders");
        QTest::addColumn<Longest>("longest");
        // An empty register gives an empty map. With one holder, empty texts and NULLs
        // (CARGO_FUNCAO, PRIMEIRO_NOME, RG, MAE) have no key, nor do FOTO and IMPRIME, and dates
        // come as dd/MM/yyyy text.
        QTest::newRow("empty register") << QList<Holder>{} << Longest{};
        QTest::newRow("one holder")
            << QList<Holder>{{7, QStringLiteral("ANA"), {}, QStringLiteral("1"), QStringLiteral("2026-05-01"),
                              QStringLiteral("JOSÉ"), {}}}
            << Longest{{QStringLiteral("ID"), QStringLiteral("7")},
                       {QStringLiteral("NOME"), QStringLiteral("ANA")},
                       {QStringLiteral("SETOR"), QStringLiteral("TI")},
                       {QStringLiteral("CPF"), QStringLiteral("1")},
                       {QStringLiteral("PAI"), QStringLiteral("JOSÉ")},
                       {QStringLiteral("DATA_ADMISSAO"), QStringLiteral("02/01/2020")},
                       {QStringLiteral("DATA_NASC"), QStringLiteral("06/05/1990")},
                       {QStringLiteral("VALIDADE"), QStringLiteral("01/05/2026")}};
        // Characters, not bytes; ties by byte order; the longest code; the latest date.
        QTest::newRow("several")
            << QList<Holder>{{120, QStringLiteral("ÁÉÍÓÚÇ"), QStringLiteral("GERENTE"), QStringLiteral("1234"),
                              QStringLiteral("2026-05-01"), QStringLiteral("ÂÂÂ"), {}},
                             {99, QStringLiteral("BRUNO"), QStringLiteral("ANALISTA"), QStringLiteral("12345"),
                              QStringLiteral("2031-12-31"), {}, {}},
                             {3, QStringLiteral("CARLOS"), QStringLiteral("ANALISTB"), QStringLiteral("9"), {}, {}, {}},
                             {1000, kLongName, QStringLiteral("CAIXA"), QStringLiteral("99999"),
                              QStringLiteral("2024-01-01"), QStringLiteral("JOSÉ"), {}}}
            << Longest{{QStringLiteral("ID"), QStringLiteral("1000")},
                       {QStringLiteral("NOME"), kLongName},
                       {QStringLiteral("CARGO_FUNCAO"), QStringLiteral("ANALISTA")},
                       {QStringLiteral("SETOR"), QStringLiteral("TI")},
                       {QStringLiteral("CPF"), QStringLiteral("12345")},
                       {QStringLiteral("PAI"), QStringLiteral("JOSÉ")},
                       {QStringLiteral("DATA_ADMISSAO"), QStringLiteral("02/01/2020")},
                       {QStringLiteral("DATA_NASC"), QStringLiteral("06/05/1990")},
                       {QStringLiteral("VALIDADE"), QStringLiteral("31/12/2031")}};
    }
    void longestValues()
    {
        QFETCH(QList<Holder>, holders);
        QFETCH(Longest, longest);
        for (const Holder &h : holders)
            insert(h);
        // In "several", NOME gives kLongName at 45 characters. ANALISTA and ANALISTB tie at 8, and
        // byte order keeps ANALISTA. CPF 12345 and 99999 tie at 5, giving 12345. JOSÉ wins PAI
        // with 4 characters over ÂÂÂ's 3, though ÂÂÂ has more bytes. ID gives 1000, the code with
        // most digits, and VALIDADE takes 2031-12-31, passing over CARLOS's NULL.
        QCOMPARE(designer::longestValues(*m_connection), longest);
    }

};

// The sample and the checks: no register.
class TstProofChecks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleHolder()
    {
        // The sample fills every field a template can bind, VIA included, so a proof can be shown
        // with no register.
        const QVariantMap sample = designer::sampleHolder();
        for (const char *field : {"ID", "NOME", "PRIMEIRO_NOME", "CARGO_FUNCAO", "SETOR", "DATA_ADMISSAO", "DATA_NASC",
                                  "CPF", "RG", "PAI", "MAE", "VALIDADE", "FOTO", "VIA"})
            QVERIFY2(sample.contains(QLatin1String(field)), field);
        // At least 30 characters, so text boxes are proved against a long name.
        QVERIFY(sample.value(QStringLiteral("NOME")).toString().size() >= 30);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}$"))
                    .match(sample.value(QStringLiteral("CPF")).toString())
                    .hasMatch());
        for (const char *field : {"DATA_ADMISSAO", "DATA_NASC", "VALIDADE"})
            QCOMPARE(sample.value(QLatin1String(field)).typeId(), QMetaType::QDate);
        // VALIDADE is one year after today, checked against the date on which the test runs.
        QCOMPARE(sample.value(QStringLiteral("VALIDADE")).toDate(), QDate::currentDate().addYears(1));
        QCOMPARE(sample.value(QStringLiteral("VIA")).toString(), QStringLiteral("2ª VIA"));
        const QImage photo = QImage::fromData(sample.value(QStringLiteral("FOTO")).toByteArray(), "JPEG");
        // A 300 × 400 JPEG; pixel (5, 5) lies in a corner and (150, 160) near the middle.
        QCOMPARE(photo.size(), QSize(300, 400));
        // A figure on a light background: light corners, a darker middle.
        QVERIFY(qGray(photo.pixel(5, 5)) > 200);
        QVERIFY(qGray(photo.pixel(150, 160)) < qGray(photo.pixel(5, 5)) - 40);
    }

    void checks_data()
    {
        // Each row places one element on one side of a template with the given device settings,
        // then lists the messages runChecks must give for it, in order.
        QTest::addColumn<Element>("element");
        QTest::addColumn<CardSide>("side");
        QTest::addColumn<bool>("hasBack");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<bool>("kept"); // the template keeps its device settings
        QTest::addColumn<Longest>("longest");
        QTest::addColumn<QStringList>("messages");

        // With empty settings there is no colour check, and the QR check assumes 300 dpi, as the
        // "blue label, no settings" and 0.21 mm rows show.
        const QByteArray none;
        const QByteArray mono = deviceBlock(300, true), colour = deviceBlock(300, false);
        // Only these three fields have a longest value; a field missing here, such as RG, draws no
        // fit check.
        const Longest longest{{QStringLiteral("NOME"), kLongName},
                              {QStringLiteral("CPF"), QStringLiteral("123.456.789-09")},
                              {QStringLiteral("VALIDADE"), QStringLiteral("31/12/2030")}};
        const auto row = [&](const char *name, const Element &e, const QStringList &messages,
                             const QByteArray &device = {}, CardSide side = CardSide::Front, bool hasBack = true,
                             bool kept = true) {
            // By default a row has no device settings, uses the front, prints a back and keeps its
            // settings.
            QTest::newRow(name) << e << side << hasBack << device << kept << longest << messages;
        };
        const QString out = QStringLiteral("%1 sai do cartão.");
        const QString edge = QStringLiteral("%1 entra na margem que a impressora não imprime (1 mm).");
        const QString notBlack =
            QStringLiteral("%1 não é preto puro (#000000); a impressora monocromática o imprime em retícula.");
        const QString nameTooLong =
            QStringLiteral("NOME: o nome mais longo do cadastro (\"%1\") ").arg(kLongName);

        // Placement, on both sides: the card is 85 × 54 mm, its edge 1 mm.
        row("inside", label(QStringLiteral("Texto1"), QRect(1000, 1000, 83000, 52000)), {});
        // Any part outside 0..85000 × 0..54000 is off the card: -1 on the left, or 75001 + 10000 =
        // 85001 on the right. A box wholly off the card draws only the off-card message, not the
        // margin one as well.
        row("left of the card", label(QStringLiteral("Texto1"), QRect(-1, 5000, 10000, 4000)),
            {out.arg(QStringLiteral("Texto1"))});
        row("past the right side", label(QStringLiteral("Texto1"), QRect(75001, 5000, 10000, 4000)),
            {out.arg(QStringLiteral("Texto1"))});
        row("below the card, back", label(QStringLiteral("Texto1"), QRect(5000, 50001, 10000, 4000)),
            {out.arg(QStringLiteral("Texto1"))}, none, CardSide::Back);
        row("wholly off the card", label(QStringLiteral("Texto1"), QRect(90000, 60000, 5000, 4000)),
            {out.arg(QStringLiteral("Texto1"))});
        // The printable area is 1000..84000 × 1000..53000, ends included, as "inside" shows. So
        // 999 enters the margin, as do 33001 + 20000 = 53001 below and 74001 + 10000 = 84001 on
        // the right.
        row("left edge", label(QStringLiteral("Texto1"), QRect(999, 5000, 10000, 4000)),
            {edge.arg(QStringLiteral("Texto1"))});
        row("top edge, back", label(QStringLiteral("Texto1"), QRect(5000, 999, 10000, 4000)),
            {edge.arg(QStringLiteral("Texto1"))}, none, CardSide::Back);
        row("bottom edge", picture(QSize(600, 800), QRect(5000, 33001, 15000, 20000), ElementKind::DataPicture),
            {edge.arg(QStringLiteral("Imagem1"))});
        row("right edge, a shape", shape(QRect(74001, 5000, 10000, 4000)), {edge.arg(QStringLiteral("Retangulo1"))});
        // A register photo filling the card is flagged for the margin, but a fixed picture
        // covering the whole card draws no placement message, even where it runs past the card.
        row("photo over the whole card", picture({}, QRect(0, 0, 85000, 54000), ElementKind::DataPicture),
            {edge.arg(QStringLiteral("Imagem1"))});
        row("background running off the card", picture(QSize(1100, 700), QRect(-500, -500, 86000, 55000)), {});
        // With hasBack false the back is not checked, so even an off-card element there passes.
        row("back not printed", label(QStringLiteral("Texto1"), QRect(-1, 5000, 10000, 4000)), {}, none,
            CardSide::Back, false);

        // The longest value of the field in the element's font.
        row("name fits", dataText(QStringLiteral("NOME"), QRect(2000, 20000, 81000, 5000), 8), {});
        // Measured in the element's own font: at 8 pt the name fits 81 mm, but at 10 pt bold it
        // does not fit 50 mm.
        row("name too long", dataText(QStringLiteral("NOME"), QRect(2000, 20000, 50000, 5000)),
            {nameTooLong + QStringLiteral("não cabe em Campo1.")});
        // The field name matches the key in longest regardless of case.
        row("field named in lower case", dataText(QStringLiteral("nome"), QRect(2000, 20000, 50000, 5000)),
            {nameTooLong + QStringLiteral("não cabe em Campo1.")});
        // Dates are measured as their dd/MM/yyyy text, and 10 mm is too narrow for it.
        row("date too long, back", dataText(QStringLiteral("VALIDADE"), QRect(2000, 20000, 10000, 5000)),
            {QStringLiteral("VALIDADE: a data (\"31/12/2030\") não cabe em Campo1.")}, none, CardSide::Back);
        // RG has no longest value, so even a 1 mm box passes.
        row("no value stored", dataText(QStringLiteral("RG"), QRect(2000, 20000, 1000, 5000)), {});
        {
            Element e = dataText(QStringLiteral("NOME"), QRect(2000, 20000, 81000, 5000), 14);
            row("too long at its size", e, {nameTooLong + QStringLiteral("não cabe em Campo1.")});
            // With shrinkToFit the text may be set smaller until it fits, so the 14 pt name then
            // passes. A minPointSize of 12 stops the shrinking short, and the message names that
            // size.
            e.shrinkToFit = true;
            row("fits when shrunk", e, {});
            e.minPointSize = 12;
            row("too long even shrunk", e, {nameTooLong + QStringLiteral("não cabe em Campo1 nem em 12 pt.")});
        }
        {
            Element e = dataText(QStringLiteral("NOME"), QRect(2000, 20000, 40000, 5000));
            // Wrapped text is judged by the height of its lines: 5 mm is too low and 20 mm is high
            // enough. At 5 mm wide, where a word is wider than the box, the height fails again.
            e.wordWrap = true;
            row("wrapped, too low", e, {nameTooLong + QStringLiteral("não cabe na altura de Campo1.")});
            e.box.setHeight(20000);
            row("wrapped, high enough", e, {});
            e.box.setWidth(5000);
            row("wrapped, a word wider than the box", e,
                {nameTooLong + QStringLiteral("não cabe na altura de Campo1.")});
        }
        {
            Element e = dataText(QStringLiteral("NOME"), QRect(2000, 20000, 5000, 5000));
            // An auto-sized box grows from its alignment. Left-aligned at 2 mm it runs off the
            // right; right-aligned and ending at 83 mm it runs off the left; centred on 42.5 mm at
            // 6 pt it stays on the card. The CPF is short enough at 10 pt.
            e.autoSize = true;
            row("auto size, left, off the right", e, {nameTooLong + QStringLiteral("sai do cartão em Campo1.")});
            e.alignment = report::TextAlignment::Right;
            e.box.moveLeft(78000);
            row("auto size, right, off the left", e, {nameTooLong + QStringLiteral("sai do cartão em Campo1.")});
            e.alignment = report::TextAlignment::Center;
            e.box.moveLeft(40000);
            e.font.pointSize = 6;
            row("auto size, centred, on the card", e, {});
            e.field = QStringLiteral("CPF");
            e.font.pointSize = 10;
            e.alignment = report::TextAlignment::Left;
            e.box.moveLeft(2000);
            row("auto size, short value", e, {});
        }

        // QR modules: printed as whole dots, at least 0.25 mm.
        row("module 1.059 mm", qrCode(1059), {});
        // A module prints as a whole number of dots of 25.4 / dpi mm, 0.0847 mm at 300 dpi. So
        // 0.25 mm is 2.95 dots, rounded to 3, or 0.254 mm; 0.21 mm is 2.48 dots, rounded to 2, or
        // 0.17 mm, which is under the minimum.
        row("module 0.25 mm is three dots", qrCode(250), {});
        row("module 0.21 mm is two dots", qrCode(210),
            {QStringLiteral("QRCode1: módulo de 0,17 mm, menor que 0,25 mm a 300 dpi.")});
        // At 600 dpi a dot is 0.0423 mm. So 0.21 mm is 4.96 dots, rounded to 5, or 0.21 mm, still
        // under the minimum; 0.24 mm is 5.67 dots, rounded to 6, or 0.254 mm.
        row("module 0.21 mm at 600 dpi, back", qrCode(210),
            {QStringLiteral("QRCode1: módulo de 0,21 mm, menor que 0,25 mm a 600 dpi.")}, deviceBlock(600, false),
            CardSide::Back);
        row("module 0.24 mm at 600 dpi", qrCode(240), {}, deviceBlock(600, false));
        // Settings the template does not keep are ignored, so the check falls back to 300 dpi.
        row("600 dpi not kept", qrCode(210),
            {QStringLiteral("QRCode1: módulo de 0,17 mm, menor que 0,25 mm a 300 dpi.")}, deviceBlock(600, false),
            CardSide::Front, true, false);

        // Pictures: at least 300 dpi at their printed size (an inch is 25.4 mm).
        row("picture 300 dpi", picture(QSize(300, 300), QRect(5000, 5000, 25400, 25400)), {});
        // The lower of the two axes is reported: 300 pixels wide and 200 high over 25.4 mm give
        // 200 dpi.
        row("picture 200 dpi high", picture(QSize(300, 200), QRect(5000, 5000, 25400, 25400)),
            {QStringLiteral("Imagem1: 200 dpi no tamanho impresso; use uma imagem de pelo menos 300 dpi.")});
        row("picture 150 dpi wide, back", picture(QSize(150, 600), QRect(5000, 5000, 25400, 25400)),
            {QStringLiteral("Imagem1: 150 dpi no tamanho impresso; use uma imagem de pelo menos 300 dpi.")}, none,
            CardSide::Back);
        row("background 300 dpi", picture(QSize(1004, 638), QRect(0, 0, 85000, 54000)), {});
        // 1004 × 638 pixels over 85 × 54 mm is about 300.0 and 300.1 dpi, which passes; 500 pixels
        // over 85 mm is 149.4 dpi, reported as 149.
        row("background too coarse", picture(QSize(500, 319), QRect(0, 0, 85000, 54000)),
            {QStringLiteral("Imagem1: 149 dpi no tamanho impresso; use uma imagem de pelo menos 300 dpi.")});
        row("photo from the register", picture({}, QRect(5000, 5000, 25400, 25400), ElementKind::DataPicture), {});

        // Monochrome templates print only pure black as black.
        const QRect place(5000, 5000, 20000, 4000);
        row("black label, monochrome", label(QStringLiteral("Texto1"), place), {}, mono);
        // Only opaque #000000 passes: 1,1,1 is flagged, and so is black at alpha 128 further down.
        row("near-black label, monochrome", label(QStringLiteral("Texto1"), place, QColor(1, 1, 1)),
            {notBlack.arg(QStringLiteral("Texto1"))}, mono);
        row("blue label, colour", label(QStringLiteral("Texto1"), place, Qt::blue), {}, colour);
        // Colour is checked only when the template has monochrome settings and keeps them.
        row("blue label, no settings", label(QStringLiteral("Texto1"), place, Qt::blue), {}, none);
        row("blue label, monochrome not kept", label(QStringLiteral("Texto1"), place, Qt::blue), {}, mono,
            CardSide::Front, true, false);
        {
            Element e = label(QStringLiteral("Texto1"), place, Qt::red);
            // An element using the window-text colour is not colour-checked, whatever colour it
            // holds.
            e.font.windowTextColor = true;
            row("window-text colour, monochrome", e, {}, mono);
        }
        {
            Element e = dataText(QStringLiteral("CPF"), QRect(2000, 20000, 50000, 5000));
            e.font.color = QColor(0, 0, 0, 128);
            row("half-transparent field, monochrome, back", e, {notBlack.arg(QStringLiteral("Campo1"))}, mono,
                CardSide::Back);
            row("half-transparent field, colour", e, {}, colour);
        }
        {
            Element e = qrCode(1059);
            // A QR code is checked on its foreground and, while its caption is shown, on its font
            // colour; without the caption a blue font passes.
            e.qr.foreground = QColor(0, 0, 128);
            row("navy QR code, monochrome", e, {notBlack.arg(QStringLiteral("QRCode1"))}, mono);
            e.qr.foreground = Qt::black;
            e.font.color = QColor(51, 102, 255);
            row("blue QR caption, monochrome", e, {notBlack.arg(QStringLiteral("QRCode1"))}, mono);
            e.qr.caption = false;
            row("blue font, no caption, monochrome", e, {}, mono);
        }
        {
            Element e = shape(place);
            // Shapes are not colour-checked, so a red stroke passes on a monochrome template.
            e.shape.stroke = Qt::red;
            row("shape, monochrome", e, {}, mono);
        }

        // One element, several checks, in order.
        {
            // One element failing three checks gives its messages in order: placement, then fit,
            // then colour. Turned into DataText, it keeps the name Texto1, which each message
            // uses.
            Element e = label(QStringLiteral("Texto1"), QRect(-2000, 5000, 10000, 4000), Qt::darkGray);
            e.kind = ElementKind::DataText;
            e.field = QStringLiteral("NOME");
            row("off the card, too long and grey", e,
                {out.arg(QStringLiteral("Texto1")), nameTooLong + QStringLiteral("não cabe em Texto1."),
                 notBlack.arg(QStringLiteral("Texto1"))},
                mono);
        }
    }
    // Builds a template with a passing label first on each side and appends the element to the
    // chosen side, so every message must carry that side, index 1 and the element's name.
    void checks()
    {
        QFETCH(Element, element);
        QFETCH(CardSide, side);
        QFETCH(bool, hasBack);
        QFETCH(QByteArray, device);
        QFETCH(bool, kept);
        QFETCH(Longest, longest);
        QFETCH(QStringList, messages);

        report::ReportDefinition d;
        // With kept false, the device settings below have no effect on the checks.
        d.page.saveDeviceSettings = kept;
        d.page.deviceSettings = device;
        d.hasBack = hasBack;
        // A good element first on each side: the checked one is the second.
        const Element good = label(QStringLiteral("Bom"), QRect(5000, 5000, 30000, 5000));
        d.elements = {good};
        d.backElements = {good};
        // elementsOf gives the chosen side's list itself, so the append places the element after
        // the good label.
        report::elementsOf(d, side).append(element);

        const QList<ProofCheck> checks = designer::runChecks({&d, longest});
        QStringList got;
        for (const ProofCheck &c : checks) {
            got << c.message;
            QCOMPARE(c.side, side);
            QCOMPARE(c.index, 1);
            QCOMPARE(c.elementName, element.name);
        }
        QCOMPARE(got, messages);
    }
};

int main(int argc, char *argv[])
{
    // Created before any test, because the checks measure text in fonts and the tests build and
    // decode images.
    QApplication app(argc, argv);
    TstProofHolder holder;
    TstProofChecks checks;
    // Both objects run even if the first one fails; the exit code adds up the failures of each.
    const int failedHolder = QTest::qExec(&holder, argc, argv);
    return failedHolder + QTest::qExec(&checks, argc, argv);
}

#include "tst_proof.moc"
