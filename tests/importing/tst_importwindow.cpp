// "Importar Planilha" driven as an operator drives it, from the main
// window's side panel; the register is read back with plain SQL.
#include "DialogAnswerer.h"
#include "PostgresServer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "app/uPrincipal.h"
#include "data/uDM.h"
#include "platform/ui/CategoryButtons.h"
#include "registration/ImportPlanModel.h"
#include "registration/uFormImportarPlanilha.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace quorvel;
using Model = quorvel::registration::ImportPlanModel;

namespace {

// Folder the fixture sheets and the "fotos" photo folder are read from, fixed at build time
// through QUORVEL_IMPORT_FIXTURES.
const QString kFixtures = QStringLiteral(QUORVEL_IMPORT_FIXTURES);
// Label of the button the dialog answerer presses on each message box a test expects.
const QString kOk = QStringLiteral("OK");

} // namespace

// Each test slot runs once per engine row, and init gives each run a fresh data root, data module
// and main window, then opens the import window by clicking its side-panel entry.
class TestImportWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDataRoot> root;
    // Built from the root's path after the root exists, and reset before it in cleanup.
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TformPrincipal> principal;
    // Not owned here: it is taken from FormImportarPlanilha after the click, and cleanup calls
    // TAcoes::destroyWindows before the next init sets it again.
    TFormImportarPlanilha *w = nullptr;

    // init uses this both to skip an engine that is not available and to build the data root on
    // it.
    static data::Engine engine() { return QUORVEL_ENGINE(); }

    // Counts CRACHAS through the root's own SQL connection, not through the window, so it sees
    // only what was really written; a failed query stops the whole run with qFatal, so a broken
    // connection can never pass as a count of zero.
    int storedCount()
    {
        QSqlQuery q(root->sql());
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM CRACHAS")) || !q.next())
            qFatal("%s", qPrintable(q.lastError().text()));
        return q.value(0).toInt();
    }
    // What the list says of the row of a line of the file.
    QString listed(int line, int column)
    {
        for (int r = 0; r < w->dsPlano->rowCount(); ++r) {
            if (w->dsPlano->index(r, Model::Line).data().toInt() == line)
                return w->dsPlano->index(r, column).data().toString();
        }
        // A readable marker, so a comparison against a missing row fails with text that says so.
        return QStringLiteral("(no row)");
    }
    // The sheet and the photo folder typed in, then Enter: the first step.
    void checkSheet(const QString &sheet)
    {
        // Back from a message box, the window manager makes the window active
        // again; offscreen there is none to do it.
        w->activateWindow();
        // Typing only reaches the field once the window is active and the field has focus, hence
        // the waits before each key.
        QTRY_VERIFY(w->isActiveWindow());
        QTest::mouseClick(w->edtPlanilha, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), w->edtPlanilha);
        // selectAll makes the typed path replace whatever an earlier step left in the field.
        w->edtPlanilha->selectAll();
        QTest::keyClicks(w->edtPlanilha, sheet);
        QTest::keyClick(w->edtPlanilha, Qt::Key_Tab); // to "..."
        // The second Tab must land on the photo field, so the comparison below also pins the tab
        // order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->edtFotos);
        w->edtFotos->selectAll();
        QTest::keyClicks(w->edtFotos, kFixtures + QStringLiteral("/fotos"));
        // Return in the photo field is what starts the check.
        QTest::keyClick(w->edtFotos, Qt::Key_Return);
        QTRY_VERIFY(!w->isRunning()); // the plan is made on a thread of its own
    }
    // Clicks the check button and waits for the background check to end, so later reads see the
    // new plan.
    void conferir()
    {
        QTest::mouseClick(w->btnConferir, Qt::LeftButton);
        QTRY_VERIFY(!w->isRunning());
    }

private Q_SLOTS:
    // Each test below runs once for every engine row added here.
    void initTestCase_data() { testengines::addEngineRows(); }
    void initTestCase()
    {
        // Application settings and resources are set up once, before any window is built.
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }
    void init()
    {
        // Skips the run before any data root is made when the engine is not available.
        QUORVEL_REQUIRE_ENGINE(engine());
        // A fresh root with the table, so every test starts with storedCount() at 0.
        root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        dm = std::make_unique<TDM>(root->root());
        principal = std::make_unique<TformPrincipal>();
        principal->show();
        QVERIFY(QTest::qWaitForWindowExposed(principal.get()));
        // The entry is found by object name inside the side panel, then clicked like an operator
        // would.
        auto *entry = principal->catMenuItems->findChild<QPushButton *>(QStringLiteral("btnImportarPlanilha"));
        QVERIFY(entry);
        QTest::mouseClick(entry, Qt::LeftButton);
        w = FormImportarPlanilha;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The window must be active before a test sends keys or clicks to it.
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup()
    {
        // Fails the test if an expected message box never appeared; reset clears the answerers for
        // the next run.
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        // Teardown goes windows first, then the main window and data module, and the root last,
        // after everything built on it.
        TAcoes::destroyWindows();
        principal.reset();
        dm.reset();
        root.reset();
    }

    void checkThenImportThenNothingMore();
    void cancelWritesNothing();
    void whatTheWindowRefuses();
    void aFailedCheckLeavesTheWindowClosable();
    void answersWhileCameraPhotosAreChecked();
};

void TestImportWindow::checkThenImportThenNothingMore()
{
    QCOMPARE(w->lblTitle->text(), QStringLiteral("Importar Planilha"));
    QVERIFY(!w->actImportar->isEnabled()); // nothing to write before the check
    QVERIFY(!w->actCancelar->isEnabled());

    checkSheet(kFixtures + QStringLiteral("/portadores-utf8.csv"));
    // Twelve rows are listed, accepted and refused alike; only four are new.
    QCOMPARE(w->dsPlano->rowCount(), 12);
    QCOMPARE(listed(2, Model::Outcome), QStringLiteral("Novo"));
    QCOMPARE(listed(6, Model::Outcome), QStringLiteral("Recusado"));
    QVERIFY(listed(6, Model::Notes).contains(QStringLiteral("Data de Nascimento inválida")));
    QCOMPARE(listed(12, Model::Outcome), QStringLiteral("Novo"));
    QVERIFY(listed(12, Model::Notes).startsWith(QStringLiteral("Aviso: CPF")));
    // QVERIFY2 prints the whole summary when the match fails.
    QVERIFY2(w->lblResumo->text().contains(QStringLiteral("Novos: 4")), qPrintable(w->lblResumo->text()));
    QVERIFY2(w->lblResumo->text().startsWith(QStringLiteral("Planilha lida como UTF-8, separador \";\".")),
             qPrintable(w->lblResumo->text()));
    QVERIFY(w->lblResumo->text().contains(QStringLiteral("Colunas ignoradas: Observação")));
    QCOMPARE(storedCount(), 0); // the check writes nothing
    QVERIFY(w->actImportar->isEnabled());

    // The answerer is set up before the key press, so it is waiting when the completion box
    // appears.
    auto done = dialogs::answerButton(kOk);
    // F8 on the grid is the keyboard path to Importar; BtImportar is clicked later for the mouse
    // path.
    QTest::keyClick(w->gridPlano, Qt::Key_F8);
    QTRY_VERIFY(done->appeared);
    QCOMPARE(done->text, QStringLiteral("Importação concluída: 4 novos e 0 atualizados, gravados de uma só vez."));
    QCOMPARE(storedCount(), 4);
    QCOMPARE(listed(2, Model::Outcome), QStringLiteral("Gravado"));
    // After a successful write the plan can't be written a second time.
    QVERIFY(!w->actImportar->isEnabled()); // the plan is spent
    QCOMPARE(w->pbProgresso->value(), 0);

    // Checked again: everything is there, nothing to write.
    conferir();
    QCOMPARE(listed(2, Model::Outcome), QStringLiteral("Já existe (ignorado)"));
    QVERIFY(!w->actImportar->isEnabled());
    // Asking for updates forgets the plan until it is checked again.
    w->ckAtualizar->setFocus();
    // Space toggles the check box, and the toggle alone empties the list.
    QTest::keyClick(w->ckAtualizar, Qt::Key_Space);
    QCOMPARE(w->dsPlano->rowCount(), 0);
    conferir();
    QCOMPARE(listed(2, Model::Outcome), QStringLiteral("Já existe (sem mudanças)"));
    QVERIFY(!w->actImportar->isEnabled());
    // A row that differs from its record says what changes.
    QSqlQuery q(root->sql());
    QVERIFY(q.exec(QStringLiteral("UPDATE CRACHAS SET SETOR = 'OUTRO' WHERE ID = 101")));
    conferir();
    QCOMPARE(listed(2, Model::Outcome), QStringLiteral("Já existe (atualizar)"));
    QCOMPARE(listed(2, Model::Notes), QStringLiteral("Muda: Setor"));
    done = dialogs::answerButton(kOk);
    QTest::mouseClick(w->BtImportar, Qt::LeftButton);
    QTRY_VERIFY(done->appeared);
    QVERIFY(done->text.contains(QStringLiteral("0 novos e 1 atualizados")));
    // Updating an existing record leaves the count at four.
    QCOMPARE(storedCount(), 4);
}

void TestImportWindow::cancelWritesNothing()
{
    checkSheet(kFixtures + QStringLiteral("/portadores-cp1252.csv"));
    QCOMPARE(w->dsPlano->rowCount(), 12);
    QVERIFY(w->lblResumo->text().startsWith(QStringLiteral("Planilha lida como Windows-1252, separador \",\".")));
    QVERIFY(w->actImportar->isEnabled());

    // Cancelar is clicked while the write runs: the bar's first turn of the event loop.
    bool clickedWhileRunning = false;
    // With a zero delay the timer fires on the first event-loop turn after the click starts the
    // write; the flag records the running state then: Cancelar on, the check off, the bar shown
    // with maximum 4, one step per new row.
    QTimer::singleShot(0, w, [&] {
        clickedWhileRunning = w->isRunning() && w->actCancelar->isEnabled() && !w->btnConferir->isEnabled() &&
                              w->pbProgresso->isVisible() && w->pbProgresso->maximum() == 4;
        // Clicking Cancelar from inside the timer is what makes it land during the write.
        QTest::mouseClick(w->BtCancelar, Qt::LeftButton);
    });
    auto cancelled = dialogs::answerButton(kOk);
    QTest::mouseClick(w->BtImportar, Qt::LeftButton);
    QTRY_VERIFY(cancelled->appeared);
    QVERIFY(clickedWhileRunning);
    QCOMPARE(cancelled->text, QStringLiteral("Importação cancelada: nada foi gravado."));
    // A cancelled write leaves no partial rows: the count stays 0.
    QCOMPARE(storedCount(), 0);
    QVERIFY(!w->pbProgresso->isVisible());
    // The plan still holds: Importar writes it whole.
    QVERIFY(w->actImportar->isEnabled());
    auto done = dialogs::answerButton(kOk);
    QTest::mouseClick(w->BtImportar, Qt::LeftButton);
    QTRY_VERIFY(done->appeared);
    QCOMPARE(storedCount(), 4);
}

void TestImportWindow::whatTheWindowRefuses()
{
    auto ask = dialogs::answerButton(kOk);
    // No sheet typed yet, so the check refuses with a message instead of starting.
    QTest::mouseClick(w->btnConferir, Qt::LeftButton);
    QTRY_VERIFY(ask->appeared);
    QCOMPARE(ask->text, QStringLiteral("Escolha a planilha (CSV) a importar."));

    auto error = dialogs::answerButton(kOk);
    // checkSheet still waits for the check to end after the error box is answered.
    checkSheet(kFixtures + QStringLiteral("/nao-existe.csv"));
    QTRY_VERIFY(error->appeared);
    QVERIFY2(error->text.contains(QStringLiteral("Não foi possível abrir a planilha")), qPrintable(error->text));
    QCOMPARE(w->dsPlano->rowCount(), 0);
    QVERIFY(!w->actImportar->isEnabled());
    QVERIFY(w->btnConferir->isEnabled());
    QCOMPARE(storedCount(), 0);
}

void TestImportWindow::aFailedCheckLeavesTheWindowClosable()
{
    // A fresh temporary folder guarantees that "nao-existe" inside it is absent.
    QTemporaryDir dir;
    w->edtPlanilha->setText(kFixtures + QStringLiteral("/portadores-utf8.csv"));
    // A check that fails leaves the window as it was: it closes.
    auto error = dialogs::answerButton(kOk);
    w->edtFotos->setText(dir.filePath(QStringLiteral("nao-existe")));
    QTest::mouseClick(w->btnConferir, Qt::LeftButton);
    QTRY_VERIFY(error->appeared);
    QVERIFY2(error->text.contains(QStringLiteral("A pasta de fotos")), qPrintable(error->text));
    // Sair is read only after the check has fully ended.
    QTRY_VERIFY(!w->isRunning());
    QVERIFY(w->actSair->isEnabled());
    QTest::mouseClick(w->BtSair, Qt::LeftButton);
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(storedCount(), 0);
}

void TestImportWindow::answersWhileCameraPhotosAreChecked()
{
    // Camera-sized PNGs: each takes a while to decode, and all of them far
    // longer than the few the checking threads hold at once.
    QTemporaryDir dir;
    // Each channel stays below 256: x % 251, y % 241 and (x * y) % 239 vary over the image so the
    // PNG does not shrink to a trivial file.
    QImage image(2048, 1536, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x % 251, y % 241, (x * y) % 239);
    }
    // The image is encoded once in memory, and the same bytes are written for every row.
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    // Five-column header; row i has code i, and the folder holds a matching i.png.
    QByteArray csv = "Código;Nome;Admissão;Nascimento;Validade\n";
    constexpr int kRows = 60;
    for (int i = 1; i <= kRows; ++i) {
        csv += QByteArray::number(i) + ";NOME;01/01/2020;01/01/2000;01/01/2030\n";
        QFile f(dir.filePath(QString::number(i) + QStringLiteral(".png")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(png) == png.size());
    }
    QFile sheet(dir.filePath(QStringLiteral("camera.csv")));
    QVERIFY(sheet.open(QIODevice::WriteOnly) && sheet.write(csv) == csv.size());
    sheet.close();

    w->edtPlanilha->setText(sheet.fileName());
    w->edtFotos->setText(dir.path());
    QTest::mouseClick(w->btnConferir, Qt::LeftButton);
    // Checked right after the click, with no wait, so the check must already be running.
    QVERIFY(w->isRunning());
    // Gives the bar value only while the check runs and the bar shows the photo phase; any other
    // moment reads -1, so earlier phases and the end don't count as progress.
    const auto photosDone = [this] {
        return w->isRunning() && w->pbProgresso->format().contains(QStringLiteral("fotos")) ? w->pbProgresso->value()
                                                                                            : -1;
    };
    // The window answers while the photos decode: the bar moves from one
    // photo to the next while the check still runs.
    QTRY_VERIFY_WITH_TIMEOUT(photosDone() >= 1, 60000);
    QCOMPARE(w->pbProgresso->maximum(), kRows);
    const int first = photosDone();
    // A second, higher reading shows the bar moving while the check still runs.
    QTRY_VERIFY_WITH_TIMEOUT(photosDone() > first, 60000);
    QVERIFY(w->actCancelar->isEnabled());
    QVERIFY(!w->actSair->isEnabled());
    // Cancelar stops it after the photos being decoded, long before the last.
    const int atCancel = photosDone();
    // With 60 rows the bar must read between 1 and 29 when Cancelar is clicked.
    QVERIFY(atCancel > 0 && atCancel < kRows / 2);
    QTest::mouseClick(w->BtCancelar, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isRunning(), 60000);
    // A cancelled check leaves no plan: the list is empty, Importar is off and the check can be
    // run again.
    QCOMPARE(w->lblResumo->text(), QStringLiteral("Conferência cancelada."));
    QCOMPARE(w->dsPlano->rowCount(), 0);
    QVERIFY(!w->actImportar->isEnabled());
    QVERIFY(w->btnConferir->isEnabled());
    // And the window closes.
    QTest::mouseClick(w->BtSair, Qt::LeftButton);
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(storedCount(), 0);
}

int main(int argc, char **argv)
{
    // Widgets need a QApplication; qExec then runs each slot in declaration order, once per engine
    // row.
    QApplication app(argc, argv);
    TestImportWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importwindow.moc"
