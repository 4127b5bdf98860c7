// The two print windows on the real widgets: the print run's order, the rows
// each run prints, the template errors, and the batch printed through a real
// print service.
#include "CupsServer.h"
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "SystemDifferences.h"
#include "TempDataRoot.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "app/uPrincipal.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "platform/report/PagePrinter.h"
#include "platform/report/PreviewPageView.h"
#include "platform/report/PreviewThumbnails.h"
#include "platform/report/PrintPreview.h"
#include "platform/report/TemplateFile.h"
#include "calibration/uCalibrarImpressora.h"
#include "printing/BadgeReports.h"
#include "printing/CardPipeline.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "printing/SingleBadge.h"
#include "printing/uFormImpressaoGeral.h"
#include "printing/uFormImpressaoUnica.h"
#include "registration/uCadastro.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QRadioButton>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>
#include <QtEndian>
#include <memory>

using namespace quorvel;

namespace {

// What a preview showed: its outline's card nodes and its page count text.
struct Shown
{
    // Set only when the answered dialog is a report::TPrintPreview; any other dialog handed to the
    // answerer leaves it false.
    bool appeared = false;
    // Text of each child of the outline's first top-level item, in tree order, so a batch of three
    // reads as three names and a blank card as one entry.
    QStringList cards;
    // Raw text of the lblTotalPaginas label, such as "de 3"; callers trim or search it rather than
    // compare it whole.
    QString pages;
    bool frameOnScreen = false; // a print window was visible behind it
};

// True when either global print window exists and is visible. Answerers call it when a dialog
// opens, to tell whether the preview or error box came before its window was shown.
bool printWindowOnScreen()
{
    return (FormImpressaoGeral && FormImpressaoGeral->isVisible())
           || (FormImpressaoUnica && FormImpressaoUnica->isVisible());
}

// Builds an answerer for the next modal dialog. It records what the preview shows, runs `then`
// while the preview is still open, and then rejects it. The Shown is shared, so the caller reads
// it after the command returns.
dialogs::Action readPreview(std::shared_ptr<Shown> shown, dialogs::Action then = {})
{
    // Captures `shown` and `then` by value because the answerer runs later, inside the command's
    // modal call, after this function has returned.
    return [shown, then](QWidget *dialog) {
        shown->appeared = qobject_cast<report::TPrintPreview *>(dialog) != nullptr;
        shown->frameOnScreen = printWindowOnScreen();
        // Only the first top-level node's children are read; a missing outline or an empty tree
        // leaves `cards` empty, and tests that expect names then fail on the comparison.
        if (auto *outline = dialog->findChild<QTreeWidget *>(QStringLiteral("tvEstrutura")))
            if (QTreeWidgetItem *top = outline->topLevelItem(0))
                for (int i = 0; i < top->childCount(); ++i)
                    shown->cards << top->child(i)->text(0);
        if (auto *count = dialog->findChild<QLabel *>(QStringLiteral("lblTotalPaginas")))
            shown->pages = count->text();
        // Runs before the reject so the follow-up can still search, page, print or paint in the
        // open preview.
        if (then)
            then(dialog);
        // Rejecting ends the preview's modal loop, which lets the command that opened it return to
        // the test.
        static_cast<QDialog *>(dialog)->reject();
    };
}

// Encodes a flat image of one colour as a JPEG at quality 95, for use as a FOTO blob. A single
// flat fill keeps the decoded colour close to the original, well inside pixelsNear's threshold.
QByteArray jpegOf(const QColor &color, QSize size = QSize(160, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// How many pixels of the picture are near `color` (a photo of one colour on it).
int pixelsNear(const QImage &picture, const QColor &color)
{
    // Converting first gives pixelColor one known format, whatever format the grabbed or decoded
    // image has.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when the three channel distances sum to less than 60. For example,
            // (10,160,5) against (0,170,0) gives 10+10+5 = 25 and counts, while white against that
            // green is far over. The comparison adds 0 or 1.
            count += qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue()) < 60;
        }
    return count;
}

} // namespace

// Each test gets a fresh data root, freshly written templates and a TDM in init(), and loses them
// in cleanup(). The print server outlives the tests and is only stopped in cleanupTestCase.
class TstPrintWindows : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    // Installed as the global DM in init(); the global is cleared before this is reset, so no
    // window is left pointing at a deleted module.
    std::unique_ptr<TDM> m_dm;
    // Created on first use by cups() and kept for the whole run, even when it failed to start, so
    // later skips can report whyNot().
    std::unique_ptr<CupsServer> m_cups;

    // A print server of the test's own, started once for the tests that print.
    CupsServer *cups()
    {
        // The server is built only once: a server that failed to start is not retried, and every
        // later call returns null.
        if (!m_cups)
            m_cups = std::make_unique<CupsServer>();
        // Null means no print server; tests that print then skip or leave out their printing
        // steps.
        return m_cups->isRunning() ? m_cups.get() : nullptr;
    }

    // The photo box of the batch card, in pixels at `dpi`.
    static QSize photoBox(int dpi)
    {
        // Uses the first DataPicture element of the batch definition. Its box is in units of
        // 1/25400 inch, so a width of 25400 at 300 dpi gives 300 px; ceil rounds any fraction up
        // to a whole pixel. An empty size means the definition has no picture.
        for (const report::Element &e : printing::ppReportGeralDefinition().elements)
            if (e.kind == report::ElementKind::DataPicture)
                return QSize(int(std::ceil(e.box.width() / 25400.0 * dpi)), int(std::ceil(e.box.height() / 25400.0 * dpi)));
        return {};
    }

    // Ends with a slash, so callers append file names directly.
    QString modelos() const { return m_root->root() + QStringLiteral("/modelos/"); }

    // The print jobs' name: this program's own, as other test programs print
    // badges to the same queue folder at the same time.
    static QString jobName() { return QStringLiteral("Janelas%1").arg(QCoreApplication::applicationPid()); }

    // Rewrites both templates from the resources with this program's job name as the document
    // name, which is what waitForPdf and the PDF cleanup look for. Any previous copy is removed
    // first. Called in init() and again to restore good templates after a test has damaged them.
    void installTemplates()
    {
        for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"}) {
            const QString path = modelos() + QLatin1String(name);
            QFile::remove(path);
            QFile resource(QStringLiteral(":/modelos/") + QLatin1String(name));
            QVERIFY(resource.open(QIODevice::ReadOnly));
            // The template is parsed and rewritten rather than copied, so that documentName can be
            // changed.
            report::ReportDefinition definition = report::parseTemplate(resource.readAll());
            definition.page.documentName = jobName();
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(report::writeTemplate(definition));
            file.close();
            // Leaves the file owner-writable, because several tests rewrite or truncate it
            // afterwards.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        }
    }

    // Inserts one CRACHAS row on the test's own connection. The CPF varies only in its last digit
    // (id % 10), the validity date is fixed, and `marked` becomes IMPRIME 1 or 0. A failed insert
    // fails the running test with the engine's message.
    void holder(int id, const QString &name, bool marked, const QByteArray &photo = {})
    {
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CPF, VALIDADE, FOTO, IMPRIME) VALUES (?,?,?,?,?,?)"));
        q.addBindValue(id);
        q.addBindValue(name);
        q.addBindValue(QStringLiteral("123.456.789-0%1").arg(id % 10));
        q.addBindValue(QStringLiteral("2027-06-30"));
        q.addBindValue(photo.isEmpty() ? QVariant(QByteArray()) : QVariant(photo));
        q.addBindValue(marked ? 1 : 0);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Runs a raw statement on the test's own connection, apart from TDM's FDConn, as another
    // program changing the register would.
    void sql(const QString &statement)
    {
        QSqlQuery q(m_root->sql());
        QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
    }

    // Runs a command as a button would, through the guard.
    template<typename F>
    static void command(F f)
    {
        // messages::guard runs the command as a button would, so a failure raised inside it ends
        // in the application's message box, which the tests answer, instead of escaping into the
        // test.
        messages::guard(f);
    }

    // The answerer must be queued before the command, because the preview is modal and opens
    // inside openBatch. By the time command() returns, the returned Shown has been filled.
    std::shared_ptr<Shown> runBatch()
    {
        auto shown = std::make_shared<Shown>();
        dialogs::answer(readPreview(shown));
        command([] { printing::openBatch(); });
        return shown;
    }

    // The code reader stands in for the registration window's code field; the lambda returns
    // `code` each time it is asked.
    std::shared_ptr<Shown> runSingle(const QString &code)
    {
        auto shown = std::make_shared<Shown>();
        dialogs::answer(readPreview(shown));
        command([code] { printing::openSingleBadge([code] { return code; }); });
        return shown;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done once for all tests, so the ":/modelos/" resources that installTemplates reads are
        // available.
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }

    void cleanupTestCase()
    {
        m_cups.reset();
    }

    void init()
    {
        // The order matters: the templates must be on disk under the new root before TDM opens on
        // it, and DM must be set before any print command runs.
        m_root = std::make_unique<TempDataRoot>();
        installTemplates();
        m_dm = std::make_unique<TDM>(m_root->root());
        DM = m_dm.get();
    }

    void cleanup()
    {
        // Unused answerers are dropped and the windows destroyed while DM is still set; the module
        // and then the data root go last.
        dialogs::reset();
        TAcoes::destroyWindows();
        DM = nullptr;
        m_dm.reset();
        m_root.reset();
    }

    // Rows are inserted in neither id nor name order and DANIEL is unmarked, so the outline's
    // order and its three entries can only come from IMPRIME=1 sorted by name.
    void batchPrintsTheMarkedInNameOrder()
    {
        holder(3, "CARLA", true);
        holder(1, "ANA", true);
        holder(2, "BRUNO", true);
        holder(4, "DANIEL", false);

        // In the preview, the search finds a holder's name on its card.
        auto shown = std::make_shared<Shown>();
        // Filled by the follow-up inside command(), before the QCOMPARE reads it.
        QString pageFound;
        dialogs::answer(readPreview(shown, [&pageFound](QWidget *preview) {
            auto *search = preview->findChild<QLineEdit *>(QStringLiteral("edtLocalizar"));
            // Lower-case text against the upper-case names: the search is expected to ignore case
            // and land on CARLA's page.
            search->setText(QStringLiteral("carla"));
            preview->findChild<QAction *>(QStringLiteral("actLocalizarProxima"))->trigger();
            pageFound = preview->findChild<QLineEdit *>(QStringLiteral("edtPagina"))->text();
        }));
        command([] { printing::openBatch(); });
        QVERIFY(shown->appeared);
        QVERIFY2(!shown->frameOnScreen, "the print run comes before the window shows");
        // Only the three marked holders appear, sorted by name, although the rows were inserted
        // with ids 3, 1, 2.
        QCOMPARE(shown->cards, (QStringList{"ANA", "BRUNO", "CARLA"}));
        // The preview labels its total as "de N"; the label may carry surrounding spaces, which
        // trimmed() removes.
        QCOMPARE(shown->pages.trimmed(), QStringLiteral("de 3"));
        // CARLA is the third card in name order, so the search leaves "3" in the page field.
        QCOMPARE(pageFound, QStringLiteral("3"));
        QVERIFY(dialogs::allAnswered());

        // The frame stays behind the preview: borderless, maximised.
        QVERIFY(FormImpressaoGeral && FormImpressaoGeral->isVisible());
        // The batch window stays behind the preview, shown without a frame.
        QVERIFY(FormImpressaoGeral->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(FormImpressaoGeral->isMaximized());

        // Printing changes no mark.
        QSqlQuery q(m_root->sql());
        // Three rows were marked before the run; the count must still be three afterwards.
        QVERIFY(q.exec("SELECT count(*) FROM CRACHAS WHERE IMPRIME=1") && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }

    // Each run reads the register afresh. Marks and names changed between runs must show up in the
    // next preview, and the same window object is reused.
    void batchPrintsTheRegisterAsItNowStands()
    {
        holder(1, "ANA", true);
        holder(2, "BRUNO", true);
        holder(3, "DANIEL", false);
        QCOMPARE(runBatch()->cards, (QStringList{"ANA", "BRUNO"}));

        // "Calibrar Impressora" beside "Fechar" opens the calibration window.
        QPointer<TFormImpressaoGeral> window = FormImpressaoGeral;
        // The calibrate button sits on the batch window, and its caption is checked as shown to
        // the operator.
        QCOMPARE(window->btnCalibrar->text(), QStringLiteral("Calibrar Impressora"));
        cups(); // libcups keeps the first server it is asked of: the test's own, as later tests print there
        QTest::mouseClick(window->btnCalibrar, Qt::LeftButton);
        QVERIFY(FormCalibrarImpressora && FormCalibrarImpressora->isVisible());
        // Deleting through the QPointer's pointer removes the calibration window before the next
        // steps; this test does not go through cleanup for it.
        delete FormCalibrarImpressora.data();

        // "Fechar" hides the window; it is kept for the next run.
        QTest::mouseClick(window->btnFechar, Qt::LeftButton);
        // The QPointer is still set, which shows the window was only hidden, not destroyed.
        QVERIFY(window && !window->isVisible());

        sql("UPDATE CRACHAS SET IMPRIME=0 WHERE ID=1");
        sql("UPDATE CRACHAS SET IMPRIME=1 WHERE ID=3");
        sql("UPDATE CRACHAS SET NOME='BRUNA' WHERE ID=2");
        // ANA was unmarked, DANIEL marked and BRUNO renamed, so the names come out as BRUNA and
        // DANIEL, in that order.
        QCOMPARE(runBatch()->cards, (QStringList{"BRUNA", "DANIEL"}));
        // Comparing pointers shows the run reused the hidden window rather than creating a new
        // one.
        QCOMPARE(FormImpressaoGeral.data(), window.data());

        // Asked again while the window is shown: a new run, not just the window in front.
        sql("UPDATE CRACHAS SET IMPRIME=1");
        QVERIFY(window->isVisible());
        // All three rows are now marked. Asking while the window is visible still produces a fresh
        // preview with every change.
        QCOMPARE(runBatch()->cards, (QStringList{"ANA", "BRUNA", "DANIEL"}));
    }

    // With no marked row the batch still shows a preview of one card. ANA is unmarked, so her name
    // must not be on it. A single-badge code with no matching row (999) likewise gives one card.
    void noRecordGivesOneBlankCard()
    {
        holder(1, "ANA", false);
        const auto batch = runBatch();
        QVERIFY(batch->appeared);
        QCOMPARE(batch->cards.size(), 1);
        // Only checks that the total label mentions 1, since its exact wording is compared
        // elsewhere.
        QVERIFY2(batch->pages.contains(QLatin1String("1")), qPrintable(batch->pages));
        QVERIFY(!batch->cards.contains("ANA"));

        const auto single = runSingle(QStringLiteral("999"));
        QVERIFY(single->appeared);
        QCOMPARE(single->cards.size(), 1);
        QVERIFY(dialogs::allAnswered());
    }

    // Each row removes a template and may put a case-variant copy or bad content in its place. The
    // run must then stop in the error box, before the window shows and without a preview.
    void templateErrorsInTheErrorBoxWithoutPreview_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("fileName");   // the template the run loads
        QTest::addColumn<QByteArray>("content"); // empty: the file is missing
        QTest::addColumn<QString>("lowerCaseTwin"); // a file with the lower-case name put beside
        QTest::addColumn<QString>("message");

        // Batch template simply deleted; the expected text is built later from the full native
        // path.
        QTest::newRow("batch, missing") << true << "Modelo01.rtm" << QByteArray() << "" << "missing";
        // A file whose name differs only in case must not be taken for the template on a
        // case-sensitive file system.
        QTest::newRow("batch, only the lower-case name") << true << "Modelo01.rtm" << QByteArray() << "modelo01.rtm"
                                                         << "missing";
        // Content that is not a template at all must give the parser's own message, "Formato de
        // matriz inválido.".
        QTest::newRow("batch, damaged") << true << "Modelo01.rtm" << QByteArray("object ppReport1: TppReport")
                                        << "" << "Formato de matriz inválido.";
        QTest::newRow("single, missing") << false << "Modelo02.rtm" << QByteArray() << "modelo02.rtm" << "missing";
        // "Modelo01.rtm" in this column is a marker: the batch template is copied into the
        // single's path, and the single pipeline must reject it.
        QTest::newRow("single, another pipeline's file") << false << "Modelo02.rtm" << QByteArray("Modelo01.rtm")
                                                         << "" << "Formato de matriz inválido.";
    }

    void templateErrorsInTheErrorBoxWithoutPreview()
    {
        QFETCH(bool, batch);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, lowerCaseTwin);
        QFETCH(QString, message);
        holder(7, "JOSE", true);

        const QString path = modelos() + fileName;
        // The installed template is kept in memory before removal, so the case-variant twin can
        // carry a good template's content.
        const QByteArray good = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QFile::remove(path);
        if (!lowerCaseTwin.isEmpty()) {
            QFile twin(modelos() + lowerCaseTwin);
            QVERIFY(twin.open(QIODevice::WriteOnly));
            twin.write(good);
            twin.close();
            // If the original path exists again after writing the twin, the file system treats
            // both names as one and the case check cannot be made.
            if (QFileInfo::exists(path))
                QSKIP("file names here ignore case (Windows): the lower-case file is the template itself");
        }
        // The marker row copies the other pipeline's template; any other non-empty content is
        // written as is.
        if (content == "Modelo01.rtm")
            QVERIFY(QFile::copy(modelos() + "Modelo01.rtm", path));
        else if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // "missing" stands for the not-found message. It names the path with native separators and
        // ends with a period.
        if (message == "missing")
            message = QStringLiteral("Arquivo não encontrado: ") + QDir::toNativeSeparators(path) + u'.';

        // Starts true, so the check below fails if the answerer never ran.
        bool frameOnScreen = true;
        auto box = dialogs::answer([&frameOnScreen](QWidget *dialog) {
            frameOnScreen = printWindowOnScreen();
            dialogs::clickButton(QStringLiteral("OK"))(dialog);
        });
        if (batch)
            command([] { printing::openBatch(); });
        else
            command([] { printing::openSingleBadge([] { return QStringLiteral("7"); }); });
        QVERIFY(box->appeared);
        QVERIFY2(!frameOnScreen, "the error comes before the window shows");
        QCOMPARE(box->title, messages::applicationTitle());
        QCOMPARE(box->text, message);
        // Once OK is clicked no modal widget remains, so the error box is not left stacked over
        // anything.
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        // The window is there, empty, and usable: a good template prints at the next run.
        QWidget *window = batch ? static_cast<QWidget *>(FormImpressaoGeral.data())
                                : static_cast<QWidget *>(FormImpressaoUnica.data());
        // Even after the error, the window has been created and is visible, empty. Reinstalling
        // the templates shows the next run printing JOSE normally.
        QVERIFY(window && window->isVisible());
        installTemplates();
        const auto shown = batch ? runBatch() : runSingle(QStringLiteral("7"));
        QCOMPARE(shown->cards, QStringList{"JOSE"});
    }

    // The template file is read again at each run: a label edited on disk between runs replaces
    // the old one in the report's loaded definition.
    void templateReplacedBetweenRuns()
    {
        holder(1, "ANA", true);
        // Looks at the definition actually loaded into the batch window's report, not at the file
        // on disk.
        const auto hasLabel = [](const QString &text) {
            for (const report::Element &e : FormImpressaoGeral->ppReportGeral.definition().elements)
                if (e.text == text)
                    return true;
            return false;
        };
        QVERIFY(runBatch()->appeared);
        QVERIFY(hasLabel(QStringLiteral("APOSENTADO")));

        QFile file(modelos() + "Modelo01.rtm");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        file.close();
        QVERIFY(json.contains("APOSENTADO"));
        // A plain byte replacement in the file content; the check before it makes sure the label
        // text is really there to replace.
        json.replace("APOSENTADO", "DEPENDENTE");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();

        QVERIFY(runBatch()->appeared);
        QVERIFY(hasLabel(QStringLiteral("DEPENDENTE")));
        QVERIFY(!hasLabel(QStringLiteral("APOSENTADO")));
    }

    // Quorvel.ini [Modelos] names the file each print loads, before every
    // run; a file that is not there, or a name that leads out of modelos/,
    // stops the run in the error box naming it.
    void templateChosenInTheIni_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("message"); // empty: the run shows the chosen card

        QTest::newRow("batch, an office's own card") << true << "Cartao da Empresa.rtm" << "";
        QTest::newRow("single, an office's own card") << false << "Cartao da Empresa.rtm" << "";
        QTest::newRow("batch, missing") << true << "Falta.rtm" << "missing";
        QTest::newRow("single, out of modelos") << false << "../Modelo02.rtm"
                                                << "Quorvel.ini, seção [Modelos], ImpressaoUnica: \"../Modelo02.rtm\" "
                                                   "não é o nome de um arquivo da pasta modelos.";
    }

    // The office's own card is the installed default for that print with every Label's text
    // replaced by "CARTAO PROPRIO". The ini is then written to point at it, at a missing name, or
    // at a path outside modelos/.
    void templateChosenInTheIni()
    {
        QFETCH(bool, batch);
        QFETCH(QString, named);
        QFETCH(QString, message);
        holder(7, "JOSE", true);
        const data::PrintUse use = batch ? data::PrintUse::Batch : data::PrintUse::Single;
        // The office's card: the installed one of that print with a label of its own.
        report::ReportDefinition own = report::readTemplateFile(modelos() + data::defaultTemplateName(use));
        // Every Label is changed, so any label found later proves the office's file was the one
        // loaded.
        for (report::Element &e : own.elements)
            if (e.kind == report::ElementKind::Label)
                e.text = QStringLiteral("CARTAO PROPRIO");
        {
            QFile f(modelos() + QStringLiteral("Cartao da Empresa.rtm"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(report::writeTemplate(own));
        }
        {
            // Written as an office would, by hand.
            QFile ini(data::iniPath(m_root->root()));
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Truncated and written with CRLF line ends, holding only the [Modelos] key for this
            // print use.
            ini.write(QStringLiteral("[Modelos]\r\n%1=%2\r\n").arg(data::templateKey(use), named).toUtf8());
        }
        if (message.isEmpty()) {
            const auto shown = batch ? runBatch() : runSingle(QStringLiteral("7"));
            QVERIFY(shown->appeared);
            const report::Report &report = batch ? FormImpressaoGeral->ppReportGeral : FormImpressaoUnica->ppReportUnico;
            // Only the file-name part is compared, so the test does not depend on how the report
            // stores the folder.
            QCOMPARE(QFileInfo(report.templateFileName()).fileName(), named);
            bool own = false;
            for (const report::Element &e : report.definition().elements)
                own = own || e.text == QStringLiteral("CARTAO PROPRIO");
            QVERIFY(own);
            return;
        }
        // "missing" is expanded to the not-found text naming the chosen name inside modelos/.
        if (message == "missing")
            message = QStringLiteral("Arquivo não encontrado: ") + QDir::toNativeSeparators(modelos() + named) + u'.';
        auto box = dialogs::answerButton(QStringLiteral("OK"));
        if (batch)
            command([] { printing::openBatch(); });
        else
            command([] { printing::openSingleBadge([] { return QStringLiteral("7"); }); });
        QVERIFY(box->appeared);
        QCOMPARE(box->text, message);
    }

    // Codes are matched as numbers: "007" finds the row with ID 7. The mark (IMPRIME) does not
    // restrict the single print.
    void singleBadgeForTheCodeInTheField()
    {
        holder(7, "JOSE", false); // unmarked: the mark plays no part here
        holder(8, "MARIA", true);

        // Leading zeros: the record with code 7. The preview comes first, the window after it.
        const auto first = runSingle(QStringLiteral("007"));
        QCOMPARE(first->cards, QStringList{"JOSE"});
        // The preview opened before the single-badge window became visible.
        QVERIFY(!first->frameOnScreen);
        QVERIFY(FormImpressaoUnica && FormImpressaoUnica->isVisible());

        // Another code while the window is still shown: a preview of that code.
        QCOMPARE(runSingle(QStringLiteral("8"))->cards, QStringList{"MARIA"});

        // Closed, the record changed, asked again: as the record now stands.
        QTest::mouseClick(FormImpressaoUnica->btnFechar, Qt::LeftButton);
        QVERIFY(!FormImpressaoUnica->isVisible());
        sql("UPDATE CRACHAS SET NOME='JOSE DA SILVA' WHERE ID=7");
        QCOMPARE(runSingle(QStringLiteral("7"))->cards, QStringList{"JOSE DA SILVA"});
    }

    // Each row must end in the same "valid code" message with no window created. The cases are no
    // code reader at all, letters, 2147483648 (one past the largest signed 32-bit value) and an
    // empty field.
    void singleBadgeWithoutAValidCode_data()
    {
        QTest::addColumn<bool>("withReader");
        QTest::addColumn<QString>("code");
        QTest::newRow("no registration window") << false << "";
        QTest::newRow("letters") << true << "12A";
        QTest::newRow("beyond 32 bits") << true << "2147483648";
        QTest::newRow("empty") << true << "";
    }

    void singleBadgeWithoutAValidCode()
    {
        QFETCH(bool, withReader);
        QFETCH(QString, code);
        auto box = dialogs::answerButton(QStringLiteral("OK"));
        command([&] {
            // An empty std::function stands for "no registration window", the case where there is
            // no field to read.
            printing::openSingleBadge(withReader ? std::function<QString()>([code] { return code; })
                                                 : std::function<QString()>());
        });
        QVERIFY(box->appeared);
        QCOMPARE(box->text, QStringLiteral("Informe um Código Válido para Busca e Impressão."));
        // The single-badge window is never created when the code is rejected.
        QVERIFY(!FormImpressaoUnica);
    }

    // Drives the same commands through the main window's actions. The main window lives on the
    // stack and is destroyed when the test ends; the windows it opened are destroyed in cleanup().
    void mainWindowCommands()
    {
        holder(1, "ANA", true);
        TformPrincipal principal;

        // "Impressão Única" of the main window, with no registration window open.
        auto box = dialogs::answerButton(QStringLiteral("OK"));
        principal.actImpressaoUnica->trigger();
        QVERIFY(box->appeared);
        QCOMPARE(box->text, QStringLiteral("Informe um Código Válido para Busca e Impressão."));
        QVERIFY(!FormImpressaoUnica);

        auto shown = std::make_shared<Shown>();
        dialogs::answer(readPreview(shown));
        principal.actImpressaoGeral->trigger();
        QCOMPARE(shown->cards, QStringList{"ANA"});

        // "Cadastro de Pessoas" opens the registration window, or shows the one open;
        // with it, "Impressão Única" prints the code in its code field.
        principal.actCadPessoas->trigger();
        // formCadastro is the global the command fills; the second trigger must bring back the
        // same window rather than open a second one.
        QPointer<TformCadastro> cadastro = formCadastro;
        QVERIFY(cadastro && cadastro->isVisible());
        principal.actCadPessoas->trigger();
        QCOMPARE(formCadastro.data(), cadastro.data());
        // With the registration window open, "Impressão Única" reads this field; code 1 is ANA.
        cadastro->edtID->setText(QStringLiteral("1"));
        shown = std::make_shared<Shown>();
        dialogs::answer(readPreview(shown));
        principal.actImpressaoUnica->trigger();
        QCOMPARE(shown->cards, QStringList{"ANA"});
    }

    // A card's photo is read by its holder's stored code, whatever its size:
    // never another holder's photo, never none without a word.
    void cardPhotoOfItsOwnHolder_data()
    {
        // If a code were narrowed to 32 bits, 2147483648 would become -2147483648 and collide with
        // the other row in the same case, and 4294967297 would become 1. Each row must still get
        // its own photo.
        QTest::addColumn<QList<qint64>>("codes");
        QTest::newRow("2^31 and -2^31") << QList<qint64>{2147483648LL, -2147483648LL};
        QTest::newRow("2^32 + 1 alone") << QList<qint64>{4294967297LL};
        QTest::newRow("32-bit codes") << QList<qint64>{7, -7};
    }
    void cardPhotoOfItsOwnHolder()
    {
        QFETCH(QList<qint64>, codes);
        // Each photo's bytes embed its code, so a photo fetched for the wrong holder fails the
        // comparison.
        const auto photoOf = [](qint64 code) { return QByteArray("photo of ") + QByteArray::number(code); };
        QSqlQuery q(m_root->sql());
        for (const qint64 code : codes) {
            q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, FOTO, IMPRIME) VALUES (?, ?, ?, 1)"));
            q.addBindValue(code);
            q.addBindValue(QStringLiteral("TITULAR %1").arg(code));
            q.addBindValue(photoOf(code));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Opens the marked-cards query on TDM's own connection, the one the print pipeline uses.
        // The inserts above went through the test's connection.
        data::Query rows(&m_dm->FDConn);
        rows.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        rows.open();
        // The pipeline is built on the open rows and the same connection; FOTO values are then
        // read through it, row by row.
        const printing::CardPipeline cards(rows, m_dm->FDConn);
        QCOMPARE(cards.recordCount(), codes.size());
        for (int r = 0; r < cards.recordCount(); ++r) {
            const qint64 code = cards.value(r, QStringLiteral("ID")).toLongLong();
            QVERIFY(codes.contains(code));
            QCOMPARE(cards.value(r, QStringLiteral("FOTO")).toByteArray(), photoOf(code));
        }
        // takeReadFailure returns the recorded failure text; an empty string means every photo
        // above was read without error.
        QCOMPARE(cards.takeReadFailure(), QString());
    }

    // Each row breaks the register from the test's connection while the preview is open. The
    // engine's own text must then appear after the photo message.
    void photoUnreadableWhileThePreviewIsOpen_data()
    {
        QTest::addColumn<QString>("breaking"); // what another program does to the register, on its own connection
        QTest::addColumn<QString>("engineText");
        QTest::newRow("register locked") << "BEGIN EXCLUSIVE" << "database is locked";
        QTest::newRow("photo column renamed") << "ALTER TABLE CRACHAS RENAME COLUMN FOTO TO FOTO_ANTIGA"
                                              << "no such column: FOTO";
    }

    // The register stops giving photos while the batch's preview is open: the
    // cards are painted without them, the operator is told once, after the
    // painting, and printing stops instead of sending cards without photos.
    void photoUnreadableWhileThePreviewIsOpen()
    {
        QFETCH(QString, breaking);
        QFETCH(QString, engineText);
        // May be null; the preview and error-box checks run either way, and only the printing part
        // depends on it.
        CupsServer *server = cups();
        // One distinct colour per holder, so each painted page and printed card can be told apart
        // by counting its photo's pixels.
        const QList<QColor> colours{QColor(0, 170, 0), QColor(230, 120, 0), QColor(200, 0, 200), QColor(0, 120, 230)};
        holder(1, "ANA", true, jpegOf(colours[0]));
        holder(2, "BRUNO", true, jpegOf(colours[1]));
        holder(3, "CARLA", true, jpegOf(colours[2]));
        holder(4, "DANIEL", true, jpegOf(colours[3]));
        QDir out(CupsServer::outputFolder());
        // Removes earlier PDFs carrying this program's job name, so only this run's output can
        // match.
        for (const QString &old : out.entryList({QStringLiteral("*%1*.pdf").arg(jobName())}, QDir::Files))
            out.remove(old);

        auto shown = std::make_shared<Shown>();
        auto errorBox = std::make_shared<dialogs::Seen>();
        auto printBox = std::make_shared<dialogs::Seen>();
        bool boxFromAPaint = true;
        QString status;
        QStringList jobsBefore, jobsAfter;
        // The follow-up runs inside the open preview: paint page one, break the register, page on,
        // then try to print.
        dialogs::answer(readPreview(shown, [&](QWidget *preview) {
            auto *view = preview->findChild<report::TPreviewPageView *>();
            auto *thumbs = preview->findChild<report::TPreviewThumbnails *>();
            QWidget *canvas = view->canvas();
            // What is in sight is painted while the register still answers.
            thumbs->viewport()->grab();
            // More than 500 green pixels means ANA's photo was drawn on the first page.
            QVERIFY(pixelsNear(canvas->grab().toImage(), colours[0]) > 500);

            // From here on the register fails to give photos to TDM's connection.
            sql(breaking);
            // Records whether the canvas or the thumbnails were inside a paint event when the
            // error box opened; the box must come after the painting.
            auto box = dialogs::answer([&](QWidget *dialog) {
                boxFromAPaint = canvas->testAttribute(Qt::WA_WState_InPaintEvent)
                                || thumbs->viewport()->testAttribute(Qt::WA_WState_InPaintEvent);
                dialogs::clickButton(QStringLiteral("OK"))(dialog);
            });
            // Moving to BRUNO's page makes the canvas read his photo and fail.
            preview->findChild<QAction *>(QStringLiteral("actProxima"))->trigger();
            const QImage page = canvas->grab().toImage();
            QVERIFY2(!box->appeared, "the error box waits until the painting is over");
            // QTRY_VERIFY keeps the event loop turning until the deferred box is shown and
            // answered.
            QTRY_VERIFY(box->appeared);
            *errorBox = *box;
            // BRUNO's card without its photo, the rest of it there.
            QCOMPARE(pixelsNear(page, colours[1]), 0);
            // Under 95% white means the card's other content was still drawn without the photo.
            QVERIFY(pixelsNear(page, Qt::white) < page.width() * page.height() * 95 / 100);

            // Further cards the register cannot give: no further box.
            auto again = dialogs::answerButton(QStringLiteral("OK"));
            preview->findChild<QAction *>(QStringLiteral("actProxima"))->trigger();
            QCOMPARE(pixelsNear(canvas->grab().toImage(), colours[2]), 0);
            // Lets any deferred box be shown before checking that none appeared.
            QCoreApplication::processEvents();
            QVERIFY2(!again->appeared, qPrintable(again->text));
            // Drops the unused answerer before the print answers are queued.
            dialogs::reset();

            // Accepts the print dialog and answers the failure box. The queue's documents before
            // and after show whether a job was sent.
            if (server) {
                jobsBefore = server->lastJobDocuments();
                dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
                auto failed = dialogs::answerButton(QStringLiteral("OK"));
                preview->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
                *printBox = *failed;
                status = preview->findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
                jobsAfter = server->lastJobDocuments();
            }
            // Ends the exclusive transaction so the register is released before the preview
            // closes; the renamed column is left as is.
            if (breaking.startsWith(QLatin1String("BEGIN")))
                sql(QStringLiteral("ROLLBACK"));
        }));
        command([] { printing::openBatch(); });
        // All four cards are still in the outline, including those whose photos could not be read.
        QCOMPARE(shown->cards, (QStringList{"ANA", "BRUNO", "CARLA", "DANIEL"}));

        QCOMPARE(errorBox->title, messages::applicationTitle());
        QVERIFY2(!boxFromAPaint, "the error box was opened from inside a paint");
        QVERIFY2(errorBox->text.startsWith(
                     QStringLiteral("A foto de BRUNO (código 2) não pôde ser lida do cadastro: ") + engineText),
                 qPrintable(errorBox->text));

        // The print checks need the server; the preview checks above have already run.
        if (!server)
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        QVERIFY2(printBox->appeared, "printing said nothing");
        QCOMPARE(printBox->title, QStringLiteral("Imprimir"));
        // Printing reads from the first card, so the failure names ANA (code 1), although the
        // preview's box named BRUNO.
        QVERIFY2(printBox->text.startsWith(QStringLiteral("A foto de ANA (código 1) não pôde ser lida do cadastro: ")
                                           + engineText),
                 qPrintable(printBox->text));
        QVERIFY2(printBox->text.endsWith(QStringLiteral("\nA impressão foi interrompida.")),
                 qPrintable(printBox->text));
        // The status line must not report the job as sent.
        QVERIFY2(!status.contains(QLatin1String("enviada")), qPrintable(status));
        // The first card could not be read: the job never started, nothing (not a blank card) went out.
        QCOMPARE(jobsAfter, jobsBefore);
    }

    // The batch through a print server of the test's own with a PDF queue as
    // the default printer: one card page per marked record, in name order.
    void batchThroughThePrintService()
    {
        // Needs a running print server and the poppler tools; without them the test skips rather
        // than fails.
        if (!cups())
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        const CupsServer &server = *m_cups;
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QVERIFY2(pdfcheck::toolsThere(), "pdfinfo and pdftotext (poppler-utils) are needed");

        // Each holder's photo has its own colour: the printed pages are told apart by it.
        // Camera-sized photos: the job carries them at the card printer's 300 dpi, not the file's size.
        const QList<QColor> colours{QColor(0, 170, 0), QColor(230, 120, 0), QColor(200, 0, 200)};
        // Ids differ from name order; the colour list is indexed in name order: ANA 0, BRUNO 1,
        // CARLA 2. DANIEL's yellow must not appear.
        holder(1, "CARLA", true, jpegOf(colours[2], QSize(1600, 1200)));
        holder(2, "ANA", true, jpegOf(colours[0], QSize(1600, 1200)));
        holder(3, "BRUNO", true, jpegOf(colours[1], QSize(1600, 1200)));
        holder(4, "DANIEL", false, jpegOf(Qt::yellow));

        QDir out(CupsServer::outputFolder());
        for (const QString &old : out.entryList({QStringLiteral("*%1*.pdf").arg(jobName())}, QDir::Files))
            out.remove(old);

        auto shown = std::make_shared<Shown>();
        auto printDialog = std::make_shared<dialogs::Seen>();
        dialogs::answer(readPreview(shown, [printDialog](QWidget *preview) {
            auto seen = dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); });
            preview->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
            *printDialog = *seen;
        }));
        command([] { printing::openBatch(); });
        QCOMPARE(shown->cards, (QStringList{"ANA", "BRUNO", "CARLA"}));
        QCOMPARE(printDialog->className, QStringLiteral("QPrintDialog"));

        // Waits for the PDF carrying this program's job name; an empty path comes with the
        // server's error log.
        const QString pdf = server.waitForPdf(jobName());
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + server.errorLog()));
        const QList<QSizeF> sizes = pdfcheck::pageSizesMm(pdf);
        QCOMPARE(sizes.size(), 3);
        for (const QSizeF &s : sizes)
            QVERIFY2(pdfcheck::isCardEitherWay(s), qPrintable(QString("%1 x %2 mm").arg(s.width()).arg(s.height())));
        for (int page = 1; page <= 3; ++page)
            QCOMPARE(pdfcheck::dominantColour(pdf, page, colours), page - 1);
        // The job as the print server got it: one photo a card, none finer
        // than its box at 300 dpi; nothing larger than the card; the artwork
        // written once for all the cards; no transparency.
        const QStringList job = server.lastJobDocuments();
        QCOMPARE(job.size(), 1);
        const QSize box = photoBox(300);
        // The card is 85 x 54 mm at 300 dpi: 85/25.4*300 = 1003.9 rounds up to 1004, and
        // 54/25.4*300 = 637.8 rounds up to 638.
        const QSize card(int(std::ceil(85 / 25.4 * 300)), int(std::ceil(54 / 25.4 * 300)));
        const QList<pdfcheck::Picture> pictures = pdfcheck::pictures(job.first());
        QSet<int> photos, artwork;
        for (const pdfcheck::Picture &p : pictures) {
            const QString seen = QString("page %1: %2 %3 x %4").arg(p.page).arg(p.type).arg(p.size.width()).arg(p.size.height());
            // Nothing transparent: the queue need not turn the pages into pixels.
            QVERIFY2(p.type == "image", qPrintable(seen));
            QVERIFY2(p.size.width() <= card.width() && p.size.height() <= card.height(), qPrintable(seen));
            // A picture whose aspect ratio is within 0.03 of the photo box's counts as a photo;
            // anything else counts as artwork. The one pixel of slack on the size allows for
            // rounding.
            if (std::abs(double(p.size.width()) / p.size.height() - double(box.width()) / box.height()) < 0.03) {
                QVERIFY2(p.size.width() <= box.width() + 1 && p.size.height() <= box.height() + 1,
                         qPrintable(seen + QString(", the box %1 x %2 at 300 dpi").arg(box.width()).arg(box.height())));
                photos << p.object;
            } else {
                artwork << p.object;
            }
        }
        QCOMPARE(photos.size(), 3);
        QCOMPARE(artwork.size(), 1); // the card's background pictures, as one for the three cards
        // Removes the PDF so later runs of the queue folder start clean.
        QFile::remove(pdf);
    }

    // The block's colour or grey reaches the job through the print dialog
    // accepted as shown; what the operator ticks there wins.
    void colourOfTheJobThroughTheDialog_data()
    {
        QTest::addColumn<int>("blockColour");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<QString>("job");
        QTest::newRow("monochrome") << 1 << QString() << "gray";
        QTest::newRow("colour") << 2 << QString() << "rgb";
        QTest::newRow("monochrome, colour ticked") << 1 << "color" << "rgb";
    }

    // Writes the block's colour value into Modelo01.rtm, prints one card, and checks the colour
    // space of every picture in the job the server received. A radio button named by `ticked`,
    // when present, is clicked in the print dialog before it is accepted.
    void colourOfTheJobThroughTheDialog()
    {
        QFETCH(int, blockColour);
        QFETCH(QString, ticked);
        QFETCH(QString, job);
        if (!cups())
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QVERIFY2(pdfcheck::toolsThere(), "pdfimages (poppler-utils) is needed");
        report::ReportDefinition definition = report::readTemplateFile(modelos() + "Modelo01.rtm");
        QByteArray block = printing::cardPrinterDeviceSettings();
        // Writes blockColour as a little-endian 16-bit value at byte 96 (4 + 92), the same place
        // the "monochrome" row of deviceSettingsReachThePrinter changes.
        qToLittleEndian(qint16(blockColour), block.data() + 4 + 92);
        definition.page.deviceSettings = block;
        // Without this flag the block would not be used by the run.
        definition.page.saveDeviceSettings = true;
        QFile file(modelos() + "Modelo01.rtm");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(report::writeTemplate(definition));
        file.close();
        holder(1, "ANA", true, jpegOf(QColor(230, 120, 0)));
        QDir out(CupsServer::outputFolder());
        for (const QString &old : out.entryList({QStringLiteral("*%1*.pdf").arg(jobName())}, QDir::Files))
            out.remove(old);

        auto shown = std::make_shared<Shown>();
        dialogs::answer(readPreview(shown, [ticked](QWidget *preview) {
            dialogs::answer([ticked](QWidget *dialog) {
                // `ticked` is a radio button's object name in the print dialog; if none has that
                // name, the dialog is accepted unchanged.
                if (!ticked.isEmpty())
                    if (auto *button = dialog->findChild<QRadioButton *>(ticked))
                        button->click();
                static_cast<QDialog *>(dialog)->accept();
            });
            preview->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
        }));
        command([] { printing::openBatch(); });
        QVERIFY(shown->appeared);
        QVERIFY2(!m_cups->waitForPdf(jobName()).isEmpty(), qPrintable(m_cups->errorLog()));
        const QStringList documents = m_cups->lastJobDocuments();
        QCOMPARE(documents.size(), 1);
        const QList<pdfcheck::Picture> pictures = pdfcheck::pictures(documents.first());
        QVERIFY(!pictures.isEmpty());
        // Every picture, photo and artwork alike, must be in the expected colour space.
        for (const pdfcheck::Picture &p : pictures)
            QCOMPARE(p.colour, job);
    }

    // The template's driver block sets the job up before the print dialog
    // opens: what the dialog's printer holds when it appears, on the queue the
    // template names (one that offers duplex and colour).
    void deviceSettingsReachThePrinter_data()
    {
        // Each row gives the driver block stored in the template and what the print dialog's
        // printer must hold when it opens.
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("duplex");

        const QByteArray stored = printing::cardPrinterDeviceSettings();
        // Copies the stored block and writes a little-endian 16-bit value at offset+4, changing
        // one setting per row.
        const auto with = [&stored](int offset, qint16 value) {
            QByteArray b = stored;
            qToLittleEndian(value, b.data() + 4 + offset);
            return b;
        };
        const int colour = QPrinter::Color, grey = QPrinter::GrayScale;
        const int landscape = QPageLayout::Landscape, portrait = QPageLayout::Portrait;
        const int none = QPrinter::DuplexNone;
        QTest::newRow("as stored") << stored << 300 << colour << landscape << none;
        QTest::newRow("monochrome") << with(92, 1) << 300 << grey << landscape << none;
        QTest::newRow("duplex") << with(94, 2) << 300 << colour << landscape << int(QPrinter::DuplexLongSide);
        QTest::newRow("600 dpi") << with(90, 600) << 600 << colour << landscape << none;
        QTest::newRow("portrait") << with(76, 1) << 300 << colour << portrait << none;
        // A resolution the queue does not offer, outside what a card printer
        // could have: the card drawn at 300 dpi.
        const auto dpiOf = [&stored](qint16 value) {
            QByteArray b = stored;
            qToLittleEndian(value, b.data() + 4 + 90);
            qToLittleEndian(value, b.data() + 4 + 96);
            return b;
        };
        // 9600, 32767 and 1 fall back to 300. The queue offers 150 and 2400, so those are kept.
        QTest::newRow("9600 dpi") << dpiOf(9600) << 300 << colour << landscape << none;
        QTest::newRow("32767 dpi") << dpiOf(32767) << 300 << colour << landscape << none;
        QTest::newRow("1 dpi") << dpiOf(1) << 300 << colour << landscape << none;
        QTest::newRow("150 dpi") << dpiOf(150) << 150 << colour << landscape << none;
        QTest::newRow("2400 dpi, offered by the queue") << dpiOf(2400) << 2400 << colour << landscape << none;
        // Damaged or missing: the driver's defaults, the card drawn at 300 dpi.
        QByteArray wrongLength = stored;
        // Overwrites the first 32 bits, so the block no longer agrees with its own length.
        qToLittleEndian(quint32(9999), wrongLength.data());
        QTest::newRow("length word wrong") << wrongLength << 300 << colour << landscape << none;
        // Only the first 90 bytes are kept, which is too short for the block.
        QTest::newRow("cut short") << stored.left(90) << 300 << colour << landscape << none;
        QTest::newRow("none") << QByteArray() << 300 << colour << landscape << none;
    }

    void deviceSettingsReachThePrinter()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, dpi);
        QFETCH(int, colour);
        QFETCH(int, orientation);
        QFETCH(int, duplex);
        if (!cups())
            QSKIP(qPrintable("no print server could run here: " + m_cups->whyNot()));
        const QString queue = QStringLiteral("CartaoDuplex");
        // If the queue already exists the check passes. Otherwise it is added with duplex; only
        // when adding fails does the check run on a queue that is absent, and fail.
        if (!QPrinterInfo::printerInfo(queue).isNull() || !m_cups->addQueue(queue, true))
            QVERIFY(!QPrinterInfo::printerInfo(queue).isNull());

        report::ReportDefinition definition = report::readTemplateFile(modelos() + "Modelo01.rtm");
        definition.page.deviceSettings = block;
        // An empty block is stored with the flag off, the "none" case.
        definition.page.saveDeviceSettings = !block.isEmpty();
        definition.page.printerName = queue;
        QFile file(modelos() + "Modelo01.rtm");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(report::writeTemplate(definition));
        file.close();
        holder(1, "ANA", true);

        // Fields start at values no printer reports, so a dialog that never appeared cannot match
        // the expected row.
        struct Seen
        {
            bool dialog = false;
            int dpi = 0, colour = -1, orientation = -1, duplex = -1;
            QString printer;
            QSizeF pageMm;
        };
        auto seen = std::make_shared<Seen>();
        auto shown = std::make_shared<Shown>();
        dialogs::answer(readPreview(shown, [seen](QWidget *preview) {
            dialogs::answer([seen](QWidget *dialog) {
                // Only a QPrintDialog's printer is read. Whatever the dialog is, it is rejected,
                // so nothing is sent to the queue.
                if (auto *print = qobject_cast<QPrintDialog *>(dialog)) {
                    const QPrinter *p = print->printer();
                    seen->dialog = true;
                    seen->printer = p->printerName();
                    seen->dpi = p->resolution();
                    seen->duplex = p->duplex();
                    seen->colour = p->colorMode();
                    seen->orientation = p->pageLayout().orientation();
                    seen->pageMm = p->pageLayout().fullRect(QPageLayout::Millimeter).size();
                }
                static_cast<QDialog *>(dialog)->reject();
            });
            preview->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
        }));
        command([] { printing::openBatch(); });
        QVERIFY(shown->appeared);
        QVERIFY(seen->dialog);
        QCOMPARE(seen->printer, queue);
        QCOMPARE(seen->dpi, dpi);
        QCOMPARE(seen->duplex, duplex);
        QCOMPARE(seen->colour, colour);
        QCOMPARE(seen->orientation, orientation);
        // Either way the card is drawn on a page as it lies.
        QVERIFY2(pdfcheck::isCard(seen->pageMm), qPrintable(QString("%1 x %2").arg(seen->pageMm.width()).arg(seen->pageMm.height())));

    }
};

// QTEST_MAIN builds the application object and runs every private slot above in turn, each one
// between init() and cleanup().
QTEST_MAIN(TstPrintWindows)
#include "tst_printwindows.moc"
