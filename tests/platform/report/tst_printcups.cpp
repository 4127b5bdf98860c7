// The real print path: the preview's print command, through Qt's print
// dialog, to a print server of the test's own with a PDF queue as the
// default printer; the PDF that comes out is read back.
#include "CupsServer.h"
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "SystemDifferences.h"
#include "TestPages.h"
#include "platform/report/PagePrinter.h"
#include "platform/report/PrintPreview.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

using namespace quorvel::report;

namespace {

// What the operator chose in the print dialog before pressing its print button.
struct Choice
{
    // from and to are the dialog's one-based page numbers; from left at 0 keeps the dialog's
    // all-pages setting, and to is then not used.
    int from = 0; // 0: all pages
    int to = 0;
    // The answerer fills this with every entry of the dialog's printer combo box, so a test can
    // check which destinations were offered.
    QStringList printersOffered;
    // This becomes true when any offered entry contains "(PDF)", "File" or "Arquivo", ignoring
    // case.
    bool fileOutputOffered = false;
};

// Builds the handler that dialogs::answer runs on the dialog once it appears. The Choice is shared
// between the handler and the test, so the test can read back what the handler recorded after the
// dialog has closed.
dialogs::Action printWith(std::shared_ptr<Choice> choice)
{
    return [choice](QWidget *dialog) {
        // Widgets are found by object name inside the dialog; if there is no combo named
        // "printers", no printers are recorded and fileOutputOffered stays false.
        if (auto *combo = dialog->findChild<QComboBox *>("printers")) {
            for (int i = 0; i < combo->count(); ++i)
                choice->printersOffered << combo->itemText(i);
        }
        for (const QString &item : choice->printersOffered)
            choice->fileOutputOffered = choice->fileOutputOffered || item.contains("(PDF)", Qt::CaseInsensitive)
                                        || item.contains("File", Qt::CaseInsensitive)
                                        || item.contains("Arquivo", Qt::CaseInsensitive);
        // The range radio button is clicked before the spin boxes are set, and to is set before
        // from.
        if (choice->from > 0) {
            dialog->findChild<QRadioButton *>("printRange")->click();
            dialog->findChild<QSpinBox *>("to")->setValue(choice->to);
            dialog->findChild<QSpinBox *>("from")->setValue(choice->from);
        }
        // The print button is found by its AcceptRole rather than by its caption, so the handler
        // works whatever the button's text is.
        auto *box = dialog->findChild<QDialogButtonBox *>();
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                b->click();
                return;
            }
        // If no accepting button exists, the dialog is left open and only this warning shows the
        // cause.
        qWarning("print dialog: no print button");
    };
}

// Joins the given word, the process id and the current time in milliseconds modulo 100000000. Each
// run therefore gets its own document name, which printFromPreview passes to waitForPdf to pick
// out this job's PDF.
QString uniqueToken(const char *what)
{
    return QStringLiteral("QuorvelTeste%1%2%3")
        .arg(QString::fromLatin1(what))
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
}

} // namespace

class TstPrintCups : public QObject
{
    Q_OBJECT
    std::unique_ptr<CupsServer> m_server;

    // Prints the run from the preview (a new one unless given) with the dialog
    // answered; returns the PDF.
    QString printFromPreview(const TestPages &pages, std::shared_ptr<Choice> choice, TPrintPreview *shown = nullptr)
    {
        // own keeps a preview built here alive until the PDF has been collected; a preview passed
        // in by the caller stays owned by the caller.
        std::unique_ptr<TPrintPreview> own;
        if (!shown) {
            own = std::make_unique<TPrintPreview>(pages, QString());
            own->show();
            shown = own.get();
        }
        // The answer must be registered before trigger(), because the assertion right after
        // trigger() expects the dialog to have already come and gone.
        auto seen = dialogs::answer(printWith(choice), 20000);
        shown->findChild<QAction *>("actImprimir")->trigger();
        // An empty string is returned if the dialog never appeared or was not a QPrintDialog;
        // callers report that as "no PDF came out" together with the server's error log.
        if (!seen->appeared || seen->className != "QPrintDialog")
            return {};
        return m_server->waitForPdf(pages.documentName());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One server serves every test in this class; if it cannot start, the whole test case is
        // skipped with the server's stated reason.
        m_server = std::make_unique<CupsServer>();
        if (!m_server->isRunning())
            QSKIP(qPrintable("no print server could run here: " + m_server->whyNot()));
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QVERIFY2(pdfcheck::toolsThere(), "pdfinfo and pdftotext (poppler-utils) are needed");
        // Every test relies on the server's queue being Qt's default printer, so a job sent
        // without choosing a printer lands on it.
        QCOMPARE(QPrinterInfo::defaultPrinter().printerName(), m_server->queue());
    }

    void cleanup()
    {
        // Drops any answers a test left registered, so they cannot answer a dialog in the next
        // test.
        dialogs::reset();
    }

    void cleanupTestCase()
    {
        // The server is stopped only once, after the last test.
        m_server.reset();
    }

    void printsEveryPageInOrderOnTheCard()
    {
        TestPages pages(5);
        pages.m_documentName = uniqueToken("Todas");
        auto choice = std::make_shared<Choice>();
        const QString pdf = printFromPreview(pages, choice);
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        QVERIFY(choice->printersOffered.contains(m_server->queue()));
        // The server's queue must be offered while no file-output entry is; on failure the message
        // lists all the offered entries.
        QVERIFY2(!choice->fileOutputOffered, qPrintable(choice->printersOffered.join(", ")));

        // Each page must measure as a card in either orientation, and the page marks must read 1
        // to 5 in order.
        const QList<QSizeF> sizes = pdfcheck::pageSizesMm(pdf);
        QCOMPARE(sizes.size(), 5);
        for (const QSizeF &s : sizes)
            QVERIFY2(pdfcheck::isCardEitherWay(s), qPrintable(QString("%1 x %2 mm").arg(s.width()).arg(s.height())));
        // The queue's PDF keeps no readable text: each page is known by its mark.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(pdfcheck::pageMark(pdf, i + 1), i + 1);
        QFile::remove(pdf);
    }

    void printsThePagesChosen()
    {
        TestPages pages(6);
        pages.m_documentName = uniqueToken("Faixa");
        auto choice = std::make_shared<Choice>();
        // The dialog range 3 to 4 is one-based, so the PDF has two pages whose marks are 3 and 4.
        choice->from = 3;
        choice->to = 4;
        const QString pdf = printFromPreview(pages, choice);
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        QCOMPARE(pdfcheck::pageCount(pdf), 2);
        QCOMPARE(pdfcheck::pageMark(pdf, 1), 3);
        QCOMPARE(pdfcheck::pageMark(pdf, 2), 4);
        QFile::remove(pdf);
    }

    // A page the source cannot give stops the job before it: the operator is
    // told why, and only the pages before it go out.
    void stopsBeforeAPageItCannotPrintWhole()
    {
        TestPages pages(5);
        pages.m_documentName = uniqueToken("Parada");
        // m_unreadablePage is a zero-based index: index 2 is the third page, which the message
        // reports as page 3.
        pages.m_unreadablePage = 2;
        TPrintPreview preview(pages, QString());
        preview.show();
        auto choice = std::make_shared<Choice>();
        auto dialog = dialogs::answer(printWith(choice), 20000);
        // Both answers are registered before trigger(): one for the print dialog, and an OK press
        // for the message box that follows it.
        auto box = dialogs::answerButton(QStringLiteral("OK"));
        preview.findChild<QAction *>("actImprimir")->trigger();
        QVERIFY(dialog->appeared);
        QVERIFY(box->appeared);
        QCOMPARE(box->title, QStringLiteral("Imprimir"));
        // Indices 0 and 1 went out before the unreadable page, so the message reports 2 pages
        // already sent, and the PDF has exactly those two.
        QCOMPARE(box->text, QStringLiteral("A página 3 não pôde ser lida.\nA impressão foi interrompida; 2 páginas já "
                                           "tinham sido enviadas à impressora e serão impressas."));
        const QString pdf = m_server->waitForPdf(pages.documentName());
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        QCOMPARE(pdfcheck::pageCount(pdf), 2);
        QCOMPARE(pdfcheck::pageMark(pdf, 2), 2);
        QFile::remove(pdf);
    }

    // A card with a back is two pages, the back right after its front, in one
    // job that asks the queue for both sides; a queue of one side gets every
    // page all the same, and the preview says so once. A card without a back
    // goes as ever.
    void twoSidedCardsInOneJob_data()
    {
        // Columns: the queue the run names, sides per card, whether to flip on the short edge, the
        // "sides" attribute expected on the server's job, and the note expected in the preview's
        // label, where empty means hidden.
        QTest::addColumn<QString>("queue");
        QTest::addColumn<int>("sides");
        QTest::addColumn<bool>("shortEdge");
        QTest::addColumn<QString>("sidesAttribute");
        QTest::addColumn<QString>("note");
        const QString duplex = QStringLiteral("CartaoFrenteVerso");
        QTest::newRow("long edge") << duplex << 2 << false << "two-sided-long-edge" << QString();
        QTest::newRow("short edge") << duplex << 2 << true << "two-sided-short-edge" << QString();
        // On this row the job is marked one-sided and the note names the queue, but every page,
        // backs included, still reaches the PDF.
        QTest::newRow("queue of one side")
            << QStringLiteral("QuorvelPDF") << 2 << false << "one-sided"
            << QStringLiteral("A impressora QuorvelPDF não imprime frente e verso: os versos saem como cartões separados.");
        // A run with one side asks for one-sided even on the two-sided queue, and no note is
        // shown.
        QTest::newRow("no back") << duplex << 1 << false << "one-sided" << QString();
    }

    void twoSidedCardsInOneJob()
    {
        QFETCH(QString, queue);
        QFETCH(int, sides);
        QFETCH(bool, shortEdge);
        QFETCH(QString, sidesAttribute);
        QFETCH(QString, note);
        // A queue that Qt does not list is added to the server before the run names it.
        if (QPrinterInfo::printerInfo(queue).isNull())
            QVERIFY(m_server->addQueue(queue, true));
        TestPages pages(3);
        pages.m_sides = sides;
        pages.m_shortEdge = shortEdge;
        pages.m_printerName = queue;
        pages.m_documentName = uniqueToken("FrenteVerso");
        TPrintPreview preview(pages, QString());
        preview.show();
        auto *noteLabel = preview.findChild<QLabel *>("lblFrenteVerso");
        // The note is already set once the preview is shown, before any printing, and printing
        // leaves it unchanged.
        QCOMPARE(noteLabel->text(), note);
        QCOMPARE(noteLabel->isVisible(), !note.isEmpty());
        const QString pdf = printFromPreview(pages, std::make_shared<Choice>(), &preview);
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        QCOMPARE(noteLabel->text(), note);

        // lastJobAttribute reports the sides value the server recorded for the job.
        QCOMPARE(m_server->lastJobAttribute("sides"), sidesAttribute);
        // With 3 cards and 2 sides the PDF has 6 pages; page / sides + 1 maps pages 0 to 5 to the
        // marks 1, 1, 2, 2, 3, 3, so each back carries its front's mark.
        QCOMPARE(pdfcheck::pageCount(pdf), 3 * sides);
        for (int page = 0; page < 3 * sides; ++page)
            QCOMPARE(pdfcheck::pageMark(pdf, page + 1), page / sides + 1);
        // The job as the server took it keeps its text: front, back, front, ...
        const QStringList documents = m_server->lastJobDocuments();
        // One document in the job shows that fronts and backs travel together rather than as
        // separate jobs.
        QCOMPARE(documents.size(), 1);
        for (int card = 0; card < 3; ++card) {
            // Card c's front is page c * sides + 1 and its back is the next page; for example,
            // card 1 with two sides has its front on page 3 and its back on page 4.
            QVERIFY(pdfcheck::pageText(documents.first(), card * sides + 1).contains(TestPages::nameOf(card)));
            if (sides > 1)
                QVERIFY(pdfcheck::pageText(documents.first(), card * sides + 2).contains(TestPages::backNameOf(card)));
        }
        QFile::remove(pdf);
    }

    void namedPrinterWhenInstalledElseDefault()
    {
        // printerForRun returns the named printer when the system knows it; an unknown name or an
        // empty name falls back to the server's default queue.
        QVERIFY(m_server->addQueue("CartaoTeste"));
        QCOMPARE(printerForRun("CartaoTeste").printerName(), QString("CartaoTeste"));
        QCOMPARE(printerForRun("Zebra ZXP Series 3 USB Card Printer").printerName(), m_server->queue());
        QCOMPARE(printerForRun(QString()).printerName(), m_server->queue());

        // The dialog opens on the printer the run names.
        TestPages pages(1);
        pages.m_printerName = QStringLiteral("CartaoTeste");
        TPrintPreview preview(pages, QString());
        preview.show();
        QString chosen;
        // The handler reads which printer the QPrintDialog opened on and then rejects the dialog,
        // so nothing is printed.
        auto seen = dialogs::answer([&chosen](QWidget *dialog) {
            chosen = static_cast<QPrintDialog *>(dialog)->printer()->printerName();
            static_cast<QDialog *>(dialog)->reject();
        });
        preview.findChild<QAction *>("actImprimir")->trigger();
        QVERIFY(seen->appeared);
        QCOMPARE(chosen, QString("CartaoTeste"));
    }
};

QTEST_MAIN(TstPrintCups)
#include "tst_printcups.moc"
