// The warnings beside the preview's pages, on the real print windows: each
// problem on a card made to show it, none on a good card, and a click on a
// warning going to its card.
#include "DialogAnswerer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "data/Query.h"
#include "data/SqliteDirect.h"
#include "data/uDM.h"
#include "platform/report/PreviewWarnings.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/TemplateFile.h"
#include "printing/BadgeReports.h"
#include "printing/CardWarnings.h"
#include "printing/SingleBadge.h"
#include "printing/uFormImpressaoGeral.h"
#include "resources/QuorvelResources.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <QSqlDriver>
#include <QTreeWidget>

#include <sqlite3.h>

#include <memory>

using namespace quorvel;

namespace {

// Each kind picks the bytes photoBytes stores in the FOTO column.
enum class Photo { Good, None, NotAPicture, CutHeader, LateSize, LateSizeCut, Png, Large };

// The defaults are a CPF with correct check digits, validity a year ahead and a good photo, so a
// data row changes only the field it is testing.
struct Card
{
    int id;
    QString name;
    QString cpf = QStringLiteral("529.982.247-25");
    int validityDays = 365; // from today
    Photo photo = Photo::Good;
};

// A small solid-colour JPEG that decodes normally.
QByteArray jpeg()
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A camera's JPEG: its size (the SOF segment) comes after 300 KB of other
// segments, beyond the first part of the photo the warnings read.
QByteArray lateSizeJpeg()
{
    // The segments go right after the two-byte start-of-image marker, ahead of the picture's own
    // segments, so its size now lies about 325 KB in.
    const QByteArray picture = jpeg();
    QByteArray segments;
    for (int i = 0; i < 5; ++i) {
        // An FF E4 (APP4) marker, a segment readers skip by its length.
        QByteArray segment("\xFF\xE4", 2);
        // A JPEG segment's length counts its own two length bytes: 65000 leaves 64998 bytes of
        // filling, and five segments take 5 × 65002 = 325010 bytes.
        const int length = 65000;
        // The length is written big-endian, high byte first.
        segment.append(char(length >> 8)).append(char(length & 0xFF));
        segment.append(QByteArray(length - 2, char('a' + i)));
        segments += segment;
    }
    return picture.left(2) + segments + picture.mid(2);
}

QByteArray png()
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(QColor(150, 120, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray photoBytes(Photo kind)
{
    switch (kind) {
    case Photo::Good: return jpeg();
    case Photo::LateSize: return lateSizeJpeg();
    // 200000 bytes ends inside the inserted segments, before the size is reached.
    case Photo::LateSizeCut: return lateSizeJpeg().left(200 * 1000); // before its size
    case Photo::Png: return png();
    // Three MiB of zeros after the picture's end give a large column value;
    // onlyThePhotosStartIsRead expects no warning for it.
    case Photo::Large: return jpeg() + QByteArray(3 * 1024 * 1024, '\0'); // what follows the picture's end
    case Photo::None: return {};
    case Photo::NotAPicture: return QByteArrayLiteral("isto não é uma foto, é um texto qualquer");
    // Six bytes hold the start marker and the beginning of a first segment, but no size.
    case Photo::CutHeader: return jpeg().left(6); // the JPEG's start, but not its size
    }
    return {};
}

// Same dd/MM/yyyy form as the dates in the warning lines.
QString dateIn(int days)
{
    return QDate::currentDate().addDays(days).toString(QStringLiteral("dd/MM/yyyy"));
}

// What the preview's side list showed, and where a click on a warning led.
struct Seen
{
    bool panelVisible = false;
    bool finished = false;
    QStringList lines;
    QString title;
    // -1 until the preview has been seen.
    int pageBefore = -1;
    // Stays -1 when no click is made.
    int pageAfterClick = -1;
    QString outlineAfterClick;
};

} // namespace

// Needed so QList<Card> can be a QTest data column and be fetched.
Q_DECLARE_METATYPE(QList<Card>)

class TestCardWarnings : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    // Opened over the temporary root in init; cleanup drops it before m_root, the reverse of
    // init's order.
    std::unique_ptr<TDM> m_dm;

    // Fields the warnings do not look at get fixed values; validity is stored as yyyy-MM-dd
    // counted from today, and IMPRIME 1 marks the holder for the batch run.
    void insert(const Card &card, bool marked = true)
    {
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, "
                                 "DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, FOTO, IMPRIME) "
                                 "VALUES (?, ?, '', '', '', '2020-01-02', '1990-05-06', ?, '', '', '', ?, ?, ?)"));
        q.addBindValue(card.id);
        q.addBindValue(card.name);
        q.addBindValue(card.cpf);
        q.addBindValue(QDate::currentDate().addDays(card.validityDays).toString(QStringLiteral("yyyy-MM-dd")));
        q.addBindValue(photoBytes(card.photo));
        q.addBindValue(marked ? 1 : 0);
        // A failed insert records the failure and returns from insert only.
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Opens the preview through `open`, waits for its checks and, when
    // `clickRow` is given, clicks that warning.
    std::shared_ptr<Seen> preview(const std::function<void()> &open, int clickRow = -1)
    {
        // Shared with the answering lambda, which fills it while the preview is open.
        auto seen = std::make_shared<Seen>();
        // Any dialog that is not a preview with a warnings panel is rejected, so it records
        // nothing.
        dialogs::answer([seen, clickRow](QWidget *dialog) {
            auto *preview = qobject_cast<report::TPrintPreview *>(dialog);
            if (!preview || !preview->warningsPanel())
                return static_cast<QDialog *>(dialog)->reject();
            report::TPreviewWarnings *panel = preview->warningsPanel();
            // Waits up to 10 seconds for the checks; finished stays false on a timeout, and the
            // tests check it.
            seen->finished = QTest::qWaitFor([panel] { return panel->isFinished(); }, 10000);
            QListWidget *list = panel->list();
            for (int i = 0; i < list->count(); ++i)
                seen->lines << list->item(i)->text();
            seen->panelVisible = panel->isVisible();
            seen->title = panel->findChild<QLabel *>(QStringLiteral("lblAvisos"))->text();
            seen->pageBefore = preview->currentPage();
            // A row out of range makes no click, and pageAfterClick stays -1.
            if (clickRow >= 0 && clickRow < list->count()) {
                const QRect place = list->visualItemRect(list->item(clickRow));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
                seen->pageAfterClick = preview->currentPage();
                auto *outline = preview->findChild<QTreeWidget *>(QStringLiteral("tvEstrutura"));
                if (outline->currentItem())
                    seen->outlineAfterClick = outline->currentItem()->text(0);
            }
            // Rejecting the preview closes it without printing, letting open return.
            static_cast<QDialog *>(dialog)->reject();
        });
        messages::guard(open);
        return seen;
    }

    // Each test runs once per engine row that initTestCase_data adds.
    static data::Engine engine() { return QUORVEL_ENGINE(); }

private Q_SLOTS:
    void initTestCase_data() { testengines::addEngineRows(); }
    void initTestCase()
    {
        // Application settings and resources are set up once for all tests.
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }
    void init()
    {
        // Rows for an engine that is not available are skipped here.
        QUORVEL_REQUIRE_ENGINE(engine());
        // A fresh data root with its table for every test and row, so no cards carry over.
        m_root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        const QString modelos = m_root->root() + QStringLiteral("/modelos/");
        for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"}) {
            // A copy out of the resources is read-only, so write permission is added back;
            // measuredWithTheTemplatesFontAndBox overwrites Modelo01.rtm.
            QVERIFY(QFile::copy(QStringLiteral(":/modelos/") + QLatin1String(name), modelos + QLatin1String(name)));
            QFile::setPermissions(modelos + QLatin1String(name), QFile::ReadOwner | QFile::WriteOwner);
        }
        m_dm = std::make_unique<TDM>(m_root->root());
    }
    void cleanup()
    {
        // Every queued dialog answer must have been used before the state is cleared.
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        // Closes the windows the print flows opened before the data they use goes away.
        TAcoes::destroyWindows();
        m_dm.reset();
        m_root.reset();
    }

    void eachProblem_data()
    {
        QTest::addColumn<QList<Card>>("cards");
        QTest::addColumn<QStringList>("expected");
        const QString longName = QStringLiteral("MARIA APARECIDA DA CONCEIÇÃO DOS SANTOS ALBUQUERQUE DE OLIVEIRA");

        QTest::newRow("all well") << QList<Card>{{1, "ANA"}, {2, "JOSÉ CARLOS PEREIRA", "111.444.777-35"}}
                                  << QStringList{};
        QTest::newRow("no photo") << QList<Card>{{1, "ANA", "529.982.247-25", 365, Photo::None}}
                                  << QStringList{"Página 1 — ANA: sem foto"};
        QTest::newRow("not a picture")
            << QList<Card>{{1, "ANA", "529.982.247-25", 365, Photo::NotAPicture}}
            << QStringList{"Página 1 — ANA: a foto não pode ser lida e sai em branco"};
        QTest::newRow("picture cut before its size")
            << QList<Card>{{1, "ANA", "529.982.247-25", 365, Photo::CutHeader}}
            << QStringList{"Página 1 — ANA: a foto não pode ser lida e sai em branco"};
        // A size found far into the photo is still found, so nothing is said.
        QTest::newRow("size far into the JPEG")
            << QList<Card>{{1, "ANA", "529.982.247-25", 365, Photo::LateSize}} << QStringList{};
        QTest::newRow("JPEG cut before its size, far into it")
            << QList<Card>{{1, "ANA", "529.982.247-25", 365, Photo::LateSizeCut}}
            << QStringList{"Página 1 — ANA: a foto não pode ser lida e sai em branco"};
        QTest::newRow("PNG") << QList<Card>{{1, "ANA", "529.982.247-25", 365, Photo::Png}} << QStringList{};
        QTest::newRow("validity passed yesterday")
            << QList<Card>{{1, "ANA", "529.982.247-25", -1}}
            << QStringList{"Página 1 — ANA: validade vencida em " + dateIn(-1)};
        // Validity ending today has not passed; only a day before today is reported.
        QTest::newRow("validity ends today") << QList<Card>{{1, "ANA", "529.982.247-25", 0}} << QStringList{};
        QTest::newRow("name cut at its box")
            << QList<Card>{{1, longName}}
            << QStringList{"Página 1 — " + longName + ": o nome não cabe no cartão e sai cortado"};
        // An overlong CPF gives two lines: the cut at its box first, then the digit count.
        QTest::newRow("CPF cut at its box")
            << QList<Card>{{1, "ANA", "529.982.247-25 / 111.444.777-35"}}
            << QStringList{"Página 1 — ANA: o CPF não cabe no cartão e sai cortado",
                           "Página 1 — ANA: CPF 529.982.247-25 / 111.444.777-35 não tem 11 dígitos"};
        QTest::newRow("wrong check digits")
            << QList<Card>{{1, "ANA", "529.982.247-24"}}
            << QStringList{"Página 1 — ANA: CPF 529.982.247-24 com dígitos verificadores errados"};
        // By the check-digit arithmetic alone 111.111.111-11 passes (1 × (10 + 9 + … + 2) = 54, 54
        // mod 11 = 10, 11 − 10 = 1), so it is refused for its eleven equal digits.
        QTest::newRow("eleven equal digits")
            << QList<Card>{{1, "ANA", "111.111.111-11"}}
            << QStringList{"Página 1 — ANA: CPF 111.111.111-11 com dígitos verificadores errados"};
        QTest::newRow("too few digits") << QList<Card>{{1, "ANA", "5299822"}}
                                        << QStringList{"Página 1 — ANA: CPF 5299822 não tem 11 dígitos"};
        // Repeats are compared by digits, not by the written text; BRUNO in between gets no line,
        // and each repeat names the other's page.
        QTest::newRow("same CPF twice, written apart")
            << QList<Card>{{1, "ANA", "529.982.247-25"}, {2, "BRUNO", "111.444.777-35"}, {3, "CARLA", "52998224725"}}
            << QStringList{"Página 1 — ANA: CPF 529.982.247-25 repetido: também na página 3",
                           "Página 3 — CARLA: CPF 52998224725 repetido: também na página 1"};
        // CPFs that fail their check digits get no repeated line here, though both cards carry the
        // same one.
        QTest::newRow("placeholder CPF on two cards")
            << QList<Card>{{1, "ANA", "000.000.000-00"}, {2, "BRUNO", "000.000.000-00"}}
            << QStringList{"Página 1 — ANA: CPF 000.000.000-00 com dígitos verificadores errados",
                           "Página 2 — BRUNO: CPF 000.000.000-00 com dígitos verificadores errados"};
        // Each card lists at most five other pages and counts the rest: page 1 lists 2, 3, 4, 5, 6
        // plus 1 page more, and page 7 lists 1 to 5.
        QList<Card> seven;
        QStringList sevenLines;
        for (int i = 1; i <= 7; ++i)
            seven << Card{i, QStringLiteral("NOME%1").arg(i), "529.982.247-25"};
        for (int i = 1; i <= 7; ++i) {
            QStringList others;
            for (int j = 1; j <= 7 && others.size() < 5; ++j)
                if (j != i)
                    others << QString::number(j);
            sevenLines << QStringLiteral("Página %1 — NOME%1: CPF 529.982.247-25 repetido: também nas páginas %2 e mais 1 página")
                              .arg(i)
                              .arg(others.join(", "));
        }
        QTest::newRow("same CPF on seven cards") << seven << sevenLines;
        // One card's warnings come in the order photo, validity, CPF.
        QTest::newRow("several problems on one card")
            << QList<Card>{{1, "ANA", "123", -30, Photo::None}}
            << QStringList{"Página 1 — ANA: sem foto", "Página 1 — ANA: validade vencida em " + dateIn(-30),
                           "Página 1 — ANA: CPF 123 não tem 11 dígitos"};
    }
    void eachProblem()
    {
        QFETCH(QList<Card>, cards);
        QFETCH(QStringList, expected);
        for (const Card &card : cards)
            insert(card);
        // Unmarked holders are not in the run, nor in its CPF comparison.
        insert(Card{99, "ZULMIRA", cards.first().cpf, -10, Photo::None}, false);

        const auto seen = preview([] { printing::openBatch(); });
        QVERIFY(seen->finished);
        QCOMPARE(seen->lines, expected);
        // Nothing to say: nothing beside the pages.
        QCOMPARE(seen->panelVisible, !expected.isEmpty());
        // The preview opens on the first page, counted from 0.
        QCOMPARE(seen->pageBefore, 0);
    }

    // A photo the register does not give (its table changed by another
    // program) is no missing photo: the check fails with why, and the preview
    // ends its checking on that line.
    void photoTheRegisterDoesNotGive()
    {
        insert(Card{1, "ANA"});
        QSqlQuery q(m_root->sql());
        // Renaming the column makes reading FOTO fail once the warnings reach the photo.
        QVERIFY2(q.exec(QStringLiteral("ALTER TABLE CRACHAS RENAME COLUMN FOTO TO FOTO_ANTIGA")),
                 qPrintable(q.lastError().text()));
        data::Query rows(&DM->FDConn);
        rows.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        rows.open();
        // The warnings are built straight from the marked rows and the connection, without a
        // preview.
        const printing::CardWarnings warnings(printing::ppReportGeralDefinition(), rows, DM->FDConn);
        QString message;
        try {
            // Reading the first page's warnings must throw; returning any lines fails the test.
            const QStringList lines = warnings.warnings(0);
            QFAIL(qPrintable("no failure, but: " + lines.join(u'|')));
        } catch (const quorvel::Failure &failure) {
            message = failure.message();
        }
        const QString start = QStringLiteral("A foto de ANA (código 1) não pôde ser lida do cadastro: ");
        QVERIFY2(message.startsWith(start), qPrintable(message));
        // Only SQLite's error text is known exactly; other engines are held to the message's
        // start.
        if (engine() == data::Engine::SQLite)
            QCOMPARE(message, start + QStringLiteral("no such column: FOTO"));
    }

    // The warnings read of each photo only its start: no value SQLite hands
    // over while they are made comes near a photo's size.
    void onlyThePhotosStartIsRead()
    {
        // Uses SQLite's row trace, so the test runs on the SQLite engine only.
        QUORVEL_SQLITE_ONLY(engine(), "its trace of the rows a statement returns");
        const QSqlDatabase db = DM->FDConn.database();
        // The trace must reach the same SQLite library the driver uses, or it would see none of
        // its rows.
        if (!data::sqlite_direct::available(db))
            QSKIP("Qt's driver carries a SQLite of its own here: its trace is out of reach");
        const QVariant handle = db.driver()->handle();
        // The handle's type name is checked before its data is cast to sqlite3*.
        QVERIFY(handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0);
        sqlite3 *sqlite = *static_cast<sqlite3 *const *>(handle.constData());
        // The late-size photo decodes fully, so any warning for it would come from the check
        // itself.
        QVERIFY(!QImage::fromData(photoBytes(Photo::LateSize)).isNull());

        // Two photos of over 3 MiB and one whose size lies about 325 KB in.
        insert(Card{1, "ANA", "529.982.247-25", 365, Photo::Large});
        insert(Card{2, "BRUNO", "111.444.777-35", 365, Photo::Large});
        insert(Card{3, "CARLA", "123.456.789-09", 365, Photo::LateSize});
        data::Query rows(&DM->FDConn);
        rows.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        rows.open();
        const printing::CardWarnings warnings(printing::ppReportGeralDefinition(), rows, DM->FDConn);

        struct Largest
        {
            int bytes = 0;
            int rows = 0;
        } largest;
        // Called for every row a statement returns: counts the rows and keeps the largest byte
        // size of any column in them.
        const auto watch = [](unsigned, void *context, void *statement, void *) -> int {
            auto *seen = static_cast<Largest *>(context);
            // For a row trace the third argument is the statement that produced the row.
            auto *st = static_cast<sqlite3_stmt *>(statement);
            ++seen->rows;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                seen->bytes = std::max(seen->bytes, sqlite3_column_bytes(st, c));
            return 0;
        };
        // The trace covers only the warnings' own reading of the pages.
        QCOMPARE(sqlite3_trace_v2(sqlite, SQLITE_TRACE_ROW, watch, &largest), SQLITE_OK);
        QStringList lines;
        for (int page = 0; page < warnings.pageCount(); ++page)
            lines << warnings.warnings(page);
        // A mask of 0 removes the trace, so nothing calls back into largest afterwards.
        sqlite3_trace_v2(sqlite, 0, nullptr, nullptr);
        QCOMPARE(lines, QStringList{});
        // At least the three cards' rows went through the trace.
        QVERIFY(largest.rows >= 3);
        // The late JPEG's header needs more than the first part; never a whole large photo.
        QVERIFY2(largest.bytes < 1024 * 1024, qPrintable(QString::number(largest.bytes)));
    }

    // The template's own font and box decide, as the card is drawn.
    void measuredWithTheTemplatesFontAndBox_data()
    {
        QTest::addColumn<int>("pointSize");
        // Thousandths of a millimetre: 81492 is the 81.492 mm the name box has in the built-in
        // card.
        QTest::addColumn<int>("boxWidthUm");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("onBack");
        const QString longName = QStringLiteral("MARIA APARECIDA DA CONCEIÇÃO DOS SANTOS ALBUQUERQUE DE OLIVEIRA");
        QTest::newRow("long name, 10 pt") << 10 << 81492 << longName << true << false;
        QTest::newRow("long name, 4 pt") << 4 << 81492 << longName << false << false;
        QTest::newRow("short name, 10 pt") << 10 << 81492 << QStringLiteral("ANA LIMA") << false << false;
        QTest::newRow("short name, 20 mm box") << 10 << 20000 << QStringLiteral("ANA LIMA SOUZA") << true << false;
        QTest::newRow("short name, 40 mm box") << 10 << 40000 << QStringLiteral("ANA LIMA SOUZA") << false << false;
        // A 120 mm box is wider than the 85 mm card, and the name is still reported cut.
        QTest::newRow("wide box off the card") << 10 << 120000 << longName << true << false;
        QTest::newRow("long name on the back") << 10 << 81492 << longName << true << true;
        QTest::newRow("short name on the back") << 10 << 81492 << QStringLiteral("ANA LIMA") << false << true;
    }
    void measuredWithTheTemplatesFontAndBox()
    {
        QFETCH(int, pointSize);
        QFETCH(int, boxWidthUm);
        QFETCH(QString, name);
        QFETCH(bool, cut);
        QFETCH(bool, onBack);
        report::ReportDefinition definition = printing::ppReportGeralDefinition();
        bool found = false;
        // Every NOME data text gets the row's font size and box width; found makes sure at least
        // one was changed.
        for (report::Element &e : definition.elements) {
            if (e.kind == report::ElementKind::DataText && e.field == QLatin1String("NOME")) {
                e.font.pointSize = pointSize;
                e.box.setWidth(boxWidthUm);
                found = true;
            }
        }
        QVERIFY(found);
        if (onBack) {
            const auto isName = [](const report::Element &e) { return e.field == QLatin1String("NOME"); };
            // The name element is copied to the back before being removed from the front; the
            // warning then says "verso do cartão".
            definition.backElements = {*std::find_if(definition.elements.cbegin(), definition.elements.cend(), isName)};
            definition.elements.removeIf(isName);
            definition.hasBack = true;
        }
        // Overwrites the batch template in the data root, which openBatch then loads.
        QFile file(m_root->root() + QStringLiteral("/modelos/Modelo01.rtm"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(report::writeTemplate(definition));
        file.close();
        insert(Card{1, name});
        const auto seen = preview([] { printing::openBatch(); });
        QVERIFY(seen->finished);
        const QString where = onBack ? QStringLiteral("verso do cartão") : QStringLiteral("cartão");
        QCOMPARE(seen->lines, cut ? QStringList{"Página 1 — " + name + ": o nome não cabe no " + where + " e sai cortado"}
                                  : QStringList{});
    }

    // A click on a warning shows its card; the print flow is untouched.
    void clickGoesToTheCard()
    {
        // The CPFs of cards 1, 2 and 5 pass their check digits, so only cards 3 and 4 give
        // warnings.
        insert(Card{1, "ANA", "123.456.789-09"});
        insert(Card{2, "BRUNO", "246.813.579-28"});
        insert(Card{3, "CARLA", "529.982.247-25", -2});
        insert(Card{4, "DANIEL", "111.444.777-35", 365, Photo::None});
        insert(Card{5, "EDUARDO", "98765432100"});
        // Row 1 is the second warning, DANIEL's on page 4.
        const auto seen = preview([] { printing::openBatch(); }, 1);
        QCOMPARE(seen->title, QStringLiteral("2 avisos antes de imprimir, em 2 cartões"));
        QCOMPARE(seen->lines,
                 (QStringList{"Página 3 — CARLA: validade vencida em " + dateIn(-2), "Página 4 — DANIEL: sem foto"}));
        // Pages count from 0, so 3 is page 4.
        QCOMPARE(seen->pageAfterClick, 3);
        QCOMPARE(seen->outlineAfterClick, QStringLiteral("DANIEL"));
    }

    // The single badge's preview is checked the same way.
    void singleBadge()
    {
        // Not marked for the batch, yet the single badge takes it by its code.
        insert(Card{7, "ANA", "529.982.247-24", -1}, false);
        const auto seen = preview([] { printing::openSingleBadge([] { return QStringLiteral("7"); }); });
        QCOMPARE(seen->lines, (QStringList{"Página 1 — ANA: validade vencida em " + dateIn(-1),
                                           "Página 1 — ANA: CPF 529.982.247-24 com dígitos verificadores errados"}));
        // One card makes the title say "cartão", singular.
        QCOMPARE(seen->title, QStringLiteral("2 avisos antes de imprimir, em 1 cartão"));
    }

    void cpfCheckDigits_data()
    {
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<bool>("valid");
        QTest::newRow("punctuated") << "529.982.247-25" << true;
        QTest::newRow("digits only") << "11144477735" << true;
        // For 123456789 the weighted sum 10×1 + 9×2 + … + 2×9 = 210 leaves 210 mod 11 = 1, and a
        // remainder below 2 makes the first check digit 0.
        QTest::newRow("first check digit 0") << "123.456.789-09" << true;
        QTest::newRow("second digit wrong") << "529.982.247-24" << false;
        QTest::newRow("first digit wrong") << "529.982.247-35" << false;
        QTest::newRow("all alike") << "000.000.000-00" << false;
        QTest::newRow("ten digits") << "5299822472" << false;
        QTest::newRow("twelve digits") << "529982247250" << false;
        QTest::newRow("empty") << "" << false;
    }
    void cpfCheckDigits()
    {
        QFETCH(QString, cpf);
        QFETCH(bool, valid);
        // cpfValid is static and needs no database or template.
        QCOMPARE(printing::CardWarnings::cpfValid(cpf), valid);
    }
};

QTEST_MAIN(TestCardWarnings)
#include "tst_cardwarnings.moc"
