/*
 * Drives the registration window through its widgets as an operator would, against a temporary
 * data root, and checks what the screen shows, what the message boxes say and what rows CRACHAS
 * holds. initTestCase_data adds the engine rows. init gives each test function and data row a
 * fresh data root, data module and window, and cleanup tears them down in reverse order after
 * requiring that every queued dialog answer was used. A dialog is answered by queuing its answer
 * before the command that opens it, because that command waits until the modal dialog closes. main
 * reuses the same binary as the child of crashKeepsReportedSaves: given --save-loop and a root
 * path, it runs saveLoop instead of the tests.
 */
#include "DialogAnswerer.h"
#include "TempDataRoot.h"
#include "TestEngines.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/QuorvelApplication.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "printing/uFormImpressaoGeral.h"
#include "platform/ui/EvDateEdit.h"
#include "platform/ui/MaskEdit.h"
#include "registration/SearchListModel.h"
#include "registration/uCadastro.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <QToolButton>

#include <csignal>
#include <cstdio>
#include <climits>
#include <memory>

namespace {

// Caption of the button that expectDialog clicks when no other is named. Some notices are answered
// with "Ok" instead, so the caption must match the box exactly.
const QString kOk = QStringLiteral("OK");

// Types text as the operator would; accented letters through a key event of their own.
void typeText(QWidget *w, const QString &text)
{
    // Characters below 128 go through keyClicks, which maps them to keys. Others have no key code,
    // so they are sent as Key_unknown with the character as event text. In "joão", for example, j,
    // o and o take the first way and ã the second.
    for (const QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClicks(w, QString(ch));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Builds an in-memory JPEG of one colour, w by h pixels. includeWithPhoto and lookup compare the
// stored FOTO column with these very bytes, not with a decoded image.
QByteArray jpegBytes(int w, int h, QColor colour)
{
    // RGB32 has no alpha channel, which JPEG could not hold anyway.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.write(img);
    return out;
}

// Like jpegBytes, but PNG with alpha. The tests use it where a picture that is not JPEG must come
// back stored as JPEG, so the stored bytes are checked for the JPEG start marker rather than
// compared with these.
QByteArray pngBytes(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Returns the full path, which the file dialog answer then types in. WriteOnly truncates on QFile,
// so reusing a name such as "p.jpg" replaces the earlier picture.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

// root and dm are rebuilt by init for every test function and data row. w is the window that
// TAcoes::OpcaoClick returns for formCadastro. files lasts the whole run, so every picture file is
// written under one directory.
class TestCadastro : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> root;
    // Built from root's path after root exists, and reset before root in cleanup: the reverse of
    // their creation order.
    std::unique_ptr<TDM> dm;
    // initTestCase checks that it was created; every picture file of the run is written here.
    QTemporaryDir files;
    // Not owned here. It is the window the global formCadastro refers to, and cleanup checks that
    // the global is empty after TAcoes::destroyWindows.
    TformCadastro *w = nullptr;

    // Returns the first column of the first row. If the query fails or yields no row, it returns
    // an invalid QVariant, which reads as 0 through toInt or an empty string through toString.
    QVariant sqlValue(const QString &select)
    {
        QSqlQuery q(root->sql());
        if (!q.exec(select) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // The where text is appended as given, so callers include the keyword themselves, for example
    // count("WHERE IMPRIME=1").
    int count(const QString &where = QString())
    {
        return sqlValue(QStringLiteral("SELECT COUNT(*) FROM CRACHAS ") + where).toInt();
    }
    // Fixed values fill the columns the tests do not vary: cargo 'CARGO', admission 2020-01-02,
    // CPF '123', RG '456', validity 2030-12-31, and an empty PRIMEIRO_NOME. Bound values keep
    // quotes such as the one in O'NEIL as plain text, and an invalid foto or nasc is stored as
    // NULL.
    void insert(int id, const QString &nome, const QString &setor = QString(), const QVariant &foto = QVariant(),
                const QVariant &nasc = QStringLiteral("1985-03-07"), int imprime = 0)
    {
        QSqlQuery q(root->sql());
        q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, "
                                 "DATA_NASC, CPF, RG, PAI, MAE, VALIDADE, FOTO, IMPRIME) VALUES "
                                 "(?, ?, '', 'CARGO', ?, '2020-01-02', ?, '123', '456', 'PAI', 'MAE', '2030-12-31', ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(nome);
        q.addBindValue(setor);
        q.addBindValue(nasc);
        q.addBindValue(foto);
        q.addBindValue(imprime);
        // On failure QVERIFY2 records it and returns from this helper only; the calling test goes
        // on from there.
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Fills the form with a valid record and a photo taken through "Busca Foto".
    void fillForm(const QString &code, const QString &photoPath)
    {
        // Texts are set directly, without typing, so no focus handling runs. 29/02/2000 is a leap
        // day, and includeWithPhoto finds these dates stored as 2000-02-29, 2019-03-07 and
        // 2030-12-31.
        w->edtID->setText(code);
        w->edtNome->setText(QStringLiteral("JOSÉ DA SILVA"));
        w->mskDataNasc->setText(QStringLiteral("29/02/2000"));
        w->mskDataAdmissao->setText(QStringLiteral("07/03/2019"));
        w->mskValidade->setText(QStringLiteral("31/12/2030"));
        // An empty path leaves the photo box as it was. The gravarCheckOrder rows rely on this to
        // reach "Foto não pode ser vazia !".
        if (!photoPath.isEmpty())
            choosePhoto(photoPath);
    }
    void choosePhoto(const QString &path)
    {
        // The answer is queued before the click because the click opens the file dialog modally.
        // seen->appeared confirms that a dialog actually came up.
        auto seen = dialogs::answer(dialogs::chooseFile(path));
        w->btnBuscaFoto->click();
        QVERIFY(seen->appeared);
    }
    // Runs a command and answers the one dialog it shows; returns what it showed.
    std::shared_ptr<dialogs::Seen> expectDialog(const std::function<void()> &command, const QString &button = kOk)
    {
        // The button answer is queued first and the command runs after it. The returned Seen
        // records the dialog's title and text, which the caller reads once command has returned.
        auto seen = dialogs::answerButton(button, 5000);
        command();
        return seen;
    }
    void search(const QString &text)
    {
        // Typing instead of setText lets the field's key handling run. searchList relies on it: it
        // types "mar" and expects "MAR" in the field.
        w->PageCadastro->setCurrentIndex(0); // the operator is on "Consulta"
        w->EdPesquisar->clear();
        w->EdPesquisar->setFocus();
        typeText(w->EdPesquisar, text);
        w->BtFiltrar->click();
    }
    // Reads display text, as the grid shows it, not stored values. columnOf maps a field name to
    // its model column, so moving header sections does not change what this returns.
    QStringList listColumn(const QString &field)
    {
        QStringList names;
        auto *model = w->dsFiltro;
        const int c = model->columnOf(field);
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->data(model->index(r, c), Qt::DisplayRole).toString();
        return names;
    }
    // Order of the flags: Incluir, Alterar, Excluir, Cancelar, Gravar, then whether the Manutenção
    // tab is visible. For example, {false, false, false, true, true, true} is the including state.
    QList<bool> enabled()
    {
        return {w->actIncluir->isEnabled(), w->actAlterar->isEnabled(), w->actExcluir->isEnabled(),
                w->actCancelar->isEnabled(), w->actGravar->isEnabled(), w->PageCadastro->isTabVisible(1)};
    }

    // onPostgres selects the expectations that differ by engine: column type names, the 32-bit
    // code range, SQLite's file lock and integrity check, and refusing an edit after another
    // desk's save.
    static quorvel::data::Engine engine() { return QUORVEL_ENGINE(); }
    static bool onPostgres() { return engine() == quorvel::data::Engine::PostgreSQL; }

private Q_SLOTS:
    // Every case on a SQLite file and on a PostgreSQL server.
    void initTestCase_data() { testengines::addEngineRows(); }
    // Application set-up and the check on files happen here; every picture written later goes into
    // files.
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        QVERIFY(files.isValid());
    }
    // QUORVEL_REQUIRE_ENGINE runs before anything is created. Each test then gets a new root with
    // the CRACHAS table on the current engine, so no test sees another's rows. The exposure wait
    // lets geometry and focus checks work on a window that is shown.
    void init()
    {
        QUORVEL_REQUIRE_ENGINE(engine());
        root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable, engine());
        dm = std::make_unique<TDM>(root->root());
        w = TAcoes::OpcaoClick(formCadastro);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    // An answer still queued means an expected dialog never appeared, and that fails the test
    // here. The window goes before the data module, and forgetting the batch run lets each
    // Desmarcar test start as if no batch had been printed.
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        quorvel::printing::forgetBatchPrinted();
        QVERIFY(!formCadastro);
        dm.reset();
        root.reset();
    }

    // Pins the form's pixel geometry. A freshly opened window shows the Manutenção tab with every
    // command enabled.
    void layoutAndStart()
    {
        QCOMPARE(w->size(), QSize(864, 524));
        QCOMPARE(w->PnlTop->height(), 43);
        QCOMPARE(w->lblTitle->text(), QStringLiteral("Cadastro de Pessoas"));
        QCOMPARE(w->pnlBottom->height(), 49);
        QCOMPARE(w->PageCadastro->tabText(0), QStringLiteral("Consulta"));
        QCOMPARE(w->PageCadastro->tabText(1), QStringLiteral("Manutenção"));
        QCOMPARE(w->PageCadastro->currentIndex(), 1);
        QCOMPARE(w->GrManutencao->title(), QStringLiteral("Ficha"));
        QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true, true}));
        QCOMPARE(w->edtNome->geometry(), QRect(118, 40, 326, 29));
        QCOMPARE(w->mskValidade->geometry(), QRect(511, 165, 121, 29));
        QCOMPARE(w->imgFoto->geometry(), QRect(651, 17, 193, 241));
        QCOMPARE(w->LblPesquisa->pos(), QPoint(32, 8));
        QCOMPARE(w->btnImprimir->geometry(), QRect(343, 337, 170, 32));
        QCOMPARE(w->BtGrv->geometry(), QRect(539, 6, 124, 37));
        QCOMPARE(w->BtSair->geometry().right(), w->pnlBottom->width() - 2);
        // Shortcuts and captions of the commands.
        const QList<QPair<QAction *, QString>> keys{{w->actIncluir, "F2"}, {w->actAlterar, "F3"}, {w->actExcluir, "F4"},
                                                    {w->actCancelar, "F5"}, {w->actGravar, "F8"}};
        for (const auto &[action, key] : keys) {
            QCOMPARE(action->shortcut(), QKeySequence(key));
            QVERIFY(!action->icon().isNull());
        }
        QCOMPARE(w->BtSair->text(), QStringLiteral("Fechar"));
        // Tab order of the form.
        const QList<QWidget *> order{w->edtID,       w->edtNome,     w->mskDataNasc, w->edtPrimeiroNome,
                                     w->edtCargo_Funcao, w->edtSetor, w->mskDataAdmissao, w->edtCPF,
                                     w->edtRG,       w->mskValidade, w->edtPai,      w->edtMae,
                                     w->btnBuscaFoto, w->ckImprime,  w->btnBuscaID,  w->btnDesmarcar,
                                     w->btnImprimir};
        // For each pair, the lambda walks the focus chain past widgets without Qt::TabFocus, such
        // as labels, to the one Tab would reach. The check passes when that widget is the next one
        // listed.
        for (int i = 1; i < order.size(); ++i)
            QCOMPARE(order.at(i - 1)->nextInFocusChain() == order.at(i) ? order.at(i) : [&] {
                QWidget *n = order.at(i - 1)->nextInFocusChain();
                while (n && !(n->focusPolicy() & Qt::TabFocus))
                    n = n->nextInFocusChain();
                return n;
            }(), order.at(i));
        // Resizing stretches the bars and keeps "Fechar" at the right edge.
        w->resize(1000, 600);
        // QTRY_COMPARE waits because the layout applies the resize through events. edtNome keeping
        // its rectangle shows that fields stay at fixed positions while the bars stretch.
        QTRY_COMPARE(w->pnlBottom->width(), 1000);
        QCOMPARE(w->BtSair->geometry().right(), 1000 - 2);
        QCOMPARE(w->edtNome->geometry(), QRect(118, 40, 326, 29));
    }

    // The name field upper-cases accented letters as well, ã to Ã and á to Á. The code field keeps
    // letters as typed, and badCodes covers what Gravar does with them.
    void upperCaseWhileTyping()
    {
        w->edtNome->setFocus();
        typeText(w->edtNome, QStringLiteral("joão d'ávila"));
        QCOMPARE(w->edtNome->text(), QStringLiteral("JOÃO D'ÁVILA"));
        w->edtID->setFocus();
        typeText(w->edtID, QStringLiteral("12a"));
        QCOMPARE(w->edtID->text(), QStringLiteral("12a")); // the code as typed
    }

    // A first name is produced only when a second word follows and the text does not start with a
    // blank. 'MARIA' alone gives an empty first name, and so does ' ANA LIMA'.
    void firstNameRule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::newRow("two words") << "JOSÉ DA SILVA" << "JOSÉ";
        QTest::newRow("one word") << "MARIA" << "";
        QTest::newRow("leading blank") << " ANA LIMA" << "";
        QTest::newRow("empty") << "" << "";
    }
    void firstNameRule()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        // Starting from TYPED shows that the rule overwrites the field, even with an empty result.
        // Leaving the name field with a tab-focus reason is what applies the rule; setting text
        // alone does not, as includeWithPhoto shows.
        w->edtPrimeiroNome->setText(QStringLiteral("TYPED"));
        w->activateWindow();
        w->edtNome->setFocus();
        w->edtNome->setText(name);
        w->edtCPF->setFocus(Qt::TabFocusReason);
        QCOMPARE(w->edtPrimeiroNome->text(), first);
    }

    // Saves a new record, then checks every stored column, its storage type on each engine, and
    // that the photo is the chosen file's bytes unchanged.
    void includeWithPhoto()
    {
        const QByteArray jpeg = jpegBytes(60, 80, Qt::darkCyan);
        const QString path = writeFile(files, QStringLiteral("foto.jpg"), jpeg);
        w->ckImprime->setChecked(true);
        w->BtInc->click();
        QCOMPARE(w->GrManutencao->title(), QStringLiteral("Incluindo"));
        QVERIFY(w->ckImprime->isChecked()); // kept by Incluir
        QCOMPARE(w->edtID->text(), QString());
        QVERIFY(w->imgFoto->pixmap().isNull());
        QCOMPARE(enabled(), (QList<bool>{false, false, false, true, true, true}));

        fillForm(QStringLiteral("12"), path);
        // The trailing blanks of the CPF are expected to be gone once saved. The PAI text with a
        // quote and SQL keywords must be stored as typed.
        w->edtCPF->setText(QStringLiteral("123.456.789-00  "));
        w->edtPai->setText(QStringLiteral("O'BRIEN; DROP TABLE CRACHAS;--"));
        QVERIFY(!w->imgFoto->pixmap().isNull());
        auto seen = expectDialog([&] { w->BtGrv->click(); });
        QCOMPARE(seen->title, QStringLiteral("Informação"));
        QCOMPARE(seen->text, QStringLiteral("Registro gravado com sucesso."));
        // The editing state has ended: the commands as after a search without rows.
        QCOMPARE(enabled(), (QList<bool>{true, false, false, false, false, false}));
        // The record stays on the screen, ready for "Impressão Única"; only its tab leaves the row.
        QCOMPARE(w->PageCadastro->currentIndex(), 1);
        QVERIFY(!w->PageCadastro->isTabVisible(1));

        QSqlQuery q(root->sql());
        // Column types come from pg_typeof on PostgreSQL and typeof on SQLite. SQLite reports a
        // storage class, so a date stored as ISO text reads 'text' there.
        QVERIFY(q.exec(QStringLiteral("SELECT ID, NOME, DATA_NASC, DATA_ADMISSAO, VALIDADE, CPF, PAI, FOTO, IMPRIME, "
                                      "%1, PRIMEIRO_NOME FROM CRACHAS")
                                   .arg(onPostgres() ? QStringLiteral("pg_typeof(CPF)::text, pg_typeof(DATA_NASC)::text, "
                                                                      "pg_typeof(IMPRIME)::text")
                                                     : QStringLiteral("typeof(CPF), typeof(DATA_NASC), typeof(IMPRIME)"))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 12);
        QCOMPARE(q.value(1).toString(), QStringLiteral("JOSÉ DA SILVA"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("2000-02-29"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("2019-03-07"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("2030-12-31"));
        QCOMPARE(q.value(5).toString(), QStringLiteral("123.456.789-00"));
        QCOMPARE(q.value(6).toString(), QStringLiteral("O'BRIEN; DROP TABLE CRACHAS;--"));
        QCOMPARE(q.value(7).toByteArray(), jpeg); // the file's very bytes
        QCOMPARE(q.value(8).toInt(), 1);
        const QStringList types = onPostgres() ? QStringList{"character varying", "date", "smallint"}
                                               : QStringList{"text", "text", "integer"};
        QCOMPARE((QStringList{q.value(9).toString(), q.value(10).toString(), q.value(11).toString()}), types);
        QCOMPARE(q.value(12).toString(), QString()); // first name only follows the name on leaving it
        QVERIFY(!q.next());
    }

    // Each row breaks one check while the earlier ones hold, so the expected message shows the
    // order Gravar checks in: birth date, admission, validity, photo. The first row breaks both
    // the birth date and the photo and still expects the birth-date message. 31/04 and 29/02/2021
    // are days that do not exist.
    void gravarCheckOrder_data()
    {
        QTest::addColumn<QString>("nasc");
        QTest::addColumn<QString>("admissao");
        QTest::addColumn<QString>("validade");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty birth date, no photo") << "" << "01/01/2020" << "01/01/2030" << false << "Data de Nascimento Inválida !";
        QTest::newRow("31/04") << "31/04/2020" << "01/01/2020" << "01/01/2030" << true << "Data de Nascimento Inválida !";
        QTest::newRow("partial year") << "01/02/20" << "01/01/2020" << "01/01/2030" << true << "Data de Nascimento Inválida !";
        QTest::newRow("birth day partly typed") << "1_/05/2020" << "01/01/2020" << "01/01/2030" << true << "Data de Nascimento Inválida !";
        QTest::newRow("admission day partly typed") << "29/02/2020" << "1_/05/2020" << "01/01/2030" << true << "Data de Admissão Inválida !";
        QTest::newRow("validity month partly typed") << "29/02/2020" << "01/01/2020" << "01/_5/2030" << true << "Data de Validade Inválida !";
        QTest::newRow("29/02/2021") << "29/02/2021" << "01/01/2020" << "01/01/2030" << true << "Data de Nascimento Inválida !";
        QTest::newRow("admission empty") << "29/02/2020" << "" << "" << false << "Data de Admissão Inválida !";
        QTest::newRow("validity empty") << "29/02/2020" << "01/01/2020" << "" << false << "Data de Validade Inválida !";
        QTest::newRow("no photo") << "29/02/2020" << "01/01/2020" << "01/01/2030" << false << "Foto não pode ser vazia !";
    }
    void gravarCheckOrder()
    {
        QFETCH(QString, nasc);
        QFETCH(QString, admissao);
        QFETCH(QString, validade);
        QFETCH(bool, photo);
        QFETCH(QString, message);
        // Rows with a photo write a fresh p.jpg. Rows without one leave the box as empty as a new
        // window has it.
        fillForm(QStringLiteral("5"), photo ? writeFile(files, "p.jpg", jpegBytes(20, 20, Qt::red)) : QString());
        w->mskDataNasc->setText(nasc);
        // An empty date is set with clearDate, the same call dateFields uses to empty the validity
        // before typing.
        if (admissao.isEmpty())
            w->mskDataAdmissao->clearDate();
        else
            w->mskDataAdmissao->setText(admissao);
        if (validade.isEmpty())
            w->mskValidade->clearDate();
        else
            w->mskValidade->setText(validade);
        auto seen = expectDialog([&] { w->BtGrv->click(); });
        // Refused saves carry the caption "Quorvel", unlike the "Informação" of a successful save.
        QCOMPARE(seen->title, QStringLiteral("Quorvel"));
        QCOMPARE(seen->text, message);
        QCOMPARE(count(), 0);
        QCOMPARE(w->edtNome->text(), QStringLiteral("JOSÉ DA SILVA")); // nothing typed is lost
    }

    // 2147483648 is one above the largest signed 32-bit value, so a code made only of digits can
    // still be refused.
    void badCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "12A";
        QTest::newRow("above 32 bits") << "2147483648";
        QTest::newRow("blank inside") << "1 2";
    }
    void badCodes()
    {
        QFETCH(QString, code);
        fillForm(code, writeFile(files, "p.jpg", jpegBytes(20, 20, Qt::red)));
        auto seen = expectDialog([&] { w->BtGrv->click(); });
        // The message quotes the code as typed, so an empty code appears as ''.
        QCOMPARE(seen->text, QStringLiteral("'%1' is not a valid integer value.").arg(code));
        QCOMPARE(count(), 0);
        // The lookup says the same; "Impressão Única" has its own message.
        seen = expectDialog([&] { w->btnBuscaID->click(); });
        QCOMPARE(seen->text, QStringLiteral("'%1' is not a valid integer value.").arg(code));
        seen = expectDialog([&] { w->btnImprimir->click(); });
        QCOMPARE(seen->title, QStringLiteral("Informação"));
        QCOMPARE(seen->text, QStringLiteral("Informe um Código Válido para Busca e Impressão."));
        QCOMPARE(w->edtNome->text(), QStringLiteral("JOSÉ DA SILVA"));
    }

    // IsNumeric accepts the whole signed 32-bit range, a leading sign and leading zeros. It
    // refuses one below the minimum, hexadecimal and a leading blank. codeOf("007") gives 7, so a
    // code typed with zeros reaches the same record.
    void codeLimits()
    {
        QVERIFY(TformCadastro::IsNumeric(QStringLiteral("2147483647")));
        QVERIFY(TformCadastro::IsNumeric(QStringLiteral("-2147483648")));
        QVERIFY(TformCadastro::IsNumeric(QStringLiteral("+0000000000012")));
        QVERIFY(!TformCadastro::IsNumeric(QStringLiteral("-2147483649")));
        QVERIFY(!TformCadastro::IsNumeric(QStringLiteral("0x10")));
        QVERIFY(!TformCadastro::IsNumeric(QStringLiteral(" 12")));
        QCOMPARE(TformCadastro::codeOf(QStringLiteral("007")), 7);
    }

    // "007" and "+7" both hit record 7, so the duplicate check compares the converted number, not
    // the typed text.
    void duplicateAndLocked()
    {
        insert(7, QStringLiteral("ANA"));
        fillForm(QStringLiteral("7"), writeFile(files, "p.jpg", jpegBytes(20, 20, Qt::red)));
        std::shared_ptr<dialogs::Seen> seen;
        // The code is named as it would have been stored, whatever was typed.
        for (const char *typed : {"7", "007", "+7"}) {
            w->edtID->setText(QString::fromLatin1(typed));
            seen = expectDialog([&] { w->BtGrv->click(); });
            QCOMPARE(seen->text, QStringLiteral("Já existe um registro com o Código 7; nada foi gravado."));
        }
        QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS WHERE ID=7").toString(), QStringLiteral("ANA"));

        // Another program holds the register: a lock on SQLite's whole file.
        if (onPostgres())
            return;
        QSqlQuery lock(root->sql());
        // BEGIN IMMEDIATE takes SQLite's write lock on the file, so the form's save cannot write
        // until the ROLLBACK below releases it.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        w->edtID->setText(QStringLiteral("8"));
        seen = expectDialog([&] { w->BtGrv->click(); });
        QVERIFY2(seen->text.startsWith(QStringLiteral("O cadastro está em uso por outro programa")), qPrintable(seen->text));
        QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(count(), 1);
        // Nothing lost: the same form saves once the lock is gone.
        seen = expectDialog([&] { w->BtGrv->click(); });
        QCOMPARE(seen->text, QStringLiteral("Registro gravado com sucesso."));
        QCOMPARE(count(), 2);
    }

    // Alterar checks the three dates before anything else, even with an empty code. Then it needs
    // a code, and then a photo.
    void alterar()
    {
        insert(3, QStringLiteral("ANA"), QStringLiteral("RH"), jpegBytes(10, 10, Qt::blue));
        // The three dates first, even with an empty code.
        w->mskDataNasc->clear();
        auto seen = expectDialog([&] { w->BtAlt->click(); });
        QCOMPARE(seen->text, QStringLiteral("Data de Nascimento Inválida !"));
        fillForm(QString(), QString());
        // The selection notice is answered with "Ok", a different caption from the "OK" of the
        // other boxes.
        seen = expectDialog([&] { w->BtAlt->click(); }, QStringLiteral("Ok"));
        QCOMPARE(seen->text, QStringLiteral("Atenção\nVocê precisa selecionar um registro para fazer manutenção do mesmo."));
        // An empty photo box: the plain message, nothing written.
        w->edtID->setText(QStringLiteral("3"));
        seen = expectDialog([&] { w->BtAlt->click(); });
        QCOMPARE(seen->text, QStringLiteral("Foto não pode ser vazia !"));
        QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS WHERE ID=3").toString(), QStringLiteral("ANA"));

        const QByteArray png = pngBytes(30, 40, Qt::green);
        choosePhoto(writeFile(files, QStringLiteral("foto.png"), png));
        // On a server, a record this window never read cannot be checked against
        // another desk's save: refused until it is consulted.
        if (onPostgres()) {
            // On the server the edit is refused until btnBuscaID reads the record. That lookup
            // reloads the fields, so fillForm and the PNG are applied again before the next
            // Alterar.
            seen = expectDialog([&] { w->BtAlt->click(); });
            QCOMPARE(seen->text, QStringLiteral("O registro foi alterado em outra estação; consulte-o novamente."));
            QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS WHERE ID=3").toString(), QStringLiteral("ANA"));
            w->btnBuscaID->click();
            fillForm(QStringLiteral("3"), writeFile(files, QStringLiteral("foto.png"), png));
        }
        seen = expectDialog([&] { w->BtAlt->click(); });
        QCOMPARE(seen->text, QStringLiteral("Registro Editado com sucesso."));
        QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS WHERE ID=3").toString(), QStringLiteral("JOSÉ DA SILVA"));
        // A PNG typed in by hand is stored as JPEG.
        const QByteArray stored = sqlValue("SELECT FOTO FROM CRACHAS WHERE ID=3").toByteArray();
        QVERIFY(stored.startsWith("\xFF\xD8"));
        QVERIFY(QImage::fromData(stored, "JPEG").size() == QSize(30, 40));
    }

    // Another desk saves the record after this window read it: on a shared
    // server Alterar refuses and writes nothing; read again, it saves.
    void alterarAfterAnotherDesk()
    {
        // On SQLite no conflict is reported, so the first Alterar already saves and the last two
        // checks hold on both engines.
        insert(4, QStringLiteral("ANA"), QStringLiteral("RH"), jpegBytes(10, 10, Qt::blue));
        w->edtID->setText(QStringLiteral("4"));
        w->btnBuscaID->click();
        QCOMPARE(w->edtNome->text(), QStringLiteral("ANA"));
        QSqlQuery other(root->sql());
        // The UPDATE goes through the test's own connection, after this window has read the
        // record, as another desk's save would.
        QVERIFY(other.exec(QStringLiteral("UPDATE CRACHAS SET NOME='ANA DA OUTRA MESA' WHERE ID=4")));

        w->edtNome->setText(QStringLiteral("ANA DESTA MESA"));
        auto seen = expectDialog([&] { w->BtAlt->click(); });
        if (onPostgres()) {
            QCOMPARE(seen->text, QStringLiteral("O registro foi alterado em outra estação; consulte-o novamente."));
            QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS WHERE ID=4").toString(), QStringLiteral("ANA DA OUTRA MESA"));
            QCOMPARE(w->edtNome->text(), QStringLiteral("ANA DESTA MESA")); // the form keeps what was typed
            w->btnBuscaID->click();
            QCOMPARE(w->edtNome->text(), QStringLiteral("ANA DA OUTRA MESA"));
            w->edtNome->setText(QStringLiteral("ANA DESTA MESA"));
            seen = expectDialog([&] { w->BtAlt->click(); });
        }
        QCOMPARE(seen->text, QStringLiteral("Registro Editado com sucesso."));
        QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS WHERE ID=4").toString(), QStringLiteral("ANA DESTA MESA"));
    }

    // The confirmation names code and name, and "Não" keeps the row. After the delete, the form
    // still shows the deleted record's fields.
    void excluir()
    {
        insert(12, QStringLiteral("JOÃO PEREIRA"));
        w->edtID->clear();
        auto notice = expectDialog([&] { w->BtExc->click(); }, QStringLiteral("Ok"));
        QCOMPARE(notice->text, QStringLiteral("Atenção\nVocê precisa selecionar um registro para fazer manutenção do mesmo."));
        w->edtID->setText(QStringLiteral("12"));
        w->btnBuscaID->click();
        QCOMPARE(w->edtNome->text(), QStringLiteral("JOÃO PEREIRA"));
        auto seen = expectDialog([&] { w->BtExc->click(); }, QStringLiteral("Não"));
        QCOMPARE(seen->title, QStringLiteral("Confirmação"));
        QCOMPARE(seen->text, QStringLiteral("Deseja realmente excluir o Registro ==> 12 - JOÃO PEREIRA ? "));
        QCOMPARE(count(), 1);
        // Both answers are queued before the click, in the order the boxes come up: the
        // confirmation, then the success notice.
        auto yes = dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(kOk);
        w->BtExc->click();
        QCOMPARE(done->text, QStringLiteral("Registro Excluído com sucesso."));
        QCOMPARE(count(), 0);
        QCOMPARE(w->edtNome->text(), QStringLiteral("JOÃO PEREIRA"));
    }

    // After confirmation, Desmarcar clears IMPRIME on every row but leaves the form's own Imprime
    // box checked.
    void desmarcar()
    {
        insert(1, QStringLiteral("ANA"), {}, {}, QStringLiteral("1985-03-07"), 1);
        insert(2, QStringLiteral("BIA"), {}, {}, QStringLiteral("1985-03-07"), 1);
        w->ckImprime->setChecked(true);
        auto seen = expectDialog([&] { w->btnDesmarcar->click(); }, QStringLiteral("Não"));
        QCOMPARE(seen->text, QStringLiteral("Deseja Desmarcar todos os registros para Impressão ? "));
        QCOMPARE(count("WHERE IMPRIME=1"), 2);
        dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(kOk);
        w->btnDesmarcar->click();
        QCOMPARE(done->text, QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
        QCOMPARE(count("WHERE IMPRIME=0"), 2);
        QVERIFY(w->ckImprime->isChecked());
    }

    // After a batch run, Desmarcar clears only the marks of the records this station printed and
    // reports how many marks it left, here 1 for row 3.
    void desmarcarAfterBatchKeepsAnotherDesksMark()
    {
        const QString batchTemplate = root->root() + QStringLiteral("/modelos/Modelo01.rtm");
        QVERIFY(QFile::copy(QStringLiteral(":/modelos/Modelo01.rtm"), batchTemplate));
        insert(1, QStringLiteral("ANA"), {}, {}, QStringLiteral("1985-03-07"), 1);
        insert(2, QStringLiteral("BIA"), {}, {}, QStringLiteral("1985-03-07"), 1);
        insert(3, QStringLiteral("CAIO"));
        // The preview is rejected, yet the later message treats rows 1 and 2, the ones marked
        // before the run, as printed at this station.
        auto preview = dialogs::answer([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
        quorvel::messages::guard([] { quorvel::printing::openBatch(); });
        QVERIFY(preview->appeared);

        QSqlQuery other(root->sql()); // another desk, between the run and Desmarcar todos
        QVERIFY(other.exec(QStringLiteral("UPDATE CRACHAS SET IMPRIME=1 WHERE ID=3")));
        dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(kOk);
        w->btnDesmarcar->click();
        QCOMPARE(done->text, QStringLiteral("Os registros impressos nesta estação estão desmarcados para Impressão. "
                                            "1 registro não impresso nesta estação continua marcado para Impressão."));
        QCOMPARE(count("WHERE IMPRIME=1"), 1);
        QCOMPARE(sqlValue("SELECT ID FROM CRACHAS WHERE IMPRIME=1").toInt(), 3);

        // With no run since, all of them, as without a run.
        dialogs::answerButton(QStringLiteral("Sim"));
        // IMPRIME=0 on all three rows shows that row 3's mark, kept the first time, is cleared
        // now.
        done = dialogs::answerButton(kOk);
        w->btnDesmarcar->click();
        QCOMPARE(done->text, QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
        QCOMPARE(count("WHERE IMPRIME=0"), 3);
    }

    // Rows 13 to 15 cover a NULL photo and birth date, a PNG photo, and bytes that decode as no
    // picture.
    void lookup()
    {
        const QByteArray jpeg = jpegBytes(50, 50, Qt::yellow);
        insert(12, QStringLiteral("MARIA"), QStringLiteral("RH"), jpeg);
        insert(13, QStringLiteral("SEM FOTO"), QStringLiteral("TI"), QVariant(), QVariant());
        insert(14, QStringLiteral("FOTO PNG"), QString(), pngBytes(20, 20, Qt::red));
        insert(15, QStringLiteral("FOTO ESTRAGADA"), QString(), QByteArray("not a picture"));

        // The field keeps "0012" as typed, while the lookup finds ID 12.
        w->edtID->setText(QStringLiteral("0012")); // leading zeros
        w->btnBuscaID->click();
        QCOMPARE(w->edtID->text(), QStringLiteral("0012"));
        QCOMPARE(w->edtNome->text(), QStringLiteral("MARIA"));
        QCOMPARE(w->edtSetor->text(), QStringLiteral("RH"));
        QCOMPARE(w->mskDataNasc->text(), QStringLiteral("07/03/1985"));
        QCOMPARE(w->mskDataAdmissao->text(), QStringLiteral("02/01/2020"));
        QCOMPARE(w->mskValidade->text(), QStringLiteral("31/12/2030"));
        QVERIFY(!w->imgFoto->pixmap().isNull());
        // photo().toJpeg() gives back the stored JPEG bytes exactly, not a new encoding.
        QCOMPARE(w->photo().toJpeg(), jpeg);

        // A record without a photograph and without a birth date empties both.
        w->edtID->setText(QStringLiteral("13"));
        w->btnBuscaID->click();
        QCOMPARE(w->edtNome->text(), QStringLiteral("SEM FOTO"));
        QVERIFY(w->imgFoto->pixmap().isNull());
        QVERIFY(w->photo().isEmpty());
        // The empty birth date shows as something ValidaMaskEdit rejects, and no year 1899 appears
        // in it.
        QVERIFY(!TformCadastro::ValidaMaskEdit(w->mskDataNasc->text()));
        QVERIFY(!w->mskDataNasc->text().contains(QLatin1String("1899")));

        // A stored picture that is not JPEG is shown, and becomes JPEG when saved again.
        w->edtID->setText(QStringLiteral("14"));
        w->btnBuscaID->click();
        QVERIFY(!w->imgFoto->pixmap().isNull());
        QVERIFY(w->photo().toJpeg().startsWith("\xFF\xD8"));

        // Stored bytes that are no picture: the error, the fields filled, the box empty.
        auto seen = expectDialog([&] {
            w->edtID->setText(QStringLiteral("15"));
            w->btnBuscaID->click();
        });
        QVERIFY2(seen->text.contains(QStringLiteral("foto gravada")), qPrintable(seen->text));
        QCOMPARE(w->edtNome->text(), QStringLiteral("FOTO ESTRAGADA"));
        QVERIFY(w->photo().isEmpty());

        // Not found: the error box, the form unchanged.
        seen = expectDialog([&] {
            w->edtID->setText(QStringLiteral("99"));
            w->btnBuscaID->click();
        });
        // A missing code gets the caption "Error" and leaves the fields from the previous lookup,
        // here record 15.
        QCOMPARE(seen->title, QStringLiteral("Error"));
        QCOMPARE(seen->text, QStringLiteral("Cadastro não encontrado com esse Código.\n Não encontrado "));
        QCOMPARE(w->edtNome->text(), QStringLiteral("FOTO ESTRAGADA"));
    }

    // Reads the item texts of the file dialog's "fileTypeCombo", then rejects the dialog; an empty
    // list would mean no such combo was found.
    void photoDialogTypes()
    {
        QStringList shown;
        auto seen = dialogs::answer([&](QWidget *dialog) {
            if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < combo->count(); ++i)
                    shown << combo->itemText(i);
            static_cast<QDialog *>(dialog)->reject();
        });
        w->btnBuscaFoto->click();
        QVERIFY(seen->appeared);
        QCOMPARE(shown, (QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}));
    }

    void badPictureFiles()
    {
        const QString good = writeFile(files, QStringLiteral("boa.jpg"), jpegBytes(30, 30, Qt::blue));
        choosePhoto(good);
        const QByteArray before = w->photo().toJpeg();
        // Two broken files: an empty one, and one with JPEG start bytes followed by text. Their
        // names include the size, 0 or 12, so each is a file of its own.
        for (const QByteArray &bytes : {QByteArray(), QByteArray("\xFF\xD8\xFF\xE0garbage", 12)}) {
            const QString bad = writeFile(files, QStringLiteral("ruim%1.jpg").arg(bytes.size()), bytes);
            auto seen = dialogs::answer(dialogs::chooseFile(bad));
            auto error = dialogs::answerButton(kOk);
            w->btnBuscaFoto->click();
            QVERIFY(error->appeared);
            QVERIFY2(error->text.contains(QFileInfo(bad).fileName()), qPrintable(error->text));
            QCOMPARE(w->photo().toJpeg(), before); // the box keeps its picture
        }
        // A file larger than any photo is refused before it is read.
        const QString huge = files.filePath(QStringLiteral("enorme.jpg"));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(jpegBytes(30, 30, Qt::red));
            // After the small JPEG, the file is extended to 60 MiB, so only its size on disk can
            // tell it apart.
            QVERIFY(f.resize(60LL * 1024 * 1024)); // sparse: no disk is spent
        }
        auto chosen = dialogs::answer(dialogs::chooseFile(huge));
        auto tooLarge = dialogs::answerButton(kOk);
        w->btnBuscaFoto->click();
        QVERIFY(chosen->appeared);
        QVERIFY(tooLarge->appeared);
        QVERIFY2(tooLarge->text.contains(QStringLiteral("grande demais")) && tooLarge->text.contains("enorme.jpg"),
                 qPrintable(tooLarge->text));
        QCOMPARE(w->photo().toJpeg(), before);
        // Cancelling the dialog changes nothing.
        dialogs::answer(dialogs::pressKey(Qt::Key_Escape));
        w->btnBuscaFoto->click();
        QCOMPARE(w->photo().toJpeg(), before);
    }

    // 14,000 squared is 196 million pixels, under the limit of 200 million. 20,000 squared is 400
    // million, over it.
    void hugePicture_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("taken");
        // Decoded at box size only; beyond what the card prints (200 million pixels), refused.
        QTest::newRow("14,000 x 14,000") << 14000 << true;
        QTest::newRow("20,000 x 20,000") << 20000 << false;
    }
    void hugePicture()
    {
        QFETCH(int, side);
        QFETCH(bool, taken);
        // A JPEG that claims side x side pixels.
        QByteArray jpeg = jpegBytes(16, 16, Qt::magenta);
        // FF C0 is the baseline start-of-frame marker. A 2-byte length and a 1-byte precision
        // follow it, so height and width start 5 bytes in, each a big-endian 16-bit value.
        const int sof = jpeg.indexOf("\xFF\xC0");
        QVERIFY(sof > 0);
        QByteArray dims(4, 0);
        qToBigEndian(quint16(side), dims.data());
        qToBigEndian(quint16(side), dims.data() + 2);
        jpeg.replace(sof + 5, 4, dims);
        const QString path = writeFile(files, QStringLiteral("enorme.jpg"), jpeg);
        if (taken) {
            choosePhoto(path);
            QVERIFY(!w->imgFoto->pixmap().isNull());
            // The box shows a scaled copy no wider than twice its 193-pixel width, while photo()
            // keeps the file's bytes.
            QVERIFY(w->imgFoto->pixmap().width() <= 193 * 2);
            QCOMPARE(w->photo().toJpeg(), jpeg);
            return;
        }
        const bool wasEmpty = w->photo().isEmpty();
        auto chosen = dialogs::answer(dialogs::chooseFile(path));
        auto refused = dialogs::answerButton(kOk);
        w->btnBuscaFoto->click();
        QVERIFY(chosen->appeared);
        QVERIFY(refused->appeared);
        // The message gives the path with native separators, so the expected text converts it the
        // same way.
        QCOMPARE(refused->text, QStringLiteral("O arquivo \"%1\" tem 20000 × 20000 pixels, mais do que os 200 milhões "
                                               "que uma foto pode ter.")
                                    .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(w->photo().isEmpty(), wasEmpty); // the box keeps what it had
    }

    // Names share prefixes, and some contain a quote, a semicolon or an underscore, to check
    // ordering, wildcards and literal text.
    void searchList()
    {
        for (const auto &[id, nome, setor] : QList<std::tuple<int, QString, QString>>{
                 {1, "MARIA", "TI"}, {2, "MARCOS", "RH"}, {3, "ANAMARIA", "AD"}, {4, "MARTA", "AA"},
                 {5, "O'NEIL; X", "ZZ"}, {6, "MA_IA", "BB"}})
            insert(id, nome, setor, jpegBytes(8, 8, Qt::black));

        QVERIFY(w->BtFiltrar->isEnabled()); // enabled at creation with an empty field
        w->EdPesquisar->setText(QStringLiteral("X"));
        w->EdPesquisar->clear();
        // Clearing the field after a change disables Filtrar; an empty field is enabled only at
        // creation.
        QVERIFY(!w->BtFiltrar->isEnabled());

        search(QStringLiteral("mar"));
        QCOMPARE(w->EdPesquisar->text(), QStringLiteral("MAR"));
        // Results come sorted by name: MARCOS, MARIA, MARTA. The field shows the typed "mar"
        // upper-cased.
        QCOMPARE(listColumn("NOME"), (QStringList{"MARCOS", "MARIA", "MARTA"}));
        // The photo column holds one placeholder text per row, not the picture.
        QCOMPARE(listColumn("FOTO"), QStringList(3, quorvel::registration::SearchListModel::photoPlaceholder()));
        QCOMPARE(listColumn("DATA_NASC").value(0), QStringLiteral("07/03/1985"));
        QCOMPARE(w->DBGrid1->horizontalHeader()->count(), 14);
        QCOMPARE(enabled(), (QList<bool>{true, true, true, false, false, false}));
        QCOMPARE(w->DBGrid1, QApplication::focusWidget());

        // Wildcards stay wildcards; quotes and semicolons are plain text.
        search(QStringLiteral("%IA"));
        // The patterns work as LIKE patterns. "%IA" finds names with IA after any text, and "MA_"
        // finds names starting MA with any one character next, MA_IA among them.
        QCOMPARE(listColumn("NOME"), (QStringList{"ANAMARIA", "MARIA", "MA_IA"}));
        search(QStringLiteral("MA_"));
        QCOMPARE(listColumn("NOME"), (QStringList{"MARCOS", "MARIA", "MARTA", "MA_IA"}));
        search(QStringLiteral("O'NEIL;"));
        QCOMPARE(listColumn("NOME"), (QStringList{"O'NEIL; X"}));
        search(QStringLiteral("ZZZ"));
        QCOMPARE(w->dsFiltro->rowCount(), 0);
        QCOMPARE(enabled(), (QList<bool>{true, false, false, false, false, false}));

        // Zebra rows: even record numbers grey unless selected.
        QStyleOptionViewItem option;
        // GridZebrado takes the record number. Number 2 gets grey E9E9E9, number 3 gets no brush,
        // and number 4, when selected, gets no brush so the selection colour shows.
        TAcoes::GridZebrado(2, option);
        QCOMPARE(option.backgroundBrush.color(), QColor(0xE9, 0xE9, 0xE9));
        QStyleOptionViewItem odd;
        TAcoes::GridZebrado(3, odd);
        QCOMPARE(odd.backgroundBrush.style(), Qt::NoBrush);
        QStyleOptionViewItem selected;
        selected.state |= QStyle::State_Selected;
        TAcoes::GridZebrado(4, selected);
        QCOMPARE(selected.backgroundBrush.style(), Qt::NoBrush);

        // Title click: sorted by department, kept for the next search.
        search(QStringLiteral("MAR"));
        auto *header = w->DBGrid1->horizontalHeader();
        const int setor = w->dsFiltro->columnOf(QStringLiteral("SETOR"));
        // Clicking a title sorts by that column and stores it in OldColumn. The next search, "M",
        // keeps department order: AA, BB, RH, TI gives MARTA, MA_IA, MARCOS, MARIA.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(setor) + 5, header->height() / 2));
        QCOMPARE(w->OldColumn, setor);
        QCOMPARE(listColumn("NOME"), (QStringList{"MARTA", "MARCOS", "MARIA"}));
        search(QStringLiteral("M"));
        QCOMPARE(listColumn("NOME"), (QStringList{"MARTA", "MA_IA", "MARCOS", "MARIA"}));

        // Enter in the grid: back to the search field, its text selected.
        w->DBGrid1->setFocus();
        QTest::keyClick(w->DBGrid1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->EdPesquisar);
        QCOMPARE(w->EdPesquisar->selectedText(), QStringLiteral("M"));

        // Double click opens the row's own record, even with another column moved first.
        header->moveSection(header->visualIndex(setor), 0);
        // In department order the rows are MARTA, MA_IA, MARCOS, MARIA, so row 2 is MARCOS. The
        // cell is found by model column, so moving the section changes only where it sits on
        // screen.
        const int row = 2; // MARCOS
        const QRect cell = w->DBGrid1->visualRect(w->dsFiltro->index(row, setor));
        // A single click selects the row first; the double click after it opens the record.
        QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(w->edtID->text(), QStringLiteral("2"));
        QCOMPARE(w->edtNome->text(), QStringLiteral("MARCOS"));
        QCOMPARE(w->PageCadastro->currentIndex(), 1);
    }

    // The list keeps the store's UTF-8 and turns it into text only for the
    // cells shown: accents, nulls and the print mark as the store holds them,
    // and a title click orders by the characters' codes.
    void listTextAsStored()
    {
        // Row 11 gets IMPRIME as 1.0 and CPF as NULL, so the list must show the mark as Sim and
        // the CPF as empty.
        insert(9, QStringLiteral("JOSÉ"), QStringLiteral("SÃO PAULO"));
        insert(10, QStringLiteral("JOÃO D'ÁVILA"), QStringLiteral("RH"), QVariant(), QVariant(), 1);
        insert(11, QStringLiteral("JOAQUIM 😀"), QStringLiteral("ÂNCORA"));
        QSqlQuery q(root->sql());
        QVERIFY(q.exec(QStringLiteral("UPDATE CRACHAS SET IMPRIME=1.0, CPF=NULL WHERE ID=11")));

        // "JOÃ" matches JOÃO only, not JOAQUIM, so the accented letter is compared as itself.
        search(QString::fromUtf8("JOÃ"));
        QCOMPARE(w->EdPesquisar->text(), QString::fromUtf8("JOÃ"));
        QCOMPARE(listColumn("NOME"), QStringList{QString::fromUtf8("JOÃO D'ÁVILA")});
        QCOMPARE(listColumn("DATA_NASC"), QStringList{QString()});

        search(QStringLiteral("JO"));
        // Ordering by character code puts "JOA" before "JOS", and "JOÃ" last because Ã lies above
        // ASCII.
        QCOMPARE(listColumn("NOME"), (QStringList{QString::fromUtf8("JOAQUIM 😀"), QString::fromUtf8("JOSÉ"),
                                                  QString::fromUtf8("JOÃO D'ÁVILA")}));
        QCOMPARE(listColumn("CPF"), (QStringList{QString(), "123", "123"}));
        QCOMPARE(listColumn("IMPRIME"), (QStringList{"Sim", QString::fromUtf8("Não"), "Sim"}));
        // Row 2, the third one, is JOÃO, whose stored code is 10.
        QCOMPARE(w->dsFiltro->codeAt(2).value_or(-1), 10);

        auto *header = w->DBGrid1->horizontalHeader();
        // By code, RH comes before SÃO PAULO, since R is below S, and ÂNCORA comes last, since Â
        // lies above ASCII. ID sorts as a number, 9 before 10.
        for (const auto &[field, names] : QList<QPair<QString, QStringList>>{
                 {"SETOR", {"RH", QString::fromUtf8("SÃO PAULO"), QString::fromUtf8("ÂNCORA")}},
                 {"ID", {"9", "10", "11"}}}) {
            const int column = w->dsFiltro->columnOf(field);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
            QCOMPARE(listColumn(field), names);
        }
    }

    // Ctrl+Delete on the grid asks "Delete record?". Cancelar keeps both rows, and OK deletes only
    // the current row, MARIA, which is row 1 in the order MARCOS, MARIA.
    void listDelete()
    {
        insert(1, QStringLiteral("MARIA"));
        insert(2, QStringLiteral("MARCOS"));
        search(QStringLiteral("MAR"));
        w->DBGrid1->setCurrentIndex(w->dsFiltro->index(1, 0)); // MARIA
        auto seen = expectDialog([&] { QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier); },
                                 QStringLiteral("Cancelar"));
        QCOMPARE(seen->text, QStringLiteral("Delete record?"));
        QCOMPARE(count(), 2);
        seen = expectDialog([&] { QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier); });
        QCOMPARE(count(), 1);
        QCOMPARE(sqlValue("SELECT NOME FROM CRACHAS").toString(), QStringLiteral("MARCOS"));
        QCOMPARE(listColumn("NOME"), QStringList{"MARCOS"});
    }

    // The list turns a row's stored code into the record to act on. Codes
    // beyond 32 bits come only from other tools; they are opened and deleted
    // by their stored value, and never reach another holder's record.
    void listActsOnTheRowsOwnRecord_data()
    {
        // In each pair, the other code equals the selected code's low 32 bits or is a 32-bit
        // boundary next to it: 2^32+1 gives 1, 2^31 gives -2^31, -2^63 gives 0. Acting on the low
        // bits alone would reach the other row.
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<qint64>("other");
        QTest::newRow("2^31 beside -2^31") << 2147483648LL << -2147483648LL;
        QTest::newRow("2^32 + 1 beside 1") << 4294967297LL << 1LL;
        QTest::newRow("-2^63 beside 0") << qint64(LLONG_MIN) << 0LL;
        QTest::newRow("-2^31 itself") << -2147483648LL << 2147483647LL;
        QTest::newRow("an ordinary code") << 5LL << 6LL;
    }

    void listActsOnTheRowsOwnRecord()
    {
        QFETCH(qint64, selected);
        QFETCH(qint64, other);
        // selected != qint32(selected) holds exactly when the code lies outside the 32-bit range.
        if (onPostgres() && selected != qint32(selected))
            QSKIP("the table on the server holds 32-bit codes only");
        QSqlQuery q(root->sql());
        // Codes are written into the SQL as decimal text, so values beyond 32 bits reach the store
        // as given.
        for (const qint64 code : {selected, other})
            QVERIFY(q.exec(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, IMPRIME) VALUES (%1, 'MARIA %1', 0)").arg(code)));
        const auto stored = [&] {
            QStringList left;
            q.exec(QStringLiteral("SELECT ID FROM CRACHAS ORDER BY ID"));
            while (q.next())
                left << q.value(0).toString();
            return left;
        };
        // A row is matched by storedText, the stored code as text, not by what the cell displays,
        // and column 1 is made current. The result is -1 when no row holds the code.
        const auto selectRow = [&](qint64 code) {
            search(QStringLiteral("MARIA"));
            const int id = w->dsFiltro->columnOf(QStringLiteral("ID"));
            for (int r = 0; r < w->dsFiltro->rowCount(); ++r) {
                if (w->dsFiltro->storedText(r, id) == QString::number(code)) {
                    w->DBGrid1->setCurrentIndex(w->dsFiltro->index(r, 1));
                    return r;
                }
            }
            return -1;
        };

        // Double click opens the row's own record; Excluir deletes exactly it.
        const int row = selectRow(selected);
        QVERIFY(row >= 0);
        // Setting 77 first shows that the double click replaces the code field with the row's own
        // code.
        w->edtID->setText(QStringLiteral("77"));
        QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {},
                           w->DBGrid1->visualRect(w->dsFiltro->index(row, 1)).center());
        QTRY_COMPARE(w->edtID->text(), QString::number(selected));
        QCOMPARE(w->edtNome->text(), QStringLiteral("MARIA %1").arg(selected));
        auto yes = dialogs::answerButton(QStringLiteral("Sim"));
        auto done = dialogs::answerButton(kOk);
        w->BtExc->click();
        QCOMPARE(done->text, QStringLiteral("Registro Excluído com sucesso."));
        QCOMPARE(stored(), QStringList{QString::number(other)});

        // Ctrl+Delete: exactly the row's record.
        QVERIFY(selectRow(other) >= 0);
        w->DBGrid1->setFocus();
        auto seen = expectDialog([&] { QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier); });
        QCOMPARE(seen->text, QStringLiteral("Delete record?"));
        QCOMPARE(stored(), QStringList());
        QCOMPARE(w->dsFiltro->rowCount(), 0);
    }

    // Only the left button's double click opens a row.
    void doubleClickWithTheLeftButton()
    {
        // Right and middle double clicks must leave the code empty and the Consulta tab current.
        // The short wait gives a late opening time to happen.
        insert(3, QStringLiteral("MARIA"));
        search(QStringLiteral("MARIA"));
        const QRect cell = w->DBGrid1->visualRect(w->dsFiltro->index(0, 1));
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mouseDClick(w->DBGrid1->viewport(), button, {}, cell.center());
            QTest::qWait(20);
            QCOMPARE(w->edtID->text(), QString());
            QCOMPARE(w->PageCadastro->currentIndex(), 0);
        }
        QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(w->edtID->text(), QStringLiteral("3"));
        QCOMPARE(w->PageCadastro->currentIndex(), 1);
    }

    // The search field looks entered while the focus is in it; a message box
    // or another window taking the focus is no leaving. Leaving gives it the
    // system's ground for text fields back.
    void searchFieldLook()
    {
        // The system palette's Base is set to pale yellow FFFFE0, so leaving the field can be seen
        // to give back the system's colour and not some other one. The scope guard restores the
        // original palette, even when a check returns early.
        QPalette system = QApplication::palette();
        const QPalette saved = system;
        const auto restore = qScopeGuard([&saved] { QApplication::setPalette(saved); });
        system.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE0));
        QApplication::setPalette(system);

        // A bold font marks the entered look.
        auto entered = [this] { return w->EdPesquisar->font().bold(); };
        w->PageCadastro->setCurrentIndex(0);
        w->EdPesquisar->setFocus(Qt::TabFocusReason);
        QVERIFY(entered());
        const QColor enteredGround = w->EdPesquisar->palette().color(QPalette::Base);

        bool enteredDuringBox = false;
        // The look is sampled inside the answer, while the box is still up and before OK is
        // clicked.
        auto box = dialogs::answer([&](QWidget *dialog) {
            enteredDuringBox = entered();
            dialogs::clickButton(kOk)(dialog);
        });
        quorvel::messages::ShowMessage(QStringLiteral("Aviso"));
        QVERIFY(box->appeared);
        QVERIFY(enteredDuringBox);
        QVERIFY(entered());
        QCOMPARE(w->EdPesquisar->palette().color(QPalette::Base), enteredGround);
        w->activateWindow(); // the window manager's part when the box is gone
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(entered());

        // Tab moves the focus inside the window, which counts as leaving, unlike the message box.
        QTest::keyClick(w->EdPesquisar, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w->EdPesquisar);
        QVERIFY(!entered());
        QCOMPARE(w->EdPesquisar->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    }

    // The column title under the pointer lights up.
    void titlesHotTrack()
    {
        insert(1, QStringLiteral("MARIA"));
        search(QStringLiteral("MARIA"));
        auto *header = w->DBGrid1->horizontalHeader();
        const int nome = w->dsFiltro->columnOf(QStringLiteral("NOME"));
        // The colour is sampled 10 pixels left of the pointer, still inside the NOME title.
        const QPoint over(header->sectionViewportPosition(nome) + 20, 3);
        auto groundAt = [&] { return header->viewport()->grab().toImage().pixelColor(over - QPoint(10, 0)); };
        const QColor plain = groundAt();
        // The events the window system sends as the pointer passes.
        QMouseEvent move(QEvent::MouseMove, over, header->viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // A move with no button pressed is what the hover effect reacts to. The Leave event must
        // bring back exactly the plain colour.
        QApplication::sendEvent(header->viewport(), &move);
        QVERIFY(groundAt() != plain);
        QVERIFY(groundAt().lightness() > plain.lightness());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(header->viewport(), &leave);
        QCOMPARE(groundAt(), plain);
    }

    void editingState()
    {
        insert(1, QStringLiteral("MARIA"));
        search(QStringLiteral("MAR"));
        QCOMPARE(enabled(), (QList<bool>{true, true, true, false, false, false}));
        w->BtInc->click();
        QCOMPARE(enabled(), (QList<bool>{false, false, false, true, true, true}));
        // Searching is refused while a record is being included.
        w->PageCadastro->setCurrentIndex(0);
        w->EdPesquisar->setText(QStringLiteral("ZZ"));
        // While including, Filtrar shows the edit-mode notice and returns to Manutenção, and the
        // list keeps its one earlier row.
        auto seen = expectDialog([&] { w->BtFiltrar->click(); }, QStringLiteral("Ok"));
        QCOMPARE(seen->text, QStringLiteral("Atenção\nRegistro está em modo de Edição "));
        QCOMPARE(w->PageCadastro->currentIndex(), 1);
        QCOMPARE(w->dsFiltro->rowCount(), 1);
        // Cancelar ends it.
        w->BtCan->click();
        QCOMPARE(w->PageCadastro->currentIndex(), 0);
        QCOMPARE(enabled(), (QList<bool>{true, true, true, false, false, false}));
        // So does a stored record loaded by the lookup or by the list: Gravar
        // cannot insert it again, Alterar acts on what is shown.
        for (bool byList : {false, true}) {
            // Both ways of loading a stored record, lookup and list double click, end the
            // including state and give back the browsing flags.
            w->BtInc->click();
            QCOMPARE(enabled(), (QList<bool>{false, false, false, true, true, true}));
            if (byList) {
                w->PageCadastro->setCurrentIndex(0);
                QTest::mouseDClick(w->DBGrid1->viewport(), Qt::LeftButton, {},
                                   w->DBGrid1->visualRect(w->dsFiltro->index(0, 0)).center());
            } else {
                w->edtID->setText(QStringLiteral("1"));
                w->btnBuscaID->click();
            }
            QTRY_COMPARE(w->edtNome->text(), QStringLiteral("MARIA"));
            QCOMPARE(enabled(), (QList<bool>{true, true, true, false, false, false}));
        }
    }

    void shortcutsAndClose()
    {
        // Shortcut keys need the window active, so the test waits for it. F2 is Incluir and F5
        // Cancelar.
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->isActiveWindow());
        QTest::keyClick(w, Qt::Key_F2);
        QCOMPARE(w->GrManutencao->title(), QStringLiteral("Incluindo"));
        QTest::keyClick(w, Qt::Key_F5);
        QCOMPARE(w->PageCadastro->currentIndex(), 0);
        // Fechar hides the window and empties the reference; the next one is new.
        TformCadastro *old = w;
        // After Fechar, formCadastro is empty, so OpcaoClick builds a new window that starts like
        // a fresh one.
        old->BtSair->click();
        QVERIFY(!old->isVisible());
        QVERIFY(!formCadastro);
        w = TAcoes::OpcaoClick(formCadastro);
        QVERIFY(w != old);
        QCOMPARE(w->GrManutencao->title(), QStringLiteral("Ficha"));
        QCOMPARE(w->PageCadastro->currentIndex(), 1);
        QCOMPARE(enabled(), (QList<bool>{true, true, true, true, true, true}));
    }

    void keyboardAlone()
    {
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->isActiveWindow());
        w->edtID->setFocus();
        // Enter and Down forward, Esc and Up back, by control kind.
        const QList<std::tuple<int, QWidget *, QWidget *>> moves{
            {Qt::Key_Return, w->edtID, w->edtNome},          {Qt::Key_Down, w->edtNome, w->mskDataNasc},
            {Qt::Key_Escape, w->edtMae, w->edtPai},          {Qt::Key_Return, w->edtMae, w->btnBuscaFoto},
            {Qt::Key_Up, w->btnBuscaFoto, w->edtMae},        {Qt::Key_Return, w->ckImprime, w->btnBuscaID},
            {Qt::Key_Down, w->mskValidade, w->edtPai},       {Qt::Key_Escape, w->mskDataAdmissao, w->edtSetor}};
        // Each tuple holds a key, the widget it is pressed in, and the widget that must get the
        // focus. Down from mskValidade reaches edtPai and Escape from mskDataAdmissao reaches
        // edtSetor, the neighbours in tab order.
        for (const auto &[key, from, to] : moves) {
            from->setFocus();
            QTest::keyClick(from, Qt::Key(key));
            QCOMPARE(QApplication::focusWidget(), to);
        }
        // Enter on a focused button presses it.
        insert(4, QStringLiteral("ANA"));
        w->edtID->setText(QStringLiteral("4"));
        w->btnBuscaID->setFocus();
        QTest::keyClick(w->btnBuscaID, Qt::Key_Return);
        QCOMPARE(w->edtNome->text(), QStringLiteral("ANA"));
        // The search: Enter from the field lands on "Filtrar", Enter there searches.
        w->PageCadastro->setCurrentIndex(0);
        w->EdPesquisar->setFocus();
        typeText(w->EdPesquisar, QStringLiteral("an"));
        // Enter in the search field only moves to Filtrar. The search runs on the second Enter and
        // leaves the focus in the grid.
        QTest::keyClick(w->EdPesquisar, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->BtFiltrar);
        QTest::keyClick(w->BtFiltrar, Qt::Key_Return);
        QCOMPARE(w->dsFiltro->rowCount(), 1);
        QCOMPARE(QApplication::focusWidget(), w->DBGrid1);
    }

    void dateFields_data()
    {
        // Leaving the validity field completes the typed text: four digits take the current year,
        // 31 in April becomes 30, month 13 becomes 12, dots separate the parts, and all zeros
        // stays invalid.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored");
        // The year is read when the data is built, so the first row's expectation follows the
        // clock.
        const int year = QDate::currentDate().year();
        QTest::newRow("day and month") << "0102" << QDate(year, 2, 1);
        QTest::newRow("30 April") << "31042020" << QDate(2020, 4, 30);
        QTest::newRow("month 13") << "15132021" << QDate(2021, 12, 15);
        QTest::newRow("separator") << "5.6.2022" << QDate(2022, 6, 5);
        QTest::newRow("zeros only") << "0000" << QDate();
    }
    void dateFields()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        fillForm(QStringLiteral("21"), writeFile(files, "p.jpg", jpegBytes(20, 20, Qt::red)));
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->isActiveWindow());
        w->mskValidade->clearDate();
        w->mskValidade->setFocus();
        typeText(w->mskValidade, typed);
        w->edtPai->setFocus(Qt::TabFocusReason); // leaving completes the date
        auto seen = expectDialog([&] { w->BtGrv->click(); });
        if (stored.isValid()) {
            QCOMPARE(seen->text, QStringLiteral("Registro gravado com sucesso."));
            QCOMPARE(sqlValue("SELECT VALIDADE FROM CRACHAS").toString(), stored.toString(Qt::ISODate));
        } else {
            QCOMPARE(seen->text, QStringLiteral("Data de Validade Inválida !"));
            QCOMPARE(count(), 0);
        }
    }

    void birthDateRefusesPartialYear()
    {
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->isActiveWindow());
        w->mskDataNasc->setFocus();
        w->mskDataNasc->setCursorPosition(0);
        // Six digits fill day, month and two of the year's digits. Tab then brings the mask's
        // invalid-input message with a full stop added, and the focus stays in the field.
        typeText(w->mskDataNasc, QStringLiteral("010219"));
        auto seen = dialogs::answerButton(kOk);
        QTest::keyClick(w->mskDataNasc, Qt::Key_Tab);
        QTRY_VERIFY(seen->appeared);
        QCOMPARE(seen->text, quorvel::messages::withFullStop(quorvel::ui::TMaskEdit::invalidInputMessage()));
        // The focus stayed (offscreen, the window must be made active again by hand).
        QCOMPARE(w->focusWidget(), w->mskDataNasc);
        QApplication::setActiveWindow(w);
        QTRY_VERIFY(w->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), w->mskDataNasc);
        // Emptied completely, it may be left.
        w->mskDataNasc->setText(QString());
        QTest::keyClick(w->mskDataNasc, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), w->edtPrimeiroNome);
    }

    void crashKeepsReportedSaves()
    {
        // Starts this binary as a child that saves records in a loop. The child is killed after 25
        // reported saves, after 60 seconds, or when it stops on its own. Then each reported ID
        // must be stored, and on SQLite the file must pass integrity_check.
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--save-loop"), root->root()});
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start();
        QVERIFY(child.waitForStarted());
        QList<int> saved;
        QByteArray pending;
        QDeadlineTimer deadline(60000);
        // Output is split into lines as it arrives, and a partial line waits in pending until its
        // newline comes.
        while (saved.size() < 25 && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(200);
            pending += child.readAllStandardOutput();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(nl);
                pending.remove(0, nl + 1);
                // mid(6) skips the six characters of the "saved " prefix.
                if (line.startsWith("saved "))
                    saved << line.mid(6).toInt();
            }
        }
        child.kill(); // SIGKILL, or TerminateProcess on Windows: no chance to tidy up
        child.waitForFinished();
        // Output written before the kill but not yet read is taken here. split keeps a last part
        // that has no newline.
        pending += child.readAllStandardOutput();
        for (const QByteArray &line : pending.split('\n'))
            if (line.startsWith("saved "))
                saved << line.mid(6).toInt();
        // If fewer than 25 saves were seen, the child's error output becomes the failure message.
        QVERIFY2(saved.size() >= 25, child.readAllStandardError().constData());
        if (!onPostgres())
            QCOMPARE(sqlValue("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        // Each ID the child announced must be stored exactly once: a line is printed only after
        // the box reported a successful save.
        for (int id : saved)
            QCOMPARE(count(QStringLiteral("WHERE ID=%1").arg(id)), 1);
    }
};


// The child of crashKeepsReportedSaves: saves records through the window until killed,
// telling each save that reported success.
static int saveLoop(const QString &rootPath)
{
    // The window is set up once with a photo and dates; after that, only the code changes before
    // each save.
    QuorvelApplication::configure(*qApp);
    TDM dm(rootPath);
    TformCadastro *w = TAcoes::OpcaoClick(formCadastro);
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("f.jpg"));
    {
        QFile f(photo);
        f.open(QIODevice::WriteOnly);
        f.write(jpegBytes(64, 80, Qt::darkGreen));
    }
    // The file answer is queued before the click that opens the dialog.
    dialogs::answer(dialogs::chooseFile(photo));
    w->btnBuscaFoto->click();
    w->edtNome->setText(QStringLiteral("REGISTRO SALVO"));
    w->mskDataNasc->setText(QStringLiteral("01/02/1990"));
    w->mskDataAdmissao->setText(QStringLiteral("01/02/2020"));
    w->mskValidade->setText(QStringLiteral("01/02/2030"));
    // The loop has no exit, so the process ends when the parent kills it.
    for (int id = 1;; ++id) {
        w->edtID->setText(QString::number(id));
        // A new answer is queued for each save, and the text it records decides whether the save
        // is announced.
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        // Gravar's handler is called directly, without clicking a button.
        w->actGravarExecute();
        if (seen->text == QLatin1String("Registro gravado com sucesso.")) {
            std::printf("saved %d\n", id);
            // fflush sends the line at once, so the parent can read it before the kill.
            std::fflush(stdout);
        }
    }
}

int main(int argc, char **argv)
{
    // The QApplication is built first because both modes create widgets. Exactly two arguments
    // starting with --save-loop choose the child; any other arguments go to QTest::qExec.
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--save-loop") == 0)
        return saveLoop(QString::fromLocal8Bit(argv[2]));
    TestCadastro test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cadastro.moc"
