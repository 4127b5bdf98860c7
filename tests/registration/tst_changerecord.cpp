// The change record (ALTERACOES) and a holder's data on request: every write
// of the windows and the tools adds its row with the change, the chain check
// finds what was tampered with, and the export and the erasure do what the
// holder asked, on both engines.
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "PostgresServer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "data/ChangeRecord.h"
#include "data/SystemUser.h"
#include "data/Connection.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "printing/uFormImpressaoGeral.h"
#include "registration/HolderData.h"
#include "registration/SearchListModel.h"
#include "registration/uCadastro.h"
#include "registration/uRenovacoes.h"
#include "platform/ui/EvDateEdit.h"
#include "platform/ui/MaskEdit.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QBuffer>
#include <QCryptographicHash>
#include <QMenu>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using quorvel::data::Engine;
namespace cr = quorvel::data::changerecord;

// Default button the dialog answerer presses; expectDialog uses it unless told otherwise.
const QString kOk = QStringLiteral("OK");
// Every holder column joined with commas, the CAMPOS an inclusion lists. The Gravar row therefore
// expects "Inclusão|9|" followed by this whole list.
const QString kAllColumns = cr::holderColumns().join(u',');

// Builds a w×h image and overwrites every pixel with a gradient, so the fill colour only survives
// in the blue channel. It is then encoded as JPEG into memory. For example, pixel (10, 3) of a
// blue image becomes rgb(70, 39, 255). Different sizes give different bytes, which later tests
// search for in tables and files.
QByteArray jpegBytes(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    // A gradient: the bytes are the photo's own, not a run of one value.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, colour.blue()));
    // QBuffer writes straight into out, so the encoded JPEG is what the function returns.
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.write(img);
    return out;
}

// Outcome of one external tool run. exitCode stays -1 when the tool did not finish normally, so a
// comparison against 0 or 1 fails instead of passing by accident.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the executable and waits up to 120000 ms. On a timeout or a crash it returns the default
// Run, with exitCode -1 and empty output. Otherwise stdout and stderr are read as UTF-8 after
// exit, so tests can search the tool's messages.
Run runTool(const QString &exe, const QStringList &args)
{
    QProcess p;
    p.start(exe, args);
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Each test slot runs once per engine row. init builds a fresh temporary data root, a TDM over it
// and the registration window; cleanup tears them down in the reverse order. Helpers reach the
// database through root->sql() and bypass the windows, so rows they write add nothing to the
// change record.
class TestChangeRecord : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> root;
    // Data module over the temporary root. Several tests reset it early, before an external tool
    // runs or the database file is read; cleanup resets it before root.
    std::unique_ptr<TDM> dm;
    // One temporary folder for the whole test object, holding the photo and CSV files the tests
    // hand to the windows and tools. initTestCase checks that it was created.
    QTemporaryDir files;
    // Registration form opened by init. It is not deleted here: cleanup calls
    // TAcoes::destroyWindows.
    TformCadastro *w = nullptr;

    // Engine of the current data row, chosen through QUORVEL_ENGINE.
    static Engine engine() { return QUORVEL_ENGINE(); }
    static bool onPostgres() { return engine() == Engine::PostgreSQL; }

    // Returns the first column of the first row. When the query fails or finds no row, it returns
    // an invalid QVariant, so toInt() gives 0 and toString() gives empty, and the comparison after
    // it then fails visibly.
    QVariant sqlValue(const QString &select)
    {
        QSqlQuery q(root->sql());
        if (!q.exec(select) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // Logs the failing statement with the driver's error text, then returns false so callers can
    // wrap it in QVERIFY.
    bool exec(const QString &sql)
    {
        QSqlQuery q(root->sql());
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }
    // Writes a CRACHAS row with a fixed job, sector, CPF and RG. The first name is the first word
    // of nome, and the parents are fixed prefixes plus its last word. Dates go in as QDate on
    // PostgreSQL and as yyyy-MM-dd text on SQLite. Because QVERIFY2 returns only from this helper,
    // a failed insert is recorded and the calling test continues.
    void insert(int id, const QString &nome, const QByteArray &foto, int imprime = 0,
                const QDate &validade = QDate(2099, 12, 31))
    {
        QSqlQuery q(root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, "
                                 "DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, FOTO, IMPRIME) VALUES "
                                 "(?, ?, ?, 'ANALISTA', 'RH', ?, ?, '529.982.247-25', '12.345.678-9', ?, ?, ?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(nome);
        q.addBindValue(nome.section(u' ', 0, 0));
        // Admission and birth dates bound per engine, matching the ISO strings the anonymization
        // test later searches for.
        q.addBindValue(onPostgres() ? QVariant(QDate(2003, 8, 21)) : QVariant(QStringLiteral("2003-08-21")));
        q.addBindValue(onPostgres() ? QVariant(QDate(1971, 4, 13)) : QVariant(QStringLiteral("1971-04-13")));
        q.addBindValue(QStringLiteral("XAVIER ") + nome.section(u' ', -1));
        q.addBindValue(QStringLiteral("YOLANDA ") + nome.section(u' ', -1));
        q.addBindValue(onPostgres() ? QVariant(validade) : QVariant(validade.toString(QStringLiteral("yyyy-MM-dd"))));
        q.addBindValue(foto);
        q.addBindValue(imprime);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // The record's rows as "ACAO|CODIGO|CAMPOS", in order.
    QStringList recordRows(const QString &where = QString())
    {
        // ORDER BY SEQ gives chain order. The where text is pasted into the statement unchanged.
        // On a failed query the error text comes back as the only row, so list comparisons print
        // it.
        QSqlQuery q(root->sql());
        if (!q.exec(QStringLiteral("SELECT ACAO, CODIGO, CAMPOS, USUARIO, ESTACAO FROM ALTERACOES %1 ORDER BY SEQ")
                        .arg(where)))
            return {q.lastError().text()};
        QStringList rows;
        while (q.next()) {
            rows << QStringLiteral("%1|%2|%3").arg(q.value(0).toString(),
                                                   q.isNull(1) ? QString() : q.value(1).toString(),
                                                   q.value(2).toString());
            // A row by another user or desk adds an extra line after it. Any mismatch of USUARIO
            // or ESTACAO with this process's values therefore breaks the caller's expected list.
            if (q.value(3).toString() != quorvel::data::systemUserName() || q.value(4).toString() != quorvel::data::deskName())
                rows << QStringLiteral("wrong user or desk: %1 %2").arg(q.value(3).toString(), q.value(4).toString());
        }
        return rows;
    }
    // verifyHere checks the chain in this process on the test connection. verifyWithSetup runs the
    // setup tool's --verificar-registro on the same root, so chainCheck can require both to agree.
    cr::Verification verifyHere() { return cr::verify(root->sql(), engine()); }
    Run verifyWithSetup() { return runTool(QStringLiteral(QUORVEL_SETUP_EXE), {QStringLiteral("--root"), root->root(),
                                                                              QStringLiteral("--verificar-registro")}); }
    // Removes the triggers that refuse UPDATE and DELETE on ALTERACOES: one on PostgreSQL, two on
    // SQLite. Only after this can a test rewrite or empty the record with plain statements.
    void dropGuards()
    {
        if (onPostgres()) {
            QVERIFY(exec(QStringLiteral("DROP TRIGGER alteracoes_so_insercao ON alteracoes")));
        } else {
            QVERIFY(exec(QStringLiteral("DROP TRIGGER ALTERACOES_SEM_ALTERAR")));
            QVERIFY(exec(QStringLiteral("DROP TRIGGER ALTERACOES_SEM_EXCLUIR")));
        }
    }
    // A stand-in for the print history's table, with the columns the export reads.
    void issuedCardsTable()
    {
        // Three issued cards: two for holder 7, the second with VIA 2, and one for holder 8. The
        // export test expects exactly holder 7's two; the anonymization test expects their count
        // and latest time to survive.
        QVERIFY(exec(QStringLiteral("CREATE TABLE EMISSOES (ID INTEGER PRIMARY KEY, CRACHA_ID INTEGER NOT NULL, "
                                    "DATA_HORA VARCHAR(30) NOT NULL, VIA INTEGER NOT NULL)")));
        QVERIFY(exec(QStringLiteral("INSERT INTO EMISSOES VALUES (1, 7, '2026-11-03T10:00:00', 1), "
                                    "(2, 8, '2026-11-04T10:00:00', 1), (3, 7, '2026-12-01T09:30:00', 2)")));
    }

    // The answer must be armed before the command runs, because the message box is modal and would
    // block the click. The returned Seen carries the dialog's text once it has appeared and been
    // answered, within 5000 ms.
    std::shared_ptr<dialogs::Seen> expectDialog(const std::function<void()> &command, const QString &button = kOk)
    {
        auto seen = dialogs::answerButton(button, 5000);
        command();
        return seen;
    }
    // Page 1 is the form page. Typing the code and pressing the search button loads the holder.
    // The final check confirms the lookup kept the ID field on that code.
    void load(int code)
    {
        w->PageCadastro->setCurrentIndex(1);
        w->edtID->setText(QString::number(code));
        w->btnBuscaID->click();
        QCOMPARE(w->edtID->text(), QString::number(code));
    }
    // Sends one key click per character, carrying the character as text with Key_unknown. Accented
    // letters such as Ã therefore arrive as typed input through the widget's own handling, not
    // through setText. Focus comes first so the keys reach the target.
    void typeText(QWidget *target, const QString &text)
    {
        target->setFocus();
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Selecting all first makes the typed text replace the old value. The comparison shows the
    // edit's mask or validator accepted every character.
    void replaceText(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        typeText(edit, text);
        QCOMPARE(edit->text(), text);
    }
    // The export creates one subfolder named "Titular-<code>-" plus a suffix. The path is returned
    // only when exactly one matches; otherwise it is empty, and the caller prints the folder
    // listing.
    QString exportFolder(int code, const QString &chosen)
    {
        const QStringList made = QDir(chosen).entryList({QStringLiteral("Titular-%1-*").arg(code)}, QDir::Dirs);
        return made.size() == 1 ? QDir(chosen).filePath(made.first()) : QString();
    }

private Q_SLOTS:
    // Adds one data row per engine, so every slot runs on each engine.
    void initTestCase_data() { testengines::addEngineRows(); }
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
        QVERIFY(files.isValid());
    }
    // Three slots need a register without ALTERACOES and get a root with only the table. Every
    // other slot gets the record installed. The choice is made by the name of the running test
    // function.
    void init()
    {
        QUORVEL_REQUIRE_ENGINE(engine());
        // The last cases are about a register made before the change record.
        static const QSet<QByteArray> older = {"writesWithoutARecord", "setupAddsTheRecord", "verifyWithoutARecord"};
        root = std::make_unique<TempDataRoot>(older.contains(QTest::currentTestFunction())
                                                  ? TempDataRoot::WithTable
                                                  : TempDataRoot::WithChangeRecord,
                                              engine());
        dm = std::make_unique<TDM>(root->root());
        // Opens the registration window and waits until it is exposed, so simulated clicks and
        // keys reach real widgets.
        w = TAcoes::OpcaoClick(formCadastro);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // Fails the test if an armed answer was never used, for instance when a dialog a test expected
    // did not appear. Windows and the batch-printed state are cleared before dm and root because
    // they depend on that database.
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        quorvel::printing::forgetBatchPrinted();
        dm.reset();
        root.reset();
    }

    // Each write adds exactly one row with the change, in the same
    // transaction, naming the columns changed and never their values.
    void everyWriteRecorded_data()
    {
        // path picks the user action in everyWriteRecorded; expected is the single
        // "ACAO|CODIGO|CAMPOS" row it must leave. For example, Alterar changes SETOR and CPF of
        // holder 7, so it expects "Alteração|7|SETOR,CPF".
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Gravar") << "Gravar" << QStringLiteral("Inclusão|9|") + kAllColumns;
        QTest::newRow("Alterar") << "Alterar" << "Alteração|7|SETOR,CPF";
        QTest::newRow("Excluir") << "Excluir" << "Exclusão|7|";
        QTest::newRow("Ctrl+Delete") << "Ctrl+Delete" << "Exclusão pela lista|7|";
        // Both unmark rows hit holder 8, the only holder inserted with IMPRIME 1.
        QTest::newRow("Desmarcar todos") << "Desmarcar todos" << "Desmarcação para impressão|8|IMPRIME";
        QTest::newRow("Desmarcar todos after a batch run")
            << "Desmarcar after batch" << "Desmarcação para impressão|8|IMPRIME";
        // Renovações marks holder 7, whose validity ends ten days from today.
        QTest::newRow("Renovações") << "Renovacoes" << "Marcação para impressão|7|IMPRIME";
        // The CSV changes holder 7's job and CPF only; holder 8's line matches what is stored.
        QTest::newRow("quorvel-import update") << "import" << "Importação (alteração)|7|CARGO_FUNCAO,CPF";
        QTest::newRow("Exportar Dados do Titular") << "Exportar" << "Exportação de dados do titular|7|";
        QTest::newRow("Anonimizar Titular")
            << "Anonimizar" << "Anonimização|7|NOME,PRIMEIRO_NOME,DATA_ADMISSAO,DATA_NASC,CPF,RG,PAI,MAE,VALIDADE,FOTO,IMPRIME";
    }
    // Holder 7 expires in ten days and is unmarked; holder 8 is marked for printing. Each branch
    // drives one window, menu or tool, and the shared checks at the end require exactly one new
    // row and a whole chain.
    void everyWriteRecorded()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        insert(7, QStringLiteral("ANA SOUZA"), jpegBytes(40, 50, Qt::blue), 0, QDate::currentDate().addDays(10));
        insert(8, QStringLiteral("BRUNO LIMA"), jpegBytes(40, 50, Qt::red), 1);
        // insert() bypasses the record, so the record starts empty and any row found later comes
        // from the path itself.
        const QStringList before = recordRows();
        QVERIFY(before.isEmpty());

        if (path == QLatin1String("Gravar")) {
            w->BtInc->click();
            w->edtID->setText(QStringLiteral("9"));
            typeText(w->edtNome, QStringLiteral("JOÃO"));
            // 29/02/2000 is a valid leap day, so the date is accepted.
            w->mskDataNasc->setText(QStringLiteral("29/02/2000"));
            w->mskDataAdmissao->setText(QStringLiteral("07/03/2019"));
            w->mskValidade->setText(QStringLiteral("31/12/2030"));
            QFile photo(files.filePath(QStringLiteral("foto.jpg")));
            QVERIFY(photo.open(QIODevice::WriteOnly));
            photo.write(jpegBytes(30, 30, Qt::green));
            photo.close();
            // The file chooser is answered with the photo written just above, before the button
            // that opens it is clicked.
            auto chosen = dialogs::answer(dialogs::chooseFile(photo.fileName()));
            w->btnBuscaFoto->click();
            QVERIFY(chosen->appeared);
            QCOMPARE(expectDialog([&] { w->BtGrv->click(); })->text, QStringLiteral("Registro gravado com sucesso."));
        } else if (path == QLatin1String("Alterar")) {
            load(7);
            replaceText(w->edtSetor, QStringLiteral("TI"));
            replaceText(w->edtCPF, QStringLiteral("111.444.777-35"));
            QCOMPARE(expectDialog([&] { w->BtAlt->click(); })->text, QStringLiteral("Registro Editado com sucesso."));
        } else if (path == QLatin1String("Excluir")) {
            load(7);
            // Both answers are armed before the click: the confirmation and the success message
            // both appear during that one modal click.
            auto sure = dialogs::answerButton(QStringLiteral("Sim"));
            auto done = dialogs::answerButton(kOk);
            w->BtExc->click();
            QCOMPARE(done->text, QStringLiteral("Registro Excluído com sucesso."));
        } else if (path == QLatin1String("Ctrl+Delete")) {
            // The list page is index 0. Filtering by the first word of holder 7's name leaves one
            // row, which becomes current before Ctrl+Delete.
            w->PageCadastro->setCurrentIndex(0);
            typeText(w->EdPesquisar, QStringLiteral("ANA"));
            w->BtFiltrar->click();
            QCOMPARE(w->dsFiltro->rowCount(), 1);
            w->DBGrid1->setCurrentIndex(w->dsFiltro->index(0, 0));
            QCOMPARE(expectDialog([&] { QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier); })->text,
                     QStringLiteral("Delete record?"));
        } else if (path == QLatin1String("Desmarcar todos")) {
            auto sure = dialogs::answerButton(QStringLiteral("Sim"));
            auto done = dialogs::answerButton(kOk);
            w->btnDesmarcar->click();
            QCOMPARE(done->text, QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
        } else if (path == QLatin1String("Desmarcar after batch")) {
            // A print template is copied into the root so the batch can open. Its preview is
            // rejected, yet batchPrinted() must then hold a value. The expected list shows the
            // batch itself adds no record row, only the later unmarking does.
            QVERIFY(QFile::copy(QStringLiteral(":/modelos/Modelo01.rtm"),
                                root->root() + QStringLiteral("/modelos/Modelo01.rtm")));
            auto preview = dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
            quorvel::messages::guard([] { quorvel::printing::openBatch(); });
            QVERIFY(preview->appeared);
            QVERIFY(quorvel::printing::batchPrinted().has_value());
            auto sure = dialogs::answerButton(QStringLiteral("Sim"));
            auto done = dialogs::answerButton(kOk);
            w->btnDesmarcar->click();
            QCOMPARE(done->text, QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
        } else if (path == QLatin1String("Renovacoes")) {
            quorvel::registration::openRenewals();
            QVERIFY(FormRenovacoes);
            QVERIFY(QTest::qWaitForWindowExposed(FormRenovacoes));
            auto done = dialogs::answerButton(kOk);
            QTest::mouseClick(FormRenovacoes->BtMarcar, Qt::LeftButton);
            QCOMPARE(done->text, QStringLiteral("1 titular marcado para impressão."));
        } else if (path == QLatin1String("import")) {
            QFile csv(files.filePath(QStringLiteral("planilha.csv")));
            QVERIFY(csv.open(QIODevice::WriteOnly));
            // SETOR as stored: only what differs is an update's change.
            const QByteArray validity = QDate::currentDate().addDays(10).toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
            csv.write("ID;NOME;CARGO_FUNCAO;SETOR;CPF;DATA_NASC;DATA_ADMISSAO;VALIDADE\n"
                      "7;ANA SOUZA;GERENTE;RH;111.444.777-35;13/04/1971;21/08/2003;" + validity + "\n"
                      "8;BRUNO LIMA;ANALISTA;RH;529.982.247-25;13/04/1971;21/08/2003;31/12/2099\n");
            csv.close();
            // Runs the import tool in update mode against the same root. A nonzero exit prints the
            // tool's output.
            const Run r = runTool(QStringLiteral(QUORVEL_IMPORT_EXE),
                                  {QStringLiteral("--root"), root->root(), QStringLiteral("--atualizar"), csv.fileName()});
            QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        } else if (path == QLatin1String("Exportar")) {
            load(7);
            QTemporaryDir out;
            auto chosen = dialogs::answer(dialogs::chooseFile(out.path()));
            auto done = dialogs::answerButton(kOk);
            // The export's own record row names no fields, as the expected row shows.
            w->actExportarTitular->trigger();
            QVERIFY(chosen->appeared);
            QVERIFY2(done->text.startsWith(QStringLiteral("Dados do titular 7 exportados para a pasta ")), qPrintable(done->text));
        } else if (path == QLatin1String("Anonimizar")) {
            load(7);
            auto sure = dialogs::answerButton(QStringLiteral("Sim"));
            auto done = dialogs::answerButton(kOk);
            w->actAnonimizarTitular->trigger();
            QCOMPARE(done->text, QStringLiteral("Titular 7 anonimizado."));
        }
        // Exactly the one expected row, and the chain check must still pass afterwards.
        QCOMPARE(recordRows(), QStringList{expected});
        QVERIFY(verifyHere().whole());
    }

    // The change and its record go together: a record that cannot be written
    // (here a forked chain, which the record's unique previous hash refuses)
    // leaves the register as it was.
    void recordFailureUndoesTheChange()
    {
        insert(7, QStringLiteral("ANA SOUZA"), jpegBytes(40, 50, Qt::blue));
        // The columns run SEQ, QUANDO, USUARIO, ESTACAO, ACAO, CODIGO, CAMPOS, HASH_ANTERIOR,
        // HASH. Row 50 has hash bbbb…, and row 10 already holds bbbb… as its previous hash. A new
        // row chained onto SEQ 50 would need that same previous hash and is refused.
        QVERIFY(exec(QStringLiteral("INSERT INTO ALTERACOES VALUES (50, 'x', 'x', 'x', 'x', NULL, '', '%1', '%2')")
                         .arg(QString(64, u'a'), QString(64, u'b'))));
        QVERIFY(exec(QStringLiteral("INSERT INTO ALTERACOES VALUES (10, 'x', 'x', 'x', 'x', NULL, '', '%1', '%2')")
                         .arg(QString(64, u'b'), QString(64, u'c'))));
        load(7);
        replaceText(w->edtSetor, QStringLiteral("TI"));
        const auto seen = expectDialog([&] { w->BtAlt->click(); });
        QVERIFY2(seen->text.startsWith(QStringLiteral("O registro de alterações não pôde ser gravado")), qPrintable(seen->text));
        // The failed record write rolled back the edit: SETOR is still the inserted value and the
        // record still has its two rows.
        QCOMPARE(sqlValue(QStringLiteral("SELECT SETOR FROM CRACHAS WHERE ID=7")).toString(), QStringLiteral("RH"));
        QCOMPARE(sqlValue(QStringLiteral("SELECT COUNT(*) FROM ALTERACOES")).toInt(), 2);
        // The undone save leaves the form's version current: once the record is mended, Alterar goes through.
        dropGuards();
        QVERIFY(exec(QStringLiteral("DELETE FROM ALTERACOES")));
        QCOMPARE(expectDialog([&] { w->BtAlt->click(); })->text, QStringLiteral("Registro Editado com sucesso."));
        QCOMPARE(recordRows(), QStringList{"Alteração|7|SETOR"});
    }

    // The record takes new rows only; quorvel-setup --verificar-registro
    // finds a row edited, removed or slipped in by someone who went around it.
    void chainCheck_data()
    {
        // said may contain %1 to %4, which chainCheck replaces with the QUANDO of rows 1 to 4. For
        // example, "row deleted" removes row 2, so the break shows at row 3, dated %3, with rows 2
        // to 2 missing.
        QTest::addColumn<QString>("tampering");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("untouched") << "" << 0 << "Registro de alterações íntegro: 4 linhas.";
        QTest::newRow("row edited") << "edit" << 1
                                    << "rompido na linha 2, de %2: o conteúdo da linha não confere com o seu código "
                                       "SHA-256 (linha alterada).";
        QTest::newRow("row deleted") << "delete" << 1 << "rompido na linha 3, de %3: falta(m) a(s) linha(s) 2 a 2.";
        // After the insert, old row 3 sits at SEQ 4 with a new previous hash but its old HASH, so
        // the break is reported there with row 3's original time.
        QTest::newRow("row inserted in the middle")
            << "insert" << 1
            << "rompido na linha 4, de %3: o conteúdo da linha não confere com o seu código SHA-256 (linha alterada).";
        QTest::newRow("last row's hash replaced") << "rehash" << 1
                                                  << "rompido na linha 4, de %4: o conteúdo da linha não confere";
    }
    // Two recordedChange calls append two rows each, giving four rows: codes 1, 1, 1 and 2.
    void chainCheck()
    {
        QFETCH(QString, tampering);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        quorvel::data::recordedChange(DM->FDConn, {}, [](quorvel::data::ChangeRecord &record) {
            record.append(QStringLiteral("Inclusão"), 1, {QStringLiteral("NOME")});
            record.append(QStringLiteral("Alteração"), 1, {QStringLiteral("CPF")});
        });
        quorvel::data::recordedChange(DM->FDConn, {}, [](quorvel::data::ChangeRecord &record) {
            record.append(QStringLiteral("Exclusão"), 1);
            record.append(QStringLiteral("Desmarcação para impressão"), 2, {QStringLiteral("IMPRIME")});
        });
        QStringList when;
        {
            QSqlQuery q(root->sql());
            QVERIFY(q.exec(QStringLiteral("SELECT QUANDO FROM ALTERACOES ORDER BY SEQ")));
            while (q.next())
                when << q.value(0).toString();
        }
        QCOMPARE(when.size(), 4);
        // "%%1".arg(i + 1) yields the text "%1", "%2" and so on. With i = 1, every "%2" in said
        // becomes the QUANDO of the second row.
        for (int i = 0; i < when.size(); ++i)
            said.replace(QStringLiteral("%%1").arg(i + 1), when.at(i));

        // The operators' own statements cannot change or remove a row.
        QVERIFY(!QSqlQuery(root->sql()).exec(QStringLiteral("UPDATE ALTERACOES SET CAMPOS='' WHERE SEQ=2")));
        QVERIFY(!QSqlQuery(root->sql()).exec(QStringLiteral("DELETE FROM ALTERACOES WHERE SEQ=2")));
        if (!tampering.isEmpty())
            dropGuards();
        if (tampering == QLatin1String("edit")) {
            QVERIFY(exec(QStringLiteral("UPDATE ALTERACOES SET CAMPOS='NOME' WHERE SEQ=2")));
        } else if (tampering == QLatin1String("delete")) {
            QVERIFY(exec(QStringLiteral("DELETE FROM ALTERACOES WHERE SEQ=2")));
        } else if (tampering == QLatin1String("insert")) {
            // Room made after row 2, and a row put there whose own hash is right.
            QVERIFY(exec(QStringLiteral("UPDATE ALTERACOES SET SEQ=5 WHERE SEQ=4")));
            QVERIFY(exec(QStringLiteral("UPDATE ALTERACOES SET SEQ=4 WHERE SEQ=3")));
            // The forged row's fields match the INSERT below field for field, so cr::hashOf gives
            // the same hash the row stores and the row is consistent with itself.
            cr::Row forged;
            forged.seq = 3;
            forged.when = when.at(1);
            forged.user = QStringLiteral("intruso");
            forged.desk = QStringLiteral("mesa");
            forged.action = QStringLiteral("Alteração");
            forged.code = 1;
            forged.fields = QStringLiteral("NOME");
            forged.previousHash = sqlValue(QStringLiteral("SELECT HASH FROM ALTERACOES WHERE SEQ=2")).toString();
            // Each previous hash is taken once: the next row must point at the one slipped in.
            QVERIFY(exec(QStringLiteral("UPDATE ALTERACOES SET HASH_ANTERIOR='%1' WHERE SEQ=4").arg(cr::hashOf(forged))));
            QVERIFY(exec(QStringLiteral("INSERT INTO ALTERACOES VALUES (3, '%1', 'intruso', 'mesa', 'Alteração', 1, "
                                        "'NOME', '%2', '%3')")
                             .arg(forged.when, forged.previousHash, cr::hashOf(forged))));
        } else if (tampering == QLatin1String("rehash")) {
            // Changes row 4's action and replaces its hash with 64 'f' characters; the content no
            // longer matches.
            QVERIFY(exec(QStringLiteral("UPDATE ALTERACOES SET ACAO='Inclusão', HASH='%1' WHERE SEQ=4")
                             .arg(QString(64, u'f'))));
        }
        // The tool's exit code and message must match the data row, and the in-process check must
        // agree on whether the chain is whole.
        const Run r = verifyWithSetup();
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.contains(said), qPrintable(r.out + r.err));
        QCOMPARE(verifyHere().whole(), exitCode == 0);
    }

    // Two desks saving at once: their rows follow each other in one chain.
    void appendsFromTwoDesksKeepOneChain()
    {
        // Both threads use the root's saved settings and database path, each through its own
        // Connection.
        const auto settings = quorvel::data::DatabaseSettings::read(root->root());
        const QString path = quorvel::data::databasePath(root->root());
        std::atomic<int> failures{0};
        // Each desk opens its own connection and records 15 changes, one per transaction. Any
        // exception is counted in the atomic. The connection is closed after the try block,
        // whether or not it failed.
        const auto desk = [&](int code) {
            quorvel::data::Connection connection;
            try {
                connection.open(settings, path);
                for (int i = 0; i < 15; ++i) {
                    quorvel::data::recordedChange(connection, {}, [&](quorvel::data::ChangeRecord &record) {
                        record.append(QStringLiteral("Alteração"), code, {QStringLiteral("SETOR")});
                    });
                }
            } catch (...) {
                ++failures;
            }
            connection.close();
        };
        // The threads run at the same time and are joined before any check. The 30 rows (15 + 15)
        // must still verify as one unbroken chain.
        std::thread one(desk, 1);
        std::thread two(desk, 2);
        one.join();
        two.join();
        QCOMPARE(failures.load(), 0);
        const cr::Verification outcome = verifyHere();
        QVERIFY2(outcome.whole(), qPrintable(outcome.message()));
        QCOMPARE(outcome.rows, 30);
    }

    // Exportar Dados do Titular: one folder with the JSON of every column,
    // issued card and change of the holder, the photo as stored, and a PDF.
    void exportWritesTheFolder()
    {
        // Holder 7 gets a 60×80 photo whose bytes and SHA-256 are compared later. Editing
        // CARGO_FUNCAO first gives holder 7 one change row before the export adds its own.
        const QByteArray photo = jpegBytes(60, 80, Qt::blue);
        insert(7, QStringLiteral("ANA SOUZA"), photo);
        insert(8, QStringLiteral("BRUNO LIMA"), jpegBytes(40, 50, Qt::red));
        issuedCardsTable();
        load(7);
        replaceText(w->edtCargo_Funcao, QStringLiteral("GERENTE"));
        QCOMPARE(expectDialog([&] { w->BtAlt->click(); })->text, QStringLiteral("Registro Editado com sucesso."));
        // Keyboard: the button opens its menu, the first entry is the export.
        QVERIFY(w->btnDadosTitular->isEnabled());
        QCOMPARE(w->actExportarTitular->text(), QStringLiteral("Exportar Dados do Titular"));
        QCOMPARE(w->actAnonimizarTitular->text(), QStringLiteral("Anonimizar Titular"));

        QTemporaryDir chosen;
        auto dialog = dialogs::answer(dialogs::chooseFile(chosen.path()));
        auto done = dialogs::answerButton(kOk);
        w->actExportarTitular->trigger();
        QVERIFY(dialog->appeared);
        // The export folder must be the only one matching holder 7 inside the chosen folder.
        const QString folder = exportFolder(7, chosen.path());
        QVERIFY2(!folder.isEmpty(), qPrintable(QDir(chosen.path()).entryList().join(u' ')));
        // The success message shows the folder with native separators.
        QCOMPARE(done->text, QStringLiteral("Dados do titular 7 exportados para a pasta %1").arg(QDir::toNativeSeparators(folder)));

        QFile jsonFile(QDir(folder).filePath(QStringLiteral("dados.json")));
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(jsonFile.readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject holder = json.value(QStringLiteral("titular")).toObject();
        // The titular object has fourteen keys. Values come from insert() plus the edit above, so
        // CPF and MAE keep their inserted forms and IMPRIME 0 reads as false.
        QCOMPARE(holder.keys().size(), 14);
        QCOMPARE(holder.value(QStringLiteral("ID")).toInteger(), 7);
        QCOMPARE(holder.value(QStringLiteral("NOME")).toString(), QStringLiteral("ANA SOUZA"));
        QCOMPARE(holder.value(QStringLiteral("CARGO_FUNCAO")).toString(), QStringLiteral("GERENTE"));
        QCOMPARE(holder.value(QStringLiteral("CPF")).toString(), QStringLiteral("529.982.247-25"));
        QCOMPARE(holder.value(QStringLiteral("DATA_NASC")).toString(), QStringLiteral("1971-04-13"));
        QCOMPARE(holder.value(QStringLiteral("MAE")).toString(), QStringLiteral("YOLANDA SOUZA"));
        QCOMPARE(holder.value(QStringLiteral("IMPRIME")).toBool(), false);
        // The photo appears in the JSON as an object whose sha256 is the hex SHA-256 of the stored
        // bytes.
        QCOMPARE(holder.value(QStringLiteral("FOTO")).toObject().value(QStringLiteral("sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex()));
        // Only holder 7's two issued cards are listed, in the order inserted, the second with VIA
        // 2.
        const QJsonArray cards = json.value(QStringLiteral("emissoes")).toArray();
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards.at(1).toObject().value(QStringLiteral("VIA")).toInteger(), 2);
        QCOMPARE(cards.at(1).toObject().value(QStringLiteral("DATA_HORA")).toString(), QStringLiteral("2026-12-01T09:30:00"));
        QStringList changes;
        for (const QJsonValue &c : json.value(QStringLiteral("alteracoes")).toArray())
            changes << c.toObject().value(QStringLiteral("ACAO")).toString() + u'|'
                           + c.toObject().value(QStringLiteral("CAMPOS")).toString();
        // The export's own record row is already among the exported changes, after the edit.
        QCOMPARE(changes, (QStringList{"Alteração|CARGO_FUNCAO", "Exportação de dados do titular|"}));

        QFile jpeg(QDir(folder).filePath(QStringLiteral("foto.jpg")));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        // foto.jpg must hold the stored photo byte for byte.
        QCOMPARE(jpeg.readAll(), photo);

        const QString pdf = QDir(folder).filePath(QStringLiteral("resumo.pdf"));
        QVERIFY(QFileInfo(pdf).size() > 0);
        // The PDF's text is checked only when the PDF tools are installed; otherwise the test
        // checks only that the file is not empty.
        if (pdfcheck::toolsThere()) {
            const QString text = pdfcheck::pageText(pdf, 1);
            QVERIFY2(text.contains(QStringLiteral("ANA SOUZA")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Dados do Titular")));
            QVERIFY(text.contains(QStringLiteral("2 crachá(s) emitido(s)")));
        }
        QCOMPARE(recordRows(), (QStringList{"Alteração|7|CARGO_FUNCAO", "Exportação de dados do titular|7|"}));
    }

    // Anonimizar Titular: after a confirmation naming the holder, nothing
    // personal is left in any column of any table, the photo included, while
    // the code and the counts and dates of the history stay.
    void anonymizeLeavesNothingPersonal()
    {
        // A distinctive name makes any leftover easy to find, and IMPRIME 1 lets the reset to 0
        // show. The SETOR edit gives holder 7 a change row before anonymization.
        const QByteArray photo = jpegBytes(120, 160, Qt::blue);
        insert(7, QStringLiteral("ZULEIDE QUITERIA"), photo, 1);
        insert(8, QStringLiteral("BRUNO LIMA"), jpegBytes(40, 50, Qt::red));
        issuedCardsTable();
        load(7);
        replaceText(w->edtSetor, QStringLiteral("FINANCEIRO"));
        QCOMPARE(expectDialog([&] { w->BtAlt->click(); })->text, QStringLiteral("Registro Editado com sucesso."));

        // "Não" leaves everything.
        auto no = dialogs::answerButton(QStringLiteral("Não"));
        w->actAnonimizarTitular->trigger();
        QVERIFY2(no->text.contains(QStringLiteral("7 - ZULEIDE QUITERIA")), qPrintable(no->text));
        QCOMPARE(sqlValue(QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID=7")).toString(), QStringLiteral("ZULEIDE QUITERIA"));

        auto sure = dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(kOk);
        w->actAnonimizarTitular->trigger();
        QCOMPARE(done->text, QStringLiteral("Titular 7 anonimizado."));
        // The form reloads the anonymized holder: the name shows kAnonymousName and the photo is
        // cleared.
        QCOMPARE(w->edtNome->text(), QString::fromUtf8(quorvel::registration::kAnonymousName));
        QVERIFY(w->imgFoto->pixmap().isNull());

        // Names, CPF, RG and the three dates as ISO strings. These values must not survive
        // anywhere, except in holder 8's row, which shares the CPF, RG and dates.
        const QStringList personal = {QStringLiteral("ZULEIDE"), QStringLiteral("QUITERIA"), QStringLiteral("529.982.247-25"),
                                      QStringLiteral("12.345.678-9"), QStringLiteral("1971-04-13"),
                                      QStringLiteral("2003-08-21"), QStringLiteral("2099-12-31")};
        // 64 bytes from the middle of the JPEG, searched for in every value and, on SQLite, in the
        // raw database file.
        const QByteArray photoPiece = photo.mid(photo.size() / 2, 64);
        QStringList tables;
        {
            QSqlQuery q(root->sql());
            QVERIFY(q.exec(onPostgres() ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                         "table_schema = current_schema()")
                                        : QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")));
            while (q.next())
                tables << q.value(0).toString();
        }
        // Exactly three tables must be found, so the scan below covers the whole schema.
        QCOMPARE(tables.size(), 3);
        for (const QString &table : std::as_const(tables)) {
            QSqlQuery q(root->sql());
            QVERIFY(q.exec(QStringLiteral("SELECT * FROM %1").arg(table)));
            while (q.next()) {
                // Holder 8 shares the test's made-up CPF, RG and dates; only holder 7's row and rows about it count.
                const QSqlRecord r = q.record();
                const int idColumn = r.indexOf(QStringLiteral("ID"));
                // The comparison ignores case because PostgreSQL reports unquoted names in lower
                // case. idColumn is read only for CRACHAS, thanks to the short-circuit &&.
                if (table.compare(QLatin1String("CRACHAS"), Qt::CaseInsensitive) == 0 && q.value(idColumn).toInt() == 8)
                    continue;
                for (int c = 0; c < r.count(); ++c) {
                    const QVariant v = q.value(c);
                    // PostgreSQL returns date columns as QDate. Formatting them as ISO dates makes
                    // them comparable with the SQLite text values.
                    const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
                    for (const QString &value : personal)
                        QVERIFY2(!text.contains(value), qPrintable(QStringLiteral("%1.%2: %3").arg(table, r.fieldName(c), text)));
                    QVERIFY(!v.toByteArray().contains(photoPiece));
                }
            }
        }
        // Holder 8 is left whole; holder 7 keeps its code and its history.
        QCOMPARE(sqlValue(QStringLiteral("SELECT COUNT(*) FROM CRACHAS")).toInt(), 2);
        QCOMPARE(sqlValue(QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID=8")).toString(), QStringLiteral("BRUNO LIMA"));
        QCOMPARE(sqlValue(QStringLiteral("SELECT COUNT(*) FROM EMISSOES WHERE CRACHA_ID=7")).toInt(), 2);
        QCOMPARE(sqlValue(QStringLiteral("SELECT MAX(DATA_HORA) FROM EMISSOES WHERE CRACHA_ID=7")).toString(),
                 QStringLiteral("2026-12-01T09:30:00"));
        QCOMPARE(sqlValue(QStringLiteral("SELECT IMPRIME FROM CRACHAS WHERE ID=7")).toInt(), 0);
        QCOMPARE(recordRows(QStringLiteral("WHERE CODIGO=7")),
                 (QStringList{"Alteração|7|SETOR",
                              "Anonimização|7|NOME,PRIMEIRO_NOME,DATA_ADMISSAO,DATA_NASC,CPF,RG,PAI,MAE,VALIDADE,FOTO,IMPRIME"}));
        QVERIFY(verifyHere().whole());
        // SQLite only: the data module and windows are closed first, so the file on disk holds no
        // trace of the name or photo, freed pages included.
        if (!onPostgres()) {
            // Nor in the file's free space.
            dm.reset();
            TAcoes::destroyWindows();
            QFile file(root->databasePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY(!bytes.contains("ZULEIDE"));
            QVERIFY(!bytes.contains("QUITERIA"));
            QVERIFY(!bytes.contains(photoPiece));
        }
    }

    // Both are refused on a record another desk saved since this desk read
    // it, with Alterar's words; nothing is written or recorded.
    void refusedOnAStaleRecord()
    {
        // PostgreSQL only. The UPDATE sent after load stands for another desk saving, so the
        // form's copy of holder 7 is stale.
        if (!onPostgres())
            QSKIP("SQLite keeps no row versions: the check belongs to the shared server");
        insert(7, QStringLiteral("ANA SOUZA"), jpegBytes(40, 50, Qt::blue));
        load(7);
        QVERIFY(exec(QStringLiteral("UPDATE CRACHAS SET SETOR='OUTRA MESA' WHERE ID=7")));
        const QString stale = QStringLiteral("O registro foi alterado em outra estação; consulte-o novamente.");

        QTemporaryDir chosen;
        auto dialog = dialogs::answer(dialogs::chooseFile(chosen.path()));
        auto refused = dialogs::answerButton(kOk);
        // The stale export shows the refusal and creates nothing in the chosen folder.
        w->actExportarTitular->trigger();
        QCOMPARE(refused->text, stale);
        QVERIFY(QDir(chosen.path()).isEmpty());

        auto sure = dialogs::answerButton(QStringLiteral("Sim"));
        refused = dialogs::answerButton(kOk);
        // The stale anonymization is refused too: the name is unchanged and no record row was
        // written.
        w->actAnonimizarTitular->trigger();
        QCOMPARE(refused->text, stale);
        QCOMPARE(sqlValue(QStringLiteral("SELECT NOME FROM CRACHAS WHERE ID=7")).toString(), QStringLiteral("ANA SOUZA"));
        QCOMPARE(recordRows(), QStringList());

        // Read again, both go through.
        load(7);
        sure = dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(kOk);
        w->actAnonimizarTitular->trigger();
        QCOMPARE(done->text, QStringLiteral("Titular 7 anonimizado."));
    }

    // Only for a stored holder on the screen: not while including, nor for a code typed over.
    void commandsFollowTheShownHolder()
    {
        // The holder commands start disabled with nothing loaded. They follow the ID field: typing
        // 8 over a loaded 7 disables them, typing 7 again enables them, and starting an inclusion
        // disables them.
        insert(7, QStringLiteral("ANA SOUZA"), jpegBytes(40, 50, Qt::blue));
        QVERIFY(!w->btnDadosTitular->isEnabled());
        load(7);
        QVERIFY(w->btnDadosTitular->isEnabled());
        QVERIFY(w->actAnonimizarTitular->isEnabled());
        w->edtID->setText(QStringLiteral("8"));
        QVERIFY(!w->btnDadosTitular->isEnabled());
        w->edtID->setText(QStringLiteral("7"));
        QVERIFY(w->btnDadosTitular->isEnabled());
        w->BtInc->click();
        QVERIFY(!w->btnDadosTitular->isEnabled());
        QVERIFY(!w->actExportarTitular->isEnabled());
    }

    // A register made before the change record: the windows write as before,
    // nothing is recorded, and the export still works.
    void writesWithoutARecord()
    {
        // This root was built without ALTERACOES. The row has only ID, NOME and IMPRIME, yet
        // unmarking and the export still succeed.
        QVERIFY(exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (7, 'ANA', 1)")));
        auto sure = dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(QStringLiteral("OK"));
        w->btnDesmarcar->click();
        QCOMPARE(done->text, QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
        QTemporaryDir out;
        w->edtID->setText(QStringLiteral("7"));
        w->btnBuscaID->click();
        auto dialog = dialogs::answer(dialogs::chooseFile(out.path()));
        done = dialogs::answerButton(QStringLiteral("OK"));
        w->actExportarTitular->trigger();
        QVERIFY2(done->text.startsWith(QStringLiteral("Dados do titular 7 exportados")), qPrintable(done->text));
        // Neither write created the record table, and the unmarking did reset IMPRIME.
        QVERIFY(!cr::present(root->sql(), engine()));
        QCOMPARE(sqlValue(QStringLiteral("SELECT IMPRIME FROM CRACHAS WHERE ID=7")).toInt(), 0);
    }

    // quorvel-setup adds the record to a register that lacks it, and a second run changes nothing.
    void setupAddsTheRecord()
    {
        // These locals shadow the member and the static engine() inside this slot.
        TempDataRoot &root = *this->root;
        const Engine engine = root.engine();
        QStringList args{QStringLiteral("--root"), root.root()};
        // On PostgreSQL the tool needs the server connection string, and its report adds " no
        // PostgreSQL".
        if (root.isPostgres())
            args << QStringLiteral("--postgresql") << PostgresServer::shared().connectString(root.databaseName());
        Run r = runTool(QStringLiteral(QUORVEL_SETUP_EXE), args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Registro de alterações (tabela ALTERACOES)%1: criado.")
                                    .arg(root.isPostgres() ? QStringLiteral(" no PostgreSQL") : QString())),
                 qPrintable(r.out));
        if (root.isPostgres())
            QVERIFY2(r.out.contains(QStringLiteral("Permissões do registro de alterações: o papel")), qPrintable(r.out));
        QVERIFY(cr::present(root.sql(), engine));
        // After setup the record is on, and one appended row gives the count of 1 that the later
        // verification reports.
        quorvel::data::recordedChange(DM->FDConn, {}, [](quorvel::data::ChangeRecord &record) {
            QVERIFY(record.isOn());
            record.append(QStringLiteral("Inclusão"), 1, {QStringLiteral("NOME")});
        });
        // A second run keeps the existing table. The verification finds the single row whole, and
        // the installed guards refuse DELETE.
        r = runTool(QStringLiteral(QUORVEL_SETUP_EXE), args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("já existe, mantido.")), qPrintable(r.out));
        r = runTool(QStringLiteral(QUORVEL_SETUP_EXE),
                    {QStringLiteral("--root"), root.root(), QStringLiteral("--verificar-registro")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out.trimmed(), QStringLiteral("Registro de alterações íntegro: 1 linha."));
        QVERIFY(!QSqlQuery(root.sql()).exec(QStringLiteral("DELETE FROM ALTERACOES")));
    }

    // PostgreSQL: quorvel-setup leaves the desks' role the right to read and
    // add to the record, not to change or remove what is there.
    void operatorsRoleMayOnlyInsert()
    {
        if (!onPostgres())
            QSKIP("Rights on tables are the server's");
        // The role's name is built from the database name, and the schema carries the same name.
        // The test's tables and guard function are dropped so the role's own setup creates them.
        const QString role = QStringLiteral("mesa_") + root->databaseName();
        const QString schema = root->databaseName();
        // A register the desks' role makes for itself, as the README sets it up.
        QVERIFY(exec(QStringLiteral("DROP TABLE crachas, alteracoes")));
        QVERIFY(exec(QStringLiteral("DROP FUNCTION alteracoes_so_insercao()")));
        QVERIFY(exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)));
        // The scope guard drops the role's objects and then the role when the slot ends, including
        // after a failed QVERIFY.
        const auto dropRole = qScopeGuard([&] {
            exec(QStringLiteral("DROP OWNED BY %1 CASCADE").arg(role));
            exec(QStringLiteral("DROP ROLE %1").arg(role));
        });
        QVERIFY(exec(QStringLiteral("GRANT USAGE, CREATE ON SCHEMA %1 TO %2").arg(schema, role)));
        QString connect = PostgresServer::shared().connectString(schema);
        // The connection string is switched to the new role, so the tool runs as the desks would.
        connect.replace(QStringLiteral("user=quorvel"), QStringLiteral("user=") + role);
        dm.reset();
        const Run r = runTool(QStringLiteral(QUORVEL_SETUP_EXE),
                              {QStringLiteral("--root"), root->root(), QStringLiteral("--postgresql"), connect});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Permissões do registro de alterações: o papel %1 pode ler e incluir "
                                               "linhas, não alterar nem excluir.").arg(role)),
                 qPrintable(r.out));
        {
            // Connects as the role, with search_path set to the schema so the unqualified table
            // name resolves there. The first row uses cr::kGenesis for both hashes.
            QSqlDatabase desk = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("mesa"));
            desk.setHostName(PostgresServer::shared().host());
            desk.setPort(PostgresServer::shared().port());
            desk.setDatabaseName(QStringLiteral("postgres"));
            desk.setUserName(role);
            desk.setConnectOptions(QStringLiteral("options='-c search_path=%1'").arg(schema));
            QVERIFY2(desk.open(), qPrintable(desk.lastError().text()));
            QSqlQuery q(desk);
            QVERIFY2(q.exec(QStringLiteral("INSERT INTO alteracoes VALUES (1, 'x', 'x', 'x', 'x', NULL, '', '%1', "
                                           "'%1')").arg(QString::fromLatin1(cr::kGenesis))),
                     qPrintable(q.lastError().text()));
            // Even with the guards dropped by the table's owner, the rights refuse.
            QVERIFY(q.exec(QStringLiteral("DROP TRIGGER alteracoes_so_insercao ON alteracoes")));
            for (const QString &change : {QStringLiteral("UPDATE alteracoes SET campos='NOME'"),
                                          QStringLiteral("DELETE FROM alteracoes")}) {
                QVERIFY(!q.exec(change));
                QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("42501"));
            }
            desk.close();
        }
        // Removed only after the block, once no QSqlDatabase handle to "mesa" is still alive.
        QSqlDatabase::removeDatabase(QStringLiteral("mesa"));
        // Only the role's one inserted row remains.
        QCOMPARE(sqlValue(QStringLiteral("SELECT COUNT(*) FROM alteracoes")).toInt(), 1);
    }

    // A SQLite register moved to a server takes its change record along, the
    // same chain row for row, in the copy's one transaction.
    void copyToPostgresqlCarriesTheRecord()
    {
        // Needs SQLite for this row and a reachable PostgreSQL. Two record rows are made: the
        // Alterar of holder 7 and a direct Exclusão of code 3.
        if (onPostgres())
            QSKIP("The copy starts from a SQLite register");
        QUORVEL_REQUIRE_ENGINE(Engine::PostgreSQL);
        insert(7, QStringLiteral("ANA SOUZA"), jpegBytes(40, 50, Qt::blue));
        load(7);
        replaceText(w->edtSetor, QStringLiteral("TI"));
        QCOMPARE(expectDialog([&] { w->BtAlt->click(); })->text, QStringLiteral("Registro Editado com sucesso."));
        quorvel::data::recordedChange(DM->FDConn, {}, [](quorvel::data::ChangeRecord &record) {
            record.append(QStringLiteral("Exclusão"), 3);
        });
        // Windows and the data module are closed before the copy tool reads the SQLite register.
        TAcoes::destroyWindows();
        dm.reset();
        PostgresServer &server = PostgresServer::shared();
        const QString schema = server.createDatabase();
        // The scope guard drops the new server database when the slot ends.
        const auto dropSchema = qScopeGuard([&] { server.dropDatabase(schema); });
        const Run r = runTool(QStringLiteral(QUORVEL_SETUP_EXE), {QStringLiteral("--root"), root->root(),
                                                                  QStringLiteral("--copy-to-postgresql"),
                                                                  server.connectString(schema)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Registro de alterações copiado para o PostgreSQL: 2 linhas, a mesma "
                                               "cadeia.")),
                 qPrintable(r.out));
        // Both sides are listed as "SEQ HASH", in SEQ order. The lists must match, and the copy
        // must verify on the server.
        QStringList here, there;
        {
            QSqlQuery q(root->sql());
            QVERIFY(q.exec(QStringLiteral("SELECT SEQ, HASH FROM ALTERACOES ORDER BY SEQ")));
            while (q.next())
                here << q.value(0).toString() + u' ' + q.value(1).toString();
        }
        {
            QSqlDatabase pg = server.open(QStringLiteral("copia"), schema);
            QSqlQuery q(pg);
            QVERIFY(q.exec(QStringLiteral("SELECT seq, hash FROM alteracoes ORDER BY seq")));
            while (q.next())
                there << q.value(0).toString() + u' ' + q.value(1).toString();
            QVERIFY(cr::verify(pg, Engine::PostgreSQL).whole());
            pg.close();
        }
        // Removed after the block, once the "copia" handle is gone.
        QSqlDatabase::removeDatabase(QStringLiteral("copia"));
        QCOMPARE(there, here);
        QCOMPARE(here.size(), 2);
    }

    // Without the table, the check says so and fails.
    void verifyWithoutARecord()
    {
        // This root has no ALTERACOES: the check exits with 1 and gives the reason on stderr.
        const Run r = verifyWithSetup();
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("não tem o registro de alterações")), qPrintable(r.err));
    }
};

int main(int argc, char *argv[])
{
    // A QApplication is needed because the tests drive real widgets. qExec runs the slots once per
    // engine row and honours the usual QTest command-line options.
    QApplication app(argc, argv);
    TestChangeRecord test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_changerecord.moc"
