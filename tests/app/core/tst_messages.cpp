/*
 * Qt Test suite for the message helpers: the confirmation and information boxes of TEvMsgDlg, the
 * dialog's layout, withFullStop, guard, the plain boxes and MenssagemPadrao. Each test queues an
 * answer through dialogs::answer or answerButton before calling the blocking function. The
 * answerer acts on the dialog once it appears and records its title, text and whether it appeared
 * in the object it returns. cleanup checks that every queued answer was used and then resets the
 * queue, so no answer carries over into the next test.
 */
#include "DialogAnswerer.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/MsgFrm.h"
#include "app/core/QuorvelApplication.h"
#include "platform/ui/EvMsgDlg.h"
#include "platform/ui/ClickableImage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace quorvel;

class TestMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any test, so every dialog uses the application's settings.
    void initTestCase() { QuorvelApplication::configure(*qApp); }
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
    }

    void confirmation_data()
    {
        // Each row pairs an action with the code MsgConfirmation must return. Sim and an immediate
        // Enter give 6, Não, Alt+N and Tab then Enter give 7, and Esc or the title-bar close gives
        // 2. So Sim has focus first and Tab moves it to Não.
        QTest::addColumn<dialogs::Action>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("Sim") << dialogs::clickButton("Sim") << 6;
        QTest::newRow("Não") << dialogs::clickButton("Não") << 7;
        QTest::newRow("Enter at once") << dialogs::pressKey(Qt::Key_Return) << 6;
        QTest::newRow("Esc") << dialogs::pressKey(Qt::Key_Escape) << 2;
        QTest::newRow("title-bar close") << dialogs::closeWindow() << 2;
        QTest::newRow("Alt+N") << dialogs::Action([](QWidget *d) { QTest::keyClick(d, Qt::Key_N, Qt::AltModifier); })
                               << 7;
        QTest::newRow("Tab then Enter")
            << dialogs::Action([](QWidget *d) {
                   QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
                   QTest::keyClick(d->focusWidget(), Qt::Key_Return);
               })
            << 7;
    }
    void confirmation()
    {
        QFETCH(dialogs::Action, action);
        QFETCH(int, expected);
        ui::TEvMsgDlg dlg;
        // The answer is queued before the call, because MsgConfirmation blocks until the dialog
        // closes.
        auto seen = dialogs::answer(action);
        QCOMPARE(dlg.MsgConfirmation(QStringLiteral("Deseja realmente sair do aplicativo ???")), expected);
        QCOMPARE(seen->title, QStringLiteral("Confirmação"));
        QCOMPARE(seen->text, QStringLiteral("Deseja realmente sair do aplicativo ???"));
    }

    void information_data()
    {
        // OK and Enter make MsgInformation return 1, and Esc returns 2.
        QTest::addColumn<dialogs::Action>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << dialogs::clickButton("OK") << 1;
        QTest::newRow("Enter") << dialogs::pressKey(Qt::Key_Return) << 1;
        QTest::newRow("Esc") << dialogs::pressKey(Qt::Key_Escape) << 2;
    }
    void information()
    {
        QFETCH(dialogs::Action, action);
        QFETCH(int, expected);
        ui::TEvMsgDlg dlg;
        auto seen = dialogs::answer(action);
        QCOMPARE(dlg.MsgInformation(QStringLiteral("Registro gravado com sucesso.")), expected);
        QCOMPARE(seen->title, QStringLiteral("Informação"));
    }

    // A long name makes the dialog as wide as its line; user data is shown as
    // typed: no markup, "|" is no line break.
    void dialogLayout()
    {
        // Markup tags, a "|" and 120 W's are used to check that the text is shown verbatim and
        // that the dialog widens past 960 pixels to hold it.
        const QString name = QStringLiteral("Deseja excluir <b>MARIA|JOSÉ</b> ") + QString(120, u'W') + u'?';
        ui::TEvMsgDlg dlg;
        int labelRight = 0, dialogWidth = 0, simX = 0, naoX = 0;
        QSize simSize;
        QString shown;
        bool simHasFocus = false;
        // Values are captured inside the answer because the dialog is gone when MsgConfirmation
        // returns; clicking Não ends it with 7.
        dialogs::answer([&](QWidget *d) {
            auto *label = d->findChild<QLabel *>(QStringLiteral("lblMessage"));
            auto *sim = d->findChild<QPushButton *>(QStringLiteral("btnSim"));
            auto *nao = d->findChild<QPushButton *>(QStringLiteral("btnNao"));
            shown = label->text();
            labelRight = label->geometry().right();
            dialogWidth = d->width();
            simX = sim->x();
            naoX = nao->x();
            simSize = sim->size();
            simHasFocus = sim->hasFocus();
            nao->click();
        });
        QCOMPARE(dlg.MsgConfirmation(name), 7);
        QCOMPARE(shown, name);
        QVERIFY(labelRight < dialogWidth);
        QVERIFY(dialogWidth > 120 * 8);
        QCOMPARE(simSize, QSize(75, 25));
        // The gap between button origins is Sim's 75-pixel width plus 15.
        QCOMPARE(naoX - simX, 75 + 15);
        QVERIFY(simHasFocus);
    }

    void fullStop_data()
    {
        // withFullStop adds "." unless the text is empty or ends in ".", "!", ")" or a blank; a
        // "?" or an accented letter still gets one.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "no such table: CRACHAS" << "no such table: CRACHAS.";
        QTest::newRow("full stop") << "database is locked." << "database is locked.";
        QTest::newRow("exclamation") << "Falhou!" << "Falhou!";
        QTest::newRow("parenthesis") << "erro (1)" << "erro (1)";
        QTest::newRow("blank") << "erro " << "erro ";
        QTest::newRow("question mark") << "erro?" << "erro?.";
        QTest::newRow("accented") << "inválido: é" << "inválido: é.";
        QTest::newRow("empty") << "" << "";
    }
    void fullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(messages::withFullStop(message), shown);
    }

    // The guard shows a failure in the standard error box and drops a silent stop.
    void guard()
    {
        // guard catches the Failure, shows it titled "Quorvel" with a full stop added, and
        // returns, so the next line runs.
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        bool after = false;
        messages::guard([] { throw Failure(QStringLiteral("no such table: CRACHAS")); });
        after = true;
        QVERIFY(after);
        QCOMPARE(seen->title, QStringLiteral("Quorvel"));
        QCOMPARE(seen->text, QStringLiteral("no such table: CRACHAS."));

        seen = dialogs::answerButton(QStringLiteral("OK"));
        // With a nested failure, the box shows the innermost message, not the outer "Falha ao
        // gravar".
        messages::guard([] {
            try {
                throw Failure(QStringLiteral("database is locked"));
            } catch (...) {
                std::throw_with_nested(Failure(QStringLiteral("Falha ao gravar")));
            }
        });
        QCOMPARE(seen->text, QStringLiteral("database is locked."));

        seen = dialogs::answerButton(QStringLiteral("OK"), 300);
        // An Abort shows nothing: after the wait the box has not appeared, and reset drops the
        // unused answer so cleanup's check holds.
        messages::guard([] { throw Abort(); });
        QTest::qWait(400);
        QVERIFY(!seen->appeared);
        dialogs::reset();
    }

    void boxes()
    {
        auto seen = dialogs::answerButton(QStringLiteral("OK"));
        // ShowMessage is titled "Quorvel" and MessageDlgError "Error". Neither adds a full stop.
        messages::ShowMessage(QStringLiteral("Data de Nascimento Inválida !"));
        QCOMPARE(seen->title, QStringLiteral("Quorvel"));
        QCOMPARE(seen->text, QStringLiteral("Data de Nascimento Inválida !"));

        seen = dialogs::answerButton(QStringLiteral("OK"));
        messages::MessageDlgError(QStringLiteral("Imagem inválida"));
        QCOMPARE(seen->title, QStringLiteral("Error"));
        QCOMPARE(seen->text, QStringLiteral("Imagem inválida"));
    }

    void notice_data()
    {
        // The notice closes with Enter, the Ok button or the close image, and Esc leaves it open.
        QTest::addColumn<dialogs::Action>("action");
        QTest::newRow("Enter") << dialogs::pressKey(Qt::Key_Return);
        QTest::newRow("Ok") << dialogs::clickButton(QStringLiteral("Ok"));
        QTest::newRow("close mark") << dialogs::Action([](QWidget *d) {
            QTest::mouseClick(d->findChild<ui::ClickableImage *>(QStringLiteral("ImgClose")), Qt::LeftButton);
        });
        QTest::newRow("Esc does nothing, then Ok") << dialogs::Action([](QWidget *d) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
            QVERIFY(d->isVisible());
            QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        });
    }
    void notice()
    {
        QFETCH(dialogs::Action, action);
        bool referenceSet = false;
        QString memo;
        bool okFocused = false;
        // While the notice is up, MsgForm points at it, the memo holds the text and BTOK has
        // focus. Once MenssagemPadrao returns, MsgForm is null.
        dialogs::answer([&](QWidget *d) {
            referenceSet = MsgForm == d;
            memo = d->findChild<QPlainTextEdit *>(QStringLiteral("MemoMessagem"))->toPlainText();
            okFocused = d->findChild<QPushButton *>(QStringLiteral("BTOK"))->hasFocus();
            action(d);
        });
        const QString text = QStringLiteral("Você precisa selecionar um registro\npara fazer manutenção do mesmo.");
        TAcoes::MenssagemPadrao(text);
        QVERIFY(referenceSet);
        QVERIFY(okFocused);
        QCOMPARE(memo, text);
        QVERIFY(MsgForm.isNull());
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
