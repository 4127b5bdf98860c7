// Calibration on the real print path: badges printed from the preview to the
// test's own print server, the PDF its queue writes measured at 300 dpi; and
// the calibration window, typed into and clicked, with its test card.
#include "CupsServer.h"
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "SystemDifferences.h"
#include "TempDataRoot.h"
#include "TestPages.h"
#include "calibration/PrinterCalibration.h"
#include "calibration/uCalibrarImpressora.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "platform/report/Calibration.h"
#include "platform/report/IniSection.h"
#include "platform/report/PreviewPageView.h"
#include "platform/report/PrintPreview.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <memory>

using namespace quorvel::report;

namespace {

constexpr int kDpi = 300;
constexpr double kPxPerMm = kDpi / 25.4;

QString uniqueToken(const char *what)
{
    // The process id and the last eight digits of the millisecond clock make each job's document
    // name distinct. Because of this, waitForPdf finds this job's PDF and not one left by an
    // earlier run.
    return QStringLiteral("QuorvelCal%1%2%3")
        .arg(QString::fromLatin1(what))
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
}

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Where the first page's mark square (TestPages::markBoxMm(0)) came out, in
// pixels of the page at 300 dpi drawn upright. The window leaves out the
// frame and the texts; only the black square is darker than 60.
QPointF markCentre(const QString &pdf)
{
    const QImage page = pdfcheck::uprightTestPage(pdf, 1, kDpi);
    // (-1, -1) stands for an unreadable page; initTestCase checks for it with x > 0.
    if (page.isNull())
        return {-1, -1};
    // From 50 to 68 mm across and 40 to 51.4 mm down, that is about pixels (590, 472) to (803,
    // 607).
    const QRect window(QPoint(int(50 * kPxPerMm), int(40 * kPxPerMm)),
                       QPoint(int(68 * kPxPerMm), int(51.4 * kPxPerMm)));
    return pdfcheck::darkCentre(page, window, 60);
}

void typeInto(QDoubleSpinBox *box, const QString &text)
{
    // The old text is selected and deleted, and the new text goes in as key presses. This makes
    // the spin box parse it as typed, decimal comma included.
    auto *edit = box->findChild<QLineEdit *>();
    box->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

class TstCalibrationPrint : public QObject
{
    Q_OBJECT
    std::unique_ptr<CupsServer> m_server;
    QTemporaryDir m_dir;
    // Stays (-1, -1) until initTestCase measures the uncalibrated card. Each later measurement is
    // taken against it.
    QPointF m_uncalibrated{-1, -1};

    QString ini() const
    {
        // One file shared by the preview tests, and each test rewrites it before printing.
        return m_dir.filePath(QStringLiteral("Quorvel.ini"));
    }

    // One card printed from the preview (the dialog accepted as it opens);
    // the PDF, and the preview's status line after the job.
    QString printFromPreview(const char *what, QString *status = nullptr, QImage *shown = nullptr)
    {
        TestPages pages(1);
        pages.m_documentName = uniqueToken(what);
        TPrintPreview preview(pages, ini());
        preview.show();
        if (!QTest::qWaitForWindowExposed(&preview))
            return {};
        if (shown)
            *shown = preview.findChild<TPreviewPageView *>()->canvas()->grab().toImage();
        // The answerer is set before the print action so it accepts the print dialog as soon as it
        // opens, waiting up to 20 seconds for it.
        auto seen = dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->accept(); }, 20000);
        preview.findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
        // No PDF is waited for unless a print dialog was the box that appeared.
        if (!seen->appeared || seen->className != QStringLiteral("QPrintDialog"))
            return {};
        if (status)
            *status = preview.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
        return m_server->waitForPdf(pages.documentName());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<CupsServer>();
        if (!m_server->isRunning())
            QSKIP(qPrintable("no print server could run here: " + m_server->whyNot()));
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QVERIFY2(pdfcheck::toolsThere(), "pdfinfo and pdftotext (poppler-utils) are needed");

        // Where an uncalibrated card lands, to measure the others against.
        QVERIFY(writeFile(ini(), "[PreviewForm]\nShowCmd=1\n"));
        const QString pdf = printFromPreview("Sem");
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        m_uncalibrated = markCentre(pdf);
        QVERIFY(m_uncalibrated.x() > 0);
        // The mark must come out within 1 mm of (59, 48.5) mm, about (696.9, 572.8) px. Otherwise
        // the baseline itself is off.
        QVERIFY2(qAbs(m_uncalibrated.x() - 59 * kPxPerMm) < kPxPerMm
                     && qAbs(m_uncalibrated.y() - 48.5 * kPxPerMm) < kPxPerMm,
                 qPrintable(QStringLiteral("mark at %1, %2").arg(m_uncalibrated.x()).arg(m_uncalibrated.y())));
        QFile::remove(pdf);
    }

    void cleanup()
    {
        dialogs::reset();
    }

    void cleanupTestCase()
    {
        m_server.reset();
    }

    // The card moves by what the ini says for this printer; the screen does not.
    void movesTheCardOnThePrinterOnly()
    {
        QImage plainScreen;
        {
            TestPages pages(1);
            // An empty ini path gives the preview no calibration, so this grab is the screen with
            // no offset.
            TPrintPreview preview(pages, QString());
            preview.show();
            QVERIFY(QTest::qWaitForWindowExposed(&preview));
            plainScreen = preview.findChild<TPreviewPageView *>()->canvas()->grab().toImage();
        }
        QVERIFY(
            writeFile(ini(), QStringLiteral("[Calibracao]\nOutra=4;4\n%1=1,5;-0,8\n").arg(m_server->queue()).toUtf8()));
        QString status;
        QImage shown;
        const QString pdf = printFromPreview("Com", &status, &shown);
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        const QPointF moved = markCentre(pdf) - m_uncalibrated;
        // Expected movement is about +17.7 px across and -9.4 px down, within 1 px each way.
        QVERIFY2(qAbs(moved.x() - 1.5 * kPxPerMm) <= 1 && qAbs(moved.y() + 0.8 * kPxPerMm) <= 1,
                 qPrintable(QStringLiteral("moved %1, %2 px").arg(moved.x()).arg(moved.y())));
        QCOMPARE(pdfcheck::pageCount(pdf), 1);
        QVERIFY(pdfcheck::isCardEitherWay(pdfcheck::pageSizesMm(pdf).value(0)));
        QVERIFY(!status.contains(QStringLiteral("Calibração")));
        // The screen picture equals the one with no calibration: the offset reaches only the
        // printer.
        QCOMPARE(shown, plainScreen);
        QFile::remove(pdf);
    }

    void aBadValuePrintsUncalibratedAndSaysSo()
    {
        QVERIFY(writeFile(ini(), QStringLiteral("[Calibracao]\n%1=abc\n").arg(m_server->queue()).toUtf8()));
        QString status;
        const QString pdf = printFromPreview("Ruim", &status);
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        const QPointF moved = markCentre(pdf) - m_uncalibrated;
        // A bad value leaves the mark where the uncalibrated card put it.
        QVERIFY2(qAbs(moved.x()) <= 1 && qAbs(moved.y()) <= 1,
                 qPrintable(QStringLiteral("moved %1, %2 px").arg(moved.x()).arg(moved.y())));
        QVERIFY2(status.contains(calibration::badValueText(m_server->queue(), QStringLiteral("abc"))),
                 qPrintable(status));
        // The notice appears once in the status line, not once per page or pass.
        QCOMPARE(status.count(QStringLiteral("Calibração inválida")), 1);
        QFile::remove(pdf);
    }

    // Typed, saved, and a test card printed with what is typed: one page, and
    // nothing in the print history.
    void theWindowSavesAndPrintsTheTestCard()
    {
        TempDataRoot root;
        root.addHistoryTable();
        TDM dm(root.root());
        // The window reaches the data module through the global DM. The guard clears it when the
        // test ends, so it never points at the destroyed local.
        DM = &dm;
        const auto noDm = qScopeGuard([] { DM = nullptr; });
        QDir out(CupsServer::outputFolder());
        // Old test-card PDFs are removed so waitForPdf("Teste") finds only this test's jobs.
        for (const QString &old : out.entryList({QStringLiteral("*Teste*.pdf")}, QDir::Files))
            out.remove(old);

        quorvel::calibration::openCalibration();
        QVERIFY(FormCalibrarImpressora);
        TFormCalibrarImpressora *w = FormCalibrarImpressora;
        // The window is deleted when the test leaves, passed or failed.
        const auto closeIt = qScopeGuard([w] { delete w; });
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->cbImpressora->findText(m_server->queue()) >= 0);
        w->cbImpressora->setCurrentIndex(w->cbImpressora->findText(m_server->queue()));
        typeInto(w->edtX, QStringLiteral("1,5"));
        typeInto(w->edtY, QStringLiteral("-0,8"));
        // The comma text typed into the boxes reads back as (1.5, -0.8).
        QCOMPARE(w->offsetTyped(), QPointF(1.5, -0.8));

        // The typed offset, not yet saved, against the card at no offset.
        QTest::mouseClick(w->BtImprimirTeste, Qt::LeftButton);
        const QString typed = m_server->waitForPdf(QStringLiteral("Teste"));
        QVERIFY2(!typed.isEmpty(), qPrintable("no PDF came out\n" + m_server->errorLog()));
        QCOMPARE(pdfcheck::pageCount(typed), 1);
        QVERIFY(pdfcheck::isCardEitherWay(pdfcheck::pageSizesMm(typed).value(0)));
        const QString typedCopy = m_dir.filePath(QStringLiteral("typed.pdf"));
        QVERIFY(QFile::rename(typed, typedCopy));
        // Printing the test card did not save the typed offset: the ini is absent or holds no
        // offset for this queue.
        QVERIFY(!QFile::exists(quorvel::data::iniPath(root.root()))
                || calibration::lookUp(quorvel::data::iniPath(root.root()), m_server->queue()).offsetMm.isNull());
        // A second card with no offset, printed directly, serves as the reference. The call
        // returns 1 for this one-card job.
        QCOMPARE(quorvel::calibration::PrinterCalibration::printTestCard(m_server->queue(), QPointF()), 1);
        const QString plain = m_server->waitForPdf(QStringLiteral("Teste"));
        QVERIFY(!plain.isEmpty());
        // The test card has no mark to tell its way up: its cross's centre,
        // against the card at no offset, moved by the offset one way up or the other.
        const auto landscape = [](const QString &pdf) {
            const QImage page = pdfcheck::pageImage(pdf, 1, kDpi);
            // Both cards are turned to landscape the same way. A card that came out turned the
            // other way then shows its offset reversed, which the two checks below allow for.
            return page.height() > page.width() ? page.transformed(QTransform().rotate(90)) : page;
        };
        // The lines reach 8 mm from the centre: a window of 7.5 mm cuts them evenly.
        const auto crossNear = [](const QImage &page, const QPointF &mm) {
            const QPointF at = mm * kPxPerMm;
            // The window is 7.5 mm each side of the expected centre, about 88.6 px.
            const QPointF r(7.5 * kPxPerMm, 7.5 * kPxPerMm);
            return pdfcheck::darkCentre(page, QRectF(at - r, at + r).toRect());
        };
        const QPointF centreMm(42.5, 27);
        const QPointF offset = QPointF(1.5, -0.8) * kPxPerMm;
        const QImage plainPage = landscape(plain), typedPage = landscape(typedCopy);
        const QPointF atZero = crossNear(plainPage, centreMm);
        // Upright, the cross lies at the centre plus the offset, so subtracting the zero card and
        // the offset should leave under 1 px.
        const QPointF upright = crossNear(typedPage, centreMm + QPointF(1.5, -0.8)) - atZero - offset;
        // Turned half a circle, the offset points the other way: the cross lies at the centre
        // minus the offset, and the offset is added back.
        const QPointF turned = crossNear(typedPage, centreMm - QPointF(1.5, -0.8)) - atZero + offset;
        const auto within = [](const QPointF &d) { return qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1; };
        QVERIFY2(within(upright) || within(turned), qPrintable(QStringLiteral("off by %1, %2 or %3, %4 px")
                                                                   .arg(upright.x())
                                                                   .arg(upright.y())
                                                                   .arg(turned.x())
                                                                   .arg(turned.y())));
        QFile::remove(plain);

        // Only the Save button writes the ini, and it writes the value in the same comma form that
        // the lookup reads.
        QTest::mouseClick(w->BtSalvar, Qt::LeftButton);
        const auto section = ini::readSection(quorvel::data::iniPath(root.root()), calibration::section());
        QVERIFY(section);
        QCOMPARE(section->value(m_server->queue()), QStringLiteral("1,5;-0,8"));
        QCOMPARE(w->lblContagem->text(), QStringLiteral("Calibração de %1 salva: 1,5;-0,8").arg(m_server->queue()));
        // Shown again, the window reads what was saved.
        w->edtX->setValue(0);
        w->FormShow();
        QCOMPARE(w->offsetTyped(), QPointF(1.5, -0.8));

        QSqlQuery q(root.sql());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM EMISSOES")) && q.next());
        // No row in EMISSOES: test cards leave the print history untouched.
        QCOMPARE(q.value(0).toInt(), 0);
    }
};

QTEST_MAIN(TstCalibrationPrint)
#include "tst_calibrationprint.moc"
