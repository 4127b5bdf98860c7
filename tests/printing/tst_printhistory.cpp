// The print history on both engines: the rows a print job writes and their
// copy numbers, two desks printing the same holder at once, nothing for a job
// cancelled or cut short, the field "VIA" on the card and the reprint
// warning beside the preview; jobs go through a print server of the test's own.
#include "CupsServer.h"
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "TestPages.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "data/PrintHistory.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/SystemUser.h"
#include "data/uDM.h"
#include "platform/report/PreviewWarnings.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "printing/BadgeReports.h"
#include "printing/CardHistory.h"
#include "printing/SingleBadge.h"
#include "printing/uFormImpressaoGeral.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

using namespace quorvel;
using quorvel::data::Engine;
using quorvel::data::PrintHistory;

namespace {

// A history row as the test reads it back.
struct Row
{
    // Fields follow the column order of the SELECT in rows(): CRACHA_ID, VIA, TIPO, MODELO,
    // MODELO_SHA256, IMPRESSORA, OPERADOR, ESTACAO. The code is a qint64 so ids past 32 bits, such
    // as 3000000000 in copiesCountedPerHolder, come back intact.
    qint64 code;
    int copy;
    QString kind;
    QString templateName;
    // Read back trimmed, so any trailing blanks the stored value carries do not upset the
    // comparison with sha256Of's 64 hex digits.
    QString sha;
    QString printer;
    QString user;
    QString desk;
};

} // namespace

// Through initTestCase_data, QtTest runs every test function once per engine row. init builds a
// fresh data root and data module before each test and cleanup tears them down, so no history row
// from one test reaches the next. The print server alone is shared across tests.
class TstPrintHistory : public QObject
{
    Q_OBJECT
    static constexpr char kJobName[] = "Historico";
    // Recreated in init and reset in cleanup, only after m_dm is gone.
    std::unique_ptr<TempDataRoot> m_root;
    // The global DM points at this object while a test runs; cleanup clears DM before resetting
    // it.
    std::unique_ptr<TDM> m_dm;
    // Created on the first call to cups() and kept until cleanupTestCase, so the server starts at
    // most once per run.
    std::unique_ptr<CupsServer> m_cups;

    static Engine engine() { return QUORVEL_ENGINE(); }

    // Leaves m_cups set even when the server is not running, so the tests that get nullptr back
    // can still read m_cups->whyNot() in their skip message.
    CupsServer *cups()
    {
        if (!m_cups)
            m_cups = std::make_unique<CupsServer>();
        return m_cups->isRunning() ? m_cups.get() : nullptr;
    }

    // Ends in a slash, so callers append only a file name.
    QString modelos() const { return m_root->root() + QStringLiteral("/modelos/"); }

    // The default templates, their jobs named apart from other tests' ("Historico");
    // the batch one with the copy number added beside "Sócio(a):".
    void installTemplates()
    {
        // Each run reads the templates from the resources and writes them into the data root, so a
        // test that rewrites Modelo01.rtm does not affect the next one.
        for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"}) {
            report::ReportDefinition d = report::readTemplateFile(QStringLiteral(":/modelos/") + QLatin1String(name));
            // Gives the jobs the name kJobName, which lets removeJobs find this test's PDFs and
            // leave other tests' PDFs alone.
            d.page.documentName = QString::fromLatin1(kJobName);
            // Only the batch template gets the copy field. The single badge's Modelo02.rtm is
            // written back unchanged apart from its job name.
            if (QLatin1String(name) == QLatin1String("Modelo01.rtm")) {
                report::Element via;
                via.kind = report::ElementKind::DataText;
                via.name = QStringLiteral("DBTextVia");
                via.box = QRect(60000, 19050, 22000, 4763);
                via.pipeline = d.pipeline;
                // Binding to CardHistory::kCopyField is what makes the preview show texts such as
                // "2ª VIA" on a reprinted card.
                via.field = QString::fromLatin1(printing::CardHistory::kCopyField);
                via.font.bold = true;
                via.alignment = report::TextAlignment::Right;
                d.elements.append(via);
            }
            QFile file(modelos() + QLatin1String(name));
            // QVERIFY returns only from this helper. A failed write marks the test as failed, but
            // init still goes on.
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(report::writeTemplate(d));
        }
    }

    // The print server's PDFs of this test's jobs, once the queue is done with them.
    void removeJobs(int waitMs = 20000)
    {
        // With no running server there is no queue output to clear.
        if (!m_cups || !m_cups->isRunning())
            return;
        // Gives the queue up to waitMs to deliver the job before the folder is scanned. The
        // cancelled case passes 1 because nothing reaches the server.
        m_cups->waitForPdf(QString::fromLatin1(kJobName), waitMs);
        QDir out(CupsServer::outputFolder());
        // The wildcard pattern keeps any PDF whose name lacks kJobName.
        for (const QString &pdf : out.entryList({QStringLiteral("*%1*.pdf").arg(QLatin1String(kJobName))}, QDir::Files))
            out.remove(pdf);
    }

    // Hashes the installed file exactly as it sits on disk, as lowercase hex. Returns an empty
    // string when the file cannot be opened.
    QString sha256Of(const char *name) const
    {
        QFile file(modelos() + QLatin1String(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }

    // Adds a badge holder with an empty CPF, an empty photo and a validity one year from today in
    // ISO form. marked sets IMPRIME to 1. In singleAndBatchThroughThePrintService the unmarked
    // CARLA is left out, so the batch sends only two pages.
    void holder(int id, const QString &name, bool marked)
    {
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CPF, VALIDADE, FOTO, IMPRIME) VALUES (?,?,?,?,?,?)"));
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(QString());
        q.addBindValue(QDate::currentDate().addYears(1).toString(QStringLiteral("yyyy-MM-dd")));
        q.addBindValue(QByteArray());
        q.addBindValue(marked ? 1 : 0);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // A card issued `daysAgo` days ago, written as another desk would have.
    void issuedBefore(int id, int copy, int daysAgo)
    {
        // The row is written straight into EMISSOES as desk balcao2 with operator joao, bypassing
        // PrintHistory.
        QSqlQuery q(m_root->sql());
        // On Postgres the timestamp text is bound through CAST(? AS TIMESTAMP); on the other
        // engine it is bound as is. Example: daysAgo 30 yields the date 30 days before today at
        // 10:00:00.
        q.prepare(QStringLiteral("INSERT INTO EMISSOES (CRACHA_ID, DATA_HORA, OPERADOR, ESTACAO, TIPO, MODELO, "
                                 "MODELO_SHA256, IMPRESSORA, VIA) VALUES (?, %1, 'joao', 'balcao2', 'UNICA', "
                                 "'Modelo02.rtm', '', 'Zebra', ?)")
                      .arg(m_root->isPostgres() ? QStringLiteral("CAST(? AS TIMESTAMP)") : QStringLiteral("?")));
        q.addBindValue(id);
        q.addBindValue(QDateTime(QDate::currentDate().addDays(-daysAgo), QTime(10, 0))
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.addBindValue(copy);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Returns every history row in insertion order. A failed query only logs a warning and yields
    // an empty list, so the caller's comparison fails instead of the helper aborting.
    QList<Row> rows()
    {
        QList<Row> out;
        QSqlQuery q(m_root->sql());
        if (!q.exec(QStringLiteral("SELECT CRACHA_ID, VIA, TIPO, MODELO, MODELO_SHA256, IMPRESSORA, OPERADOR, ESTACAO "
                                   "FROM EMISSOES ORDER BY ID")))
            qWarning() << q.lastError().text();
        while (q.next())
            out.append(Row{q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                           q.value(4).toString().trimmed(), q.value(5).toString(), q.value(6).toString(),
                           q.value(7).toString()});
        return out;
    }

    // Gives (holder, copy) pairs in the same ID order as rows().
    QList<QPair<qint64, int>> copies()
    {
        QList<QPair<qint64, int>> out;
        for (const Row &r : rows())
            out.append({r.code, r.copy});
        return out;
    }

    template<typename F>
    static void command(F f)
    {
        messages::guard(f);
    }

    // In an open preview: Imprimir, the print dialog accepted as shown.
    static QString printFromPreview(QWidget *preview)
    {
        dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
        preview->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
        return preview->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
    }

    // Whether the preview's search finds the text on some page.
    static bool previewFinds(QWidget *preview, const QString &text)
    {
        preview->findChild<QLineEdit *>(QStringLiteral("edtLocalizar"))->setText(text);
        preview->findChild<QAction *>(QStringLiteral("actLocalizarProxima"))->trigger();
        return preview->findChild<QLabel *>(QStringLiteral("lblStatus"))
            ->text()
            .endsWith(QStringLiteral("\"%1\" encontrado").arg(text));
    }

private Q_SLOTS:
    void initTestCase_data() { testengines::addEngineRows(); }

    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }

    // The shared print server is stopped once, after every test and engine row has run.
    void cleanupTestCase() { m_cups.reset(); }

    // Order matters here. The history table and templates must exist before TDM opens the root,
    // and DM must point at it for the code under test.
    void init()
    {
        QUORVEL_REQUIRE_ENGINE(engine());
        m_root = std::make_unique<TempDataRoot>(TempDataRoot::WithChangeRecord, engine());
        m_root->addHistoryTable();
        installTemplates();
        m_dm = std::make_unique<TDM>(m_root->root());
        DM = m_dm.get();
    }

    void cleanup()
    {
        // Every answer a test registered must have been consumed. Otherwise a dialog the test
        // expected never opened.
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        // DM is cleared before m_dm is destroyed, so the global never points at a freed module.
        DM = nullptr;
        m_dm.reset();
        m_root.reset();
    }

    // Each job in one transaction; a holder's copies counted 1, 2, ... over
    // every job, whatever else the job holds; the job's details on each row.
    void copiesCountedPerHolder()
    {
        data::PrintJob job;
        // A fixed hand-over time lets the test compare the dates that cardsOf, lastIssues and
        // issuedBetween return.
        job.handedOver = QDateTime(QDate(2026, 11, 3), QTime(14, 5, 9));
        job.operatorName = QStringLiteral("maria");
        job.desk = QStringLiteral("balcao1");
        job.templateName = QStringLiteral("Modelo02.rtm");
        // A made-up 64-character digest. record stores it as given rather than hashing a file.
        job.templateSha256 = QString(64, u'a');
        job.printerName = QStringLiteral("Zebra ZXP Series 3 USB Card Printer");
        job.codes = {7};
        // This is the first job for holder 7, so its copy number is 1.
        QCOMPARE(PrintHistory::record(m_dm->FDConn, job), QList<int>{1});
        job.batch = true;
        // In the batch, 5 gets its first copy, 7 its second and 3000000000 its first. Each holder
        // is counted alone, whatever the job's position or other codes.
        job.codes = {5, 7, 3000000000LL};
        job.handedOver = job.handedOver.addDays(1);
        QCOMPARE(PrintHistory::record(m_dm->FDConn, job), (QList<int>{1, 2, 1}));
        job.codes = {7};
        // Holder 7 is on its third job, so copy 3 is returned.
        QCOMPARE(PrintHistory::record(m_dm->FDConn, job), QList<int>{3});

        // Row order follows the order of recording, holder by holder within a job.
        QCOMPARE(copies(), (QList<QPair<qint64, int>>{{7, 1}, {5, 1}, {7, 2}, {3000000000LL, 1}, {7, 3}}));
        const QList<data::IssuedCard> seven = PrintHistory::cardsOf(m_dm->FDConn, 7);
        QCOMPARE(seven.size(), 3);
        // The first card equals the first job's time, so cardsOf lists a holder's cards oldest
        // first.
        QCOMPARE(seven.first().issued, QDateTime(QDate(2026, 11, 3), QTime(14, 5, 9)));
        QVERIFY(!seven.first().batch && seven.at(1).batch);
        QCOMPARE(seven.at(1).operatorName, QStringLiteral("maria"));
        QCOMPARE(seven.at(1).desk, QStringLiteral("balcao1"));
        QCOMPARE(seven.at(1).printerName, job.printerName);
        QCOMPARE(seven.at(1).templateSha256, QString(64, u'a'));
        // Holder 9 was never printed and is absent from the result, so the size is 2. Holder 7's
        // latest issue is its third copy. Its date is 4 November, because handedOver moved by one
        // day only once.
        const auto last = PrintHistory::lastIssues(m_dm->FDConn, {7, 5, 9});
        QCOMPARE(last.size(), 2);
        QCOMPARE(last.value(7).copies, 3);
        QCOMPARE(last.value(7).issued.date(), QDate(2026, 11, 4));
        QCOMPARE(last.value(5).copies, 1);
        // A single-day range includes that day. On 4 November there are three batch rows plus the
        // last single one, which makes 4; on 3 November there is 1.
        const QList<data::IssuedCard> inPeriod =
            PrintHistory::issuedBetween(m_dm->FDConn, QDate(2026, 11, 4), QDate(2026, 11, 4));
        QCOMPARE(inPeriod.size(), 4);
        QCOMPARE(PrintHistory::issuedBetween(m_dm->FDConn, QDate(2026, 11, 3), QDate(2026, 11, 3)).size(), 1);

        // Each issued card is a change of its holder's, in the same transaction.
        QSqlQuery changes(m_root->sql());
        // The change log is read in SEQ order. Each history row must have a matching action
        // "Emissão (nª via)" with the holder's code, in the same order.
        QVERIFY(changes.exec(QStringLiteral("SELECT ACAO, CODIGO FROM ALTERACOES ORDER BY SEQ")));
        QStringList recorded;
        while (changes.next())
            recorded << changes.value(0).toString() + u'|' + changes.value(1).toString();
        QCOMPARE(recorded, (QStringList{QStringLiteral("Emissão (1ª via)|7"), QStringLiteral("Emissão (1ª via)|5"),
                                        QStringLiteral("Emissão (2ª via)|7"), QStringLiteral("Emissão (1ª via)|3000000000"),
                                        QStringLiteral("Emissão (3ª via)|7")}));
    }

    // Two desks print the same holders at the same moment: every copy number
    // is given once, none skipped, and no job fails.
    void twoDesksAtOnce()
    {
        // The settings are read once, so each thread can open its own connection.
        const data::DatabaseSettings settings = data::DatabaseSettings::read(m_root->root());
        constexpr int kJobs = 15;
        QStringList failures;
        std::mutex failuresLock;
        const auto desk = [&](const QString &name) {
            try {
                // Each thread opens its own connection; the two desks share no connection and no
                // transaction.
                data::Connection connection;
                connection.open(settings, m_root->databasePath());
                data::PrintJob job;
                job.desk = name;
                job.codes = {1, 2};
                // 15 jobs per desk, each with holders 1 and 2, give each holder 30 copies in all.
                for (int i = 0; i < kJobs; ++i) {
                    job.handedOver = QDateTime::currentDateTime();
                    data::PrintHistory::record(connection, job);
                }
            } catch (const Failure &f) {
                const std::lock_guard lock(failuresLock);
                failures << f.message();
            }
        };
        std::thread a(desk, QStringLiteral("balcao1"));
        std::thread b(desk, QStringLiteral("balcao2"));
        a.join();
        b.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
        for (const qint64 code : {1, 2}) {
            QList<int> numbers;
            for (const Row &r : rows())
                if (r.code == code)
                    numbers << r.copy;
            // Sorting ignores which desk got which number. Matching 1..30 proves that no number
            // was repeated or skipped.
            std::sort(numbers.begin(), numbers.end());
            QList<int> expected;
            for (int n = 1; n <= 2 * kJobs; ++n)
                expected << n;
            QCOMPARE(numbers, expected);
        }
    }

    // A single badge and then a batch through the print server: exactly their
    // rows, with the copy numbers the cards carried, the template's file and
    // digest, the printer, the operator and the desk. The batch's preview
    // warns of the holder printed today and shows "2ª VIA" on that card.
    void singleAndBatchThroughThePrintService()
    {
        if (!cups())
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        holder(1, QStringLiteral("ANA"), true);
        holder(2, QStringLiteral("BRUNO"), true);
        holder(3, QStringLiteral("CARLA"), false);

        QString status;
        // This answers the preview window. printFromPreview registers the nested answer for the
        // print dialog while the preview is open.
        dialogs::answer([&](QWidget *preview) {
            status = printFromPreview(preview);
            static_cast<QDialog *>(preview)->reject();
        });
        // The single badge asks for a code, and the supplier answers holder 1.
        command([] { printing::openSingleBadge([] { return QStringLiteral("1"); }); });
        QVERIFY2(status.contains(QLatin1String("enviada")), qPrintable(status));
        QList<Row> got = rows();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].code, qint64(1));
        QCOMPARE(got[0].copy, 1);
        QCOMPARE(got[0].kind, QStringLiteral("UNICA"));
        QCOMPARE(got[0].templateName, QStringLiteral("Modelo02.rtm"));
        QCOMPARE(got[0].sha, sha256Of("Modelo02.rtm"));
        // The printer stored is the print server's queue, since the job went there.
        QCOMPARE(got[0].printer, m_cups->queue());
        QCOMPARE(got[0].user, data::systemUserName());
        QCOMPARE(got[0].desk, data::deskName());

        QStringList warnings;
        // firstCopyShown starts true, so the check after the batch fails if the preview never ran.
        bool secondCopyShown = false, firstCopyShown = true, thirdAfterPrint = false;
        dialogs::answer([&](QWidget *preview) {
            auto *panel = preview->findChild<report::TPreviewWarnings *>();
            // The reprint warnings are built only once the panel reports it has finished. Inside
            // this lambda a failed QTRY_VERIFY returns from the lambda.
            QTRY_VERIFY(panel && panel->isFinished());
            // The cards have no photo: only the reprints matter here.
            for (const report::PreviewWarning &w : panel->warnings())
                if (w.text.contains(QStringLiteral("já impresso")))
                    warnings << w.text;
            // ANA was printed once moments earlier, so her batch card is her second and shows "2ª
            // VIA".
            secondCopyShown = previewFinds(preview, QStringLiteral("2ª VIA"));
            firstCopyShown = previewFinds(preview, QStringLiteral("1ª VIA"));
            status = printFromPreview(preview);
            // Printed again from the same preview, ANA's card would be her third.
            thirdAfterPrint = previewFinds(preview, QStringLiteral("3ª VIA"));
            static_cast<QDialog *>(preview)->reject();
        });
        command([] { printing::openBatch(); });
        // Two pages, for ANA and BRUNO; CARLA is not marked.
        QVERIFY2(status.contains(QStringLiteral("2 página(s) enviada(s)")), qPrintable(status));
        const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
        // Only ANA warns, with today's date, because the single badge just printed her first copy.
        QCOMPARE(warnings, QStringList{QStringLiteral("ANA: já impresso em %1 (1ª via)").arg(today)});
        QVERIFY(secondCopyShown);
        QVERIFY2(!firstCopyShown, "a first copy carries no number");
        QVERIFY(thirdAfterPrint);

        got = rows();
        // The rows are the single badge for 1, then the batch's second copy for 1 and first for 2.
        QCOMPARE(copies(), (QList<QPair<qint64, int>>{{1, 1}, {1, 2}, {2, 1}}));
        // Rows 1 and 2 are the batch ones: kind GERAL, from Modelo01.rtm with that file's digest.
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(got[i].kind, QStringLiteral("GERAL"));
            QCOMPARE(got[i].templateName, QStringLiteral("Modelo01.rtm"));
            QCOMPARE(got[i].sha, sha256Of("Modelo01.rtm"));
        }
        removeJobs();
    }

    // A batch of cards with a back, to a queue that prints both sides: one
    // job of a front and its back per card, in name order, asking for both
    // sides; one row per card.
    void twoSidedBatchThroughThePrintService()
    {
        if (!cups())
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        const QString queue = QStringLiteral("CartaoFrenteVerso");
        // The two-sided queue is added only when the system does not already know it.
        if (QPrinterInfo::printerInfo(queue).isNull())
            QVERIFY(m_cups->addQueue(queue, true));
        // Modelo01.rtm is rewritten for this test alone, with a back holding a fixed label and the
        // holder's name.
        report::ReportDefinition d = report::readTemplateFile(modelos() + QStringLiteral("Modelo01.rtm"));
        d.page.printerName = queue;
        report::Element verso;
        verso.kind = report::ElementKind::Label;
        verso.name = QStringLiteral("LabelVerso");
        verso.box = QRect(5000, 5000, 40000, 6000);
        verso.text = QStringLiteral("VERSO DO CARTÃO");
        report::Element nome = verso;
        nome.kind = report::ElementKind::DataText;
        nome.name = QStringLiteral("DBTextVerso");
        // The name is copied from the label, made a data field and moved lower so the two do not
        // overlap.
        nome.box.moveTop(20000);
        nome.pipeline = d.pipeline;
        nome.field = QStringLiteral("NOME");
        d.hasBack = true;
        d.backElements = {verso, nome};
        {
            QFile file(modelos() + QStringLiteral("Modelo01.rtm"));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(report::writeTemplate(d));
        }
        // The ids are out of name order (CARLA 1, ANA 2, BRUNO 3), so the checks below show the
        // batch follows names, not ids.
        holder(1, QStringLiteral("CARLA"), true);
        holder(2, QStringLiteral("ANA"), true);
        holder(3, QStringLiteral("BRUNO"), true);

        QString status;
        int cards = 0;
        dialogs::answer([&](QWidget *preview) {
            // The first top-level node of the structure tree holds one child per card.
            cards = preview->findChild<QTreeWidget *>(QStringLiteral("tvEstrutura"))->topLevelItem(0)->childCount();
            status = printFromPreview(preview);
            static_cast<QDialog *>(preview)->reject();
        });
        command([] { printing::openBatch(); });
        QCOMPARE(cards, 3);
        // Six pages: three cards, each with a front and a back.
        QVERIFY2(status.contains(QStringLiteral("6 página(s) enviada(s)")), qPrintable(status));
        QVERIFY2(!m_cups->waitForPdf(QString::fromLatin1(kJobName)).isEmpty(), qPrintable(m_cups->errorLog()));
        QCOMPARE(m_cups->lastJobAttribute(QStringLiteral("sides")), QStringLiteral("two-sided-long-edge"));
        const QStringList documents = m_cups->lastJobDocuments();
        QCOMPARE(documents.size(), 1);
        QCOMPARE(pdfcheck::pageCount(documents.first()), 6);
        const QStringList names{QStringLiteral("ANA"), QStringLiteral("BRUNO"), QStringLiteral("CARLA")};
        for (int card = 0; card < 3; ++card) {
            // PDF pages are counted from 1. Card 0 takes pages 1 and 2, and card 2 takes pages 5
            // and 6.
            const QString front = pdfcheck::pageText(documents.first(), 2 * card + 1);
            const QString back = pdfcheck::pageText(documents.first(), 2 * card + 2);
            QVERIFY2(front.contains(names[card]) && !front.contains(QStringLiteral("VERSO")), qPrintable(front));
            QVERIFY2(back.contains(names[card]) && back.contains(QStringLiteral("VERSO DO CARTÃO")), qPrintable(back));
        }
        // Rows come in print order: ANA (2), BRUNO (3), then CARLA (1).
        QCOMPARE(copies(), (QList<QPair<qint64, int>>{{2, 1}, {3, 1}, {1, 1}}));
        removeJobs();
    }

    // Only what lies within 30 days is a reprint worth a warning.
    void reprintWarningWithinThirtyDays()
    {
        holder(1, QStringLiteral("ANA"), true);
        holder(2, QStringLiteral("BRUNO"), true);
        holder(3, QStringLiteral("CARLA"), true);
        // ANA has copies 40 and 30 days back and BRUNO one 31 days back. Only ANA's 30-day copy
        // lies within the window, and it was her second.
        issuedBefore(1, 1, 40);
        issuedBefore(1, 2, 30);
        issuedBefore(2, 1, 31);
        QStringList warnings;
        dialogs::answer([&](QWidget *preview) {
            auto *panel = preview->findChild<report::TPreviewWarnings *>();
            QTRY_VERIFY(panel && panel->isFinished());
            for (const report::PreviewWarning &w : panel->warnings())
                if (!w.text.endsWith(QStringLiteral("sem foto")))
                    warnings << QStringLiteral("%1 %2").arg(w.page).arg(w.text);
            static_cast<QDialog *>(preview)->reject();
        });
        command([] { printing::openBatch(); });
        const QString day = QDate::currentDate().addDays(-30).toString(QStringLiteral("dd/MM/yyyy"));
        // The warning is on page 0, ANA's card, and cites the most recent copy with its date 30
        // days back.
        QCOMPARE(warnings, QStringList{QStringLiteral("0 ANA: já impresso em %1 (2ª via)").arg(day)});
        // The preview was closed without printing, so only the three seeded rows remain.
        QCOMPARE(rows().size(), 3);
    }

    // A job the operator cancels in the print dialog, or one cut short by a
    // page that cannot be read (a card with a back: also between its front and
    // its back), writes no row; the same job whole writes one a card.
    void cancelledOrCutShortWritesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("sides");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("dialog cancelled") << "cancel" << 1 << 0;
        QTest::newRow("cut short at the second card") << "unreadable" << 1 << 0;
        QTest::newRow("whole") << "whole" << 1 << 3;
        QTest::newRow("two-sided, cut short at the second card") << "unreadable" << 2 << 0;
        QTest::newRow("two-sided, cut short after a front") << "unreadable back" << 2 << 0;
        QTest::newRow("two-sided, whole") << "whole" << 2 << 3;
    }
    // The CardHistory and preview are built by hand over TestPages, with the history as the
    // preview's job observer. This lets the test make a page or back unreadable.
    void cancelledOrCutShortWritesNothing()
    {
        QFETCH(QString, how);
        QFETCH(int, sides);
        QFETCH(int, rowsAfter);
        if (!cups())
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        holder(1, QStringLiteral("ANA"), true);
        holder(2, QStringLiteral("BRUNO"), true);
        holder(3, QStringLiteral("CARLA"), true);
        data::Query cards(&m_dm->FDConn);
        cards.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        cards.open();
        report::Report batch(printing::ppReportGeralDefinition());
        batch.setTemplateFileName(modelos() + QStringLiteral("Modelo01.rtm"));
        batch.loadFromFile();
        printing::CardHistory history(cards, m_dm->FDConn, batch, true);
        // Three pages stand for the three marked holders.
        TestPages pages(3);
        pages.m_documentName = QString::fromLatin1(kJobName);
        pages.m_sides = sides;
        // Index 1 is the second page, as the expected message "A página 2" confirms.
        if (how == QLatin1String("unreadable"))
            pages.m_unreadablePage = 1;
        if (how == QLatin1String("unreadable back"))
            pages.m_unreadableBack = 1;
        report::TPrintPreview preview(pages, QString());
        preview.setJobObserver(&history);
        // Set only for the unreadable cases. It keeps the text of the message box that the OK
        // answer closes.
        std::shared_ptr<dialogs::Seen> box;
        if (how == QLatin1String("cancel")) {
            dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
        } else {
            dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
            if (how.startsWith(QLatin1String("unreadable")))
                box = dialogs::answerButton(QStringLiteral("OK"));
        }
        preview.actImprimirExecute();
        if (box)
            QVERIFY2(box->text.startsWith(how == QLatin1String("unreadable") ? QStringLiteral("A página 2 não pôde ser lida")
                                                                             : QStringLiteral("O verso 2 não pôde ser lido")),
                     qPrintable(box->text));
        // A cancelled or cut-short job writes nothing. A whole job writes one row per card, one or
        // two sides alike.
        QCOMPARE(rows().size(), rowsAfter);
        if (rowsAfter > 0)
            QCOMPARE(copies(), (QList<QPair<qint64, int>>{{1, 1}, {2, 1}, {3, 1}}));
        // A cancelled job never reaches the server, so waiting 1 ms is enough.
        removeJobs(how == QLatin1String("cancel") ? 1 : 20000);
    }

    // A register from before the history prints as ever and keeps nothing:
    // no field "VIA", no warning, no row, no failure.
    void olderRegisterPrintsAsBefore()
    {
        {
            // Dropping EMISSOES makes the register look as it did before the history existed. The
            // query is scoped so it is gone before the rest runs.
            QSqlQuery q(m_root->sql());
            QVERIFY2(q.exec(QStringLiteral("DROP TABLE EMISSOES")), qPrintable(q.lastError().text()));
        }
        holder(1, QStringLiteral("ANA"), true);
        data::Query cards(&m_dm->FDConn);
        cards.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        cards.open();
        report::Report batch(printing::ppReportGeralDefinition());
        printing::CardHistory history(cards, m_dm->FDConn, batch, true);
        // Without the table the history is off. Every query below returns empty, and the print
        // callbacks run without a failure.
        QVERIFY(!history.isOn());
        QCOMPARE(history.copyText(0), QString());
        QCOMPARE(history.reprintWarning(0, QDate::currentDate()), QString());
        history.aboutToPrint({0});
        history.handedOver({0}, QStringLiteral("Zebra"));
        QVERIFY(!PrintHistory::available(m_dm->FDConn));
    }
};

// QTEST_MAIN creates the application object that initTestCase then configures.
QTEST_MAIN(TstPrintHistory)
#include "tst_printhistory.moc"
