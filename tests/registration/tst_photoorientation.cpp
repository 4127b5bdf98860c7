// Photos stored turned, with the EXIF orientation tag a phone or camera gives
// them: the photo box, the card and the printed page all show them upright,
// and the register keeps their bytes as they came.
#include "CupsServer.h"
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "PhotoFixtures.h"
#include "SystemDifferences.h"
#include "TempDataRoot.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "printing/BadgeReports.h"
#include "printing/CardWarnings.h"
#include "printing/uFormImpressaoGeral.h"
#include "platform/ui/EvDateEdit.h"
#include "platform/ui/MaskEdit.h"
#include "registration/uCadastro.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace quorvel;
using photofixtures::quadrantsSeen;

namespace {

// A portrait photo, as the card's box is.
const QSize kUpright(96, 120);
// The quadrant string that quadrantsSeen reports for the photo seen upright. Every check below
// compares against it, whatever the EXIF tag did to the pixels as stored.
const QString kUprightSeen = QStringLiteral("RGBY");
// DBImage1 of the batch card, in millimetres.
const QRectF kPhotoBoxMm(67.004, 28.961, 16.018, 22.382);

// Maps a rectangle in millimetres onto a rendered card by scaling x by width/85 and y by
// height/54, so it works at any resolution as long as the image covers exactly one 85 × 54 mm card
// lying landscape. For the 1004 × 638 render, kPhotoBoxMm becomes about x 791.4, y 342.2, 189.2 ×
// 264.4 pixels; toAlignedRect widens that to the whole-pixel rect 791, 342, 190 × 265.
QRect onCard(const QImage &card, const QRectF &mm)
{
    const double sx = card.width() / 85.0, sy = card.height() / 54.0;
    return QRectF(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy).toAlignedRect();
}

// Paints page 0 of the general report definition from one record held in memory, so the card is
// drawn by the report code without touching the register; only the photo bytes change between
// orientations.
QImage renderCard(const QByteArray &photo)
{
    const report::Report report(printing::ppReportGeralDefinition());
    QVariantMap record{{"ID", 1}, {"NOME", QStringLiteral("ANA")}, {"FOTO", photo}};
    auto pages = report.pages(std::make_shared<report::MemoryPipeline>(QList<QVariantMap>{record}));
    // At 300 dpi, 85 mm and 54 mm come to 1003.9 and 637.8 pixels, here rounded to 1004 × 638.
    // onCard relies on the image being exactly one card.
    QImage image(1004, 638, QImage::Format_RGB32); // 300 dpi
    image.fill(Qt::white);
    QPainter painter(&image);
    pages->paintPage(0, painter, QRectF(image.rect()));
    return image;
}

} // namespace

class TestPhotoOrientation : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    // Built on m_root's folder in init and reset before m_root in cleanup, so the data module
    // never outlives the temporary root its files are in.
    std::unique_ptr<TDM> m_dm;
    // Holds the tagged JPEG files the file chooser is pointed at, one per orientation; it is made
    // once for the whole test case.
    QTemporaryDir m_files;

    // Writes a holder straight into the table with IMPRIME set to 1, which marks it for the batch.
    // A failed insert fails the test with the SQL error text.
    void holder(int id, const QByteArray &photo)
    {
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CPF, VALIDADE, FOTO, IMPRIME) VALUES (?,?,?,?,?,1)"));
        q.addBindValue(id);
        q.addBindValue(QStringLiteral("TITULAR %1").arg(id));
        q.addBindValue(QStringLiteral("529.982.247-25"));
        q.addBindValue(QStringLiteral("2030-06-30"));
        q.addBindValue(photo);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Reads the stored photo back byte for byte. A failed query or a missing row gives an empty
    // array, which never equals a real JPEG in the comparisons.
    QByteArray stored(int id)
    {
        QSqlQuery q(m_root->sql());
        q.prepare(QStringLiteral("SELECT FOTO FROM CRACHAS WHERE ID = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toByteArray() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
        QVERIFY(m_files.isValid());
    }

    void init()
    {
        m_root = std::make_unique<TempDataRoot>();
        // Copies both templates from the resources into the fresh root for each test. The old file
        // is removed first because QFile::copy does not overwrite. The owner write bit is set
        // because a copy taken out of the resources is read-only, and uprightOnThePrintedPages
        // rewrites Modelo01.rtm.
        for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"}) {
            const QString target = m_root->root() + QStringLiteral("/modelos/") + QLatin1String(name);
            QFile::remove(target);
            QVERIFY(QFile::copy(QStringLiteral(":/modelos/") + QLatin1String(name), target));
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        m_dm = std::make_unique<TDM>(m_root->root());
    }

    void cleanup()
    {
        // Fails the test if any queued dialog answer went unused, before the windows are torn down
        // and before printing's memory of the batch is dropped.
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        printing::forgetBatchPrinted();
        m_dm.reset();
        m_root.reset();
    }

    void uprightInTheBoxAndOnTheCard_data()
    {
        QTest::addColumn<int>("orientation");
        const char *names[] = {"1 as stored", "2 mirrored", "3 turned half", "4 upside-down mirror",
                               "5 transposed", "6 turned a quarter right", "7 transversed", "8 turned a quarter left"};
        // Rows 1 to 8 cover every EXIF orientation value; names[o - 1] labels each row.
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(names[o - 1]) << o;
    }

    void uprightInTheBoxAndOnTheCard()
    {
        QFETCH(int, orientation);
        const QByteArray bytes = photofixtures::taggedQuadrants(kUpright, orientation);
        const QString path = m_files.filePath(QStringLiteral("foto%1.jpg").arg(orientation));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        // Chosen through "Busca Foto": upright in the box, stored byte for byte.
        TformCadastro *w = TAcoes::OpcaoClick(formCadastro);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The answer is queued before the click, so the file chooser opened by btnBuscaFoto is
        // given path. The appeared flag then proves the chooser was really shown.
        auto chosen = dialogs::answer(dialogs::chooseFile(path));
        w->btnBuscaFoto->click();
        QVERIFY(chosen->appeared);
        // contentsRect leaves out the label's frame, so quadrantsSeen reads only the photo area.
        // The same rect is reused after the lookup.
        const QRect inside = w->imgFoto->contentsRect();
        QCOMPARE(quadrantsSeen(w->imgFoto->grab().toImage(), inside), kUprightSeen);
        w->edtID->setText(QStringLiteral("5"));
        w->edtNome->setText(QStringLiteral("ANA"));
        w->mskDataNasc->setText(QStringLiteral("29/02/2000"));
        w->mskDataAdmissao->setText(QStringLiteral("07/03/2019"));
        w->mskValidade->setText(QStringLiteral("31/12/2030"));
        auto saved = dialogs::answerButton(QStringLiteral("OK"));
        w->actGravar->trigger();
        QVERIFY(saved->appeared);
        // The register must hold the chosen file's own bytes, tag included, and not a re-encoded
        // upright copy.
        QCOMPARE(stored(5), bytes);

        // Shown again from the register by the lookup: upright.
        w->actIncluir->trigger();
        // actIncluir starts a new entry, so the box must no longer show the photo. This keeps the
        // lookup check from passing on the pixmap left over from before.
        QCOMPARE(quadrantsSeen(w->imgFoto->grab().toImage(), inside), QStringLiteral("????"));
        w->edtID->setText(QStringLiteral("5"));
        w->btnBuscaID->click();
        QCOMPARE(quadrantsSeen(w->imgFoto->grab().toImage(), inside), kUprightSeen);

        // On the card as the preview and the printer paint it.
        const QImage card = renderCard(bytes);
        QCOMPARE(quadrantsSeen(card, onCard(card, kPhotoBoxMm)), kUprightSeen);
    }

    // The eight in one batch, printed through a print server of the test's
    // own: every printed card has its photo upright, and the warnings find
    // nothing wrong with any of them.
    void uprightOnThePrintedPages()
    {
        for (int o = 1; o <= 8; ++o)
            holder(o, photofixtures::taggedQuadrants(kUpright, o));

        // Opens the marked-cards statement over the data module's connection. CardWarnings must
        // count the eight holders as eight pages, and any warning mentioning "foto" fails the test
        // with the joined list.
        data::Query rows(&m_dm->FDConn);
        rows.setSql(QString::fromLatin1(data::statements::kMarkedBadgeCards));
        rows.open();
        const printing::CardWarnings warnings(printing::ppReportGeralDefinition(), rows, m_dm->FDConn);
        QCOMPARE(warnings.pageCount(), 8);
        for (int page = 0; page < 8; ++page)
            QVERIFY2(!warnings.warnings(page).join(u'|').contains(QLatin1String("foto")),
                     qPrintable(warnings.warnings(page).join(u'|')));

        SYSTEMDIFF_NEED_LINUX_TOOLS();
        CupsServer server;
        // Where no print server can start, the test skips rather than fails. Once the server runs,
        // missing PDF tools count as a failure.
        if (!server.isRunning())
            QSKIP(qPrintable("no print server could run here: " + server.whyNot()));
        QVERIFY2(pdfcheck::toolsThere(), "poppler-utils are needed");
        // A job name of this run's own: other test programs print to the same
        // queue folder at the same time, and their cards are "Report" too.
        const QString job = QStringLiteral("Orientacao%1").arg(QCoreApplication::applicationPid());
        {
            // Writes this run's job name into Modelo01.rtm's page settings, so the PDF the server
            // produces can be found by that name.
            const QString path = m_root->root() + QStringLiteral("/modelos/Modelo01.rtm");
            report::ReportDefinition batch = report::readTemplateFile(path);
            batch.page.documentName = job;
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(report::writeTemplate(batch));
        }
        QDir out(CupsServer::outputFolder());
        // Deletes leftover PDFs with this job name, so waitForPdf cannot pick one up from an
        // earlier run.
        for (const QString &old : out.entryList({QStringLiteral("*%1*.pdf").arg(job)}, QDir::Files))
            out.remove(old);

        // The preview's answer is queued before openBatch. Inside it, the print dialog's answer is
        // queued before actImprimir is triggered and accepts that dialog. The preview is then
        // closed with reject.
        auto preview = dialogs::answer([](QWidget *dialog) {
            auto printed = dialogs::answer([](QWidget *print) { static_cast<QDialog *>(print)->accept(); });
            dialog->findChild<QAction *>(QStringLiteral("actImprimir"))->trigger();
            QVERIFY(printed->appeared);
            static_cast<QDialog *>(dialog)->reject();
        });
        messages::guard([] { printing::openBatch(); });
        QVERIFY(preview->appeared);

        const QString pdf = server.waitForPdf(job);
        // waitForPdf gives an empty string when nothing arrives; the server's error log is then
        // shown with the failure.
        QVERIFY2(!pdf.isEmpty(), qPrintable("no PDF came out\n" + server.errorLog()));
        QCOMPARE(pdfcheck::pageCount(pdf), 8);
        // The queue may lay the card turned on its paper: the untagged photo
        // (read the same by every reader) tells how the pages lie.
        const QImage first = pdfcheck::pageImage(pdf, 1, 200);
        // Tries each quarter turn of page 1 and keeps one where the page is landscape and the
        // untagged photo is upright in the box; turn stays -1 if none fits. For a card laid on
        // portrait paper, 0 and 180 degrees leave height above width and are rejected before any
        // quadrant is read.
        int turn = -1;
        for (int degrees : {0, 90, 180, 270}) {
            const QImage page = first.transformed(QTransform().rotate(degrees));
            if (page.width() > page.height() && quadrantsSeen(page, onCard(page, kPhotoBoxMm)) == kUprightSeen)
                turn = degrees;
        }
        QVERIFY2(turn >= 0, "the untagged photo is nowhere on the first page");
        // Pages 2 to 8 are turned by the angle found on page 1, so each photo is judged against
        // how the pages lie and not turned on its own until it happens to look right.
        for (int page = 2; page <= 8; ++page) {
            const QImage image = pdfcheck::pageImage(pdf, page, 200).transformed(QTransform().rotate(turn));
            QVERIFY2(quadrantsSeen(image, onCard(image, kPhotoBoxMm)) == kUprightSeen,
                     qPrintable(QStringLiteral("page %1: %2").arg(page).arg(quadrantsSeen(image, onCard(image, kPhotoBoxMm)))));
        }
        QFile::remove(pdf);
        // Printing never rewrote a photo.
        for (int o = 1; o <= 8; ++o)
            QCOMPARE(stored(o), photofixtures::taggedQuadrants(kUpright, o));
    }
};

QTEST_MAIN(TestPhotoOrientation)
#include "tst_photoorientation.moc"
