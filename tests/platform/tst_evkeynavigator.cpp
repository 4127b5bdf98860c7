#include "DialogAnswerer.h"
#include "platform/ui/EvDateEdit.h"
#include "platform/ui/EvKeyNavigator.h"
#include "platform/ui/MaskEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using quorvel::ui::TEvDateEdit;
using quorvel::ui::TEvKeyNavigator;
using quorvel::ui::TMaskEdit;

namespace {

// One control of each kind, in tab order; a label, a disabled edit and a
// hidden edit that the navigation passes over.
struct Form
{
    QWidget window;
    QLineEdit *edit = nullptr;
    QComboBox *combo = nullptr;
    QListWidget *list = nullptr;
    QCheckBox *check = nullptr;
    QRadioButton *radio = nullptr;
    QRadioButton *radio2 = nullptr;
    QPushButton *button = nullptr;
    QTableView *table = nullptr;
    QPlainTextEdit *memo = nullptr;
    TMaskEdit *birth = nullptr;
    TEvDateEdit *date = nullptr;
    QLineEdit *last = nullptr;
    QStandardItemModel model{3, 2};

    template <typename W, typename... Args>
    W *add(const char *name, Args &&...args)
    {
        auto *w = new W(std::forward<Args>(args)..., &window);
        w->setObjectName(QString::fromLatin1(name));
        window.layout()->addWidget(w);
        return w;
    }

    Form()
    {
        window.setLayout(new QVBoxLayout);
        edit = add<QLineEdit>("edit");
        add<QLabel>("label", QStringLiteral("Nome:"));
        add<QLineEdit>("disabled")->setEnabled(false);
        add<QLineEdit>("hidden")->hide();
        combo = add<QComboBox>("combo");
        combo->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        list = add<QListWidget>("list");
        list->addItems({QStringLiteral("um"), QStringLiteral("dois"), QStringLiteral("três")});
        list->setCurrentRow(0);
        check = add<QCheckBox>("check", QStringLiteral("Imprime ?"));
        radio = add<QRadioButton>("radio", QStringLiteral("Sim"));
        radio2 = add<QRadioButton>("radio2", QStringLiteral("Não"));
        radio->setChecked(true);
        button = add<QPushButton>("button", QStringLiteral("Busca Foto"));
        table = add<QTableView>("table");
        table->setModel(&model);
        table->setCurrentIndex(model.index(0, 0));
        memo = add<QPlainTextEdit>("memo");
        birth = add<TMaskEdit>("birth", QStringLiteral("!99/99/0000;1;_"));
        date = add<TEvDateEdit>("date");
        last = add<QLineEdit>("last");
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget *named(const QString &name) { return window.findChild<QWidget *>(name); }
};

QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

void press(int key)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
}

} // namespace

class TestEvKeyNavigator : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
    }

    void movesByControlKind_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("to");
        const int enter = Qt::Key_Return, esc = Qt::Key_Escape, up = Qt::Key_Up, down = Qt::Key_Down;
        // Edits: all four keys; the label, the disabled and the hidden edit are passed over.
        QTest::newRow("edit Enter") << "edit" << enter << "combo";
        QTest::newRow("edit keypad Enter") << "edit" << int(Qt::Key_Enter) << "combo";
        QTest::newRow("edit Down") << "edit" << down << "combo";
        QTest::newRow("edit Esc wraps to the last") << "edit" << esc << "last";
        QTest::newRow("edit Up wraps to the last") << "edit" << up << "last";
        QTest::newRow("last Enter wraps to the first") << "last" << enter << "edit";
        // Combo box with its list closed: all four.
        QTest::newRow("combo Enter") << "combo" << enter << "list";
        QTest::newRow("combo Down") << "combo" << down << "list";
        QTest::newRow("combo Esc") << "combo" << esc << "edit";
        QTest::newRow("combo Up") << "combo" << up << "edit";
        // List box: Enter and Esc only.
        QTest::newRow("list Enter") << "list" << enter << "check";
        QTest::newRow("list Esc") << "list" << esc << "combo";
        QTest::newRow("list Down stays") << "list" << down << "list";
        QTest::newRow("list Up stays") << "list" << up << "list";
        // Check box: all four.
        QTest::newRow("check Enter") << "check" << enter << "radio";
        QTest::newRow("check Down") << "check" << down << "radio";
        QTest::newRow("check Esc") << "check" << esc << "list";
        QTest::newRow("check Up") << "check" << up << "list";
        // Radio button: Enter and Esc only (the arrows go to the radio group).
        // Of a group of radio buttons, only the chosen one is a tab stop.
        QTest::newRow("radio Enter") << "radio" << enter << "button";
        QTest::newRow("radio Esc") << "radio" << esc << "check";
        // Other buttons: Esc, Up, Down; Enter presses the button (below).
        QTest::newRow("button Down") << "button" << down << "table";
        QTest::newRow("button Esc") << "button" << esc << "radio2";
        QTest::newRow("button Up") << "button" << up << "radio2";
        QTest::newRow("button Enter stays") << "button" << enter << "button";
        // Grids and multi-line text: untouched.
        QTest::newRow("table Enter") << "table" << enter << "table";
        QTest::newRow("table Esc") << "table" << esc << "table";
        QTest::newRow("table Down") << "table" << down << "table";
        QTest::newRow("memo Enter") << "memo" << enter << "memo";
        QTest::newRow("memo Esc") << "memo" << esc << "memo";
        // Masked and date edits are edits.
        QTest::newRow("masked Enter") << "birth" << enter << "date";
        QTest::newRow("masked Esc") << "birth" << esc << "memo";
        QTest::newRow("date Down") << "date" << down << "last";
        QTest::newRow("date Up") << "date" << up << "birth";
    }
    void movesByControlKind()
    {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(QString, to);
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.named(from)->setFocus(Qt::OtherFocusReason);
        QCOMPARE(focusName(), from);
        press(key);
        QCOMPARE(focusName(), to);
    }

    // The key is eaten: the combo keeps its item, the edit gets no text.
    void keyIsEaten()
    {
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy returned(form.edit, &QLineEdit::returnPressed);
        form.edit->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(returned.count(), 0);

        form.combo->setFocus();
        press(Qt::Key_Down);
        QCOMPARE(form.combo->currentIndex(), 0);

        // Untouched kinds get their keys: the list moves its row, the radio
        // its group, the memo gets a new line.
        form.list->setFocus();
        press(Qt::Key_Down);
        QCOMPARE(form.list->currentRow(), 1);
        form.radio->setFocus();
        press(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("radio2"));
        form.memo->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(form.memo->toPlainText(), QStringLiteral("\n"));
    }

    // Enter on a focused button presses it once; Enter on a radio button
    // moves on without changing the choice.
    void enterPressesTheButton()
    {
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy clicked(form.button, &QPushButton::clicked);
        form.button->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
        press(Qt::Key_Enter);
        QCOMPARE(clicked.count(), 2);

        form.radio->setFocus();
        press(Qt::Key_Return);
        QVERIFY(form.radio->isChecked());
        QCOMPARE(focusName(), QStringLiteral("button"));
    }

    // With its list open the combo box keeps the keys.
    void openComboKeepsItsKeys()
    {
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.combo->setFocus();
        form.combo->showPopup();
        QTRY_VERIFY(form.combo->view()->isVisible());
        QTest::keyClick(form.combo->view(), Qt::Key_Down);
        QTest::keyClick(form.combo->view(), Qt::Key_Return);
        QTRY_VERIFY(!form.combo->view()->isVisible());
        QCOMPARE(form.combo->currentIndex(), 1);
        QCOMPARE(focusName(), QStringLiteral("combo"));
    }

    // Keys with Ctrl, Alt or Shift are not the navigator's: Alt+Down opens the list.
    void modifiedKeysPass()
    {
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.combo->setFocus();
        QTest::keyClick(form.combo, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(form.combo->view()->isVisible());
        form.combo->hidePopup();
        QCOMPARE(focusName(), QStringLiteral("combo"));
        form.edit->setFocus();
        QTest::keyClick(form.edit, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(focusName(), QStringLiteral("edit"));
    }

    // Several navigators: one key press moves the focus once. A navigator
    // acts from its creation until it is destroyed.
    void chainedNavigatorsMoveOnce()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.edit->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("edit"));

        auto first = std::make_unique<TEvKeyNavigator>();
        TEvKeyNavigator second;
        TEvKeyNavigator third;
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("combo"));
        press(Qt::Key_Escape);
        QCOMPARE(focusName(), QStringLiteral("edit"));
        first.reset();
        press(Qt::Key_Down);
        QCOMPARE(focusName(), QStringLiteral("combo"));
    }

    // Other windows of the program are navigated too, each within itself.
    void everyWindowWithinItself()
    {
        TEvKeyNavigator navigator;
        Form form;
        QWidget other;
        auto *a = new QLineEdit(&other);
        a->setObjectName(QStringLiteral("a"));
        auto *b = new QLineEdit(&other);
        b->setObjectName(QStringLiteral("b"));
        auto *layout = new QVBoxLayout(&other);
        layout->addWidget(a);
        layout->addWidget(b);
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        a->setFocus();
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("b"));
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("a"));
    }

    // A message box keeps its own keys: Esc closes it, Enter answers it.
    void messageBoxKeepsItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        QTest::newRow("Esc") << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QMessageBox::Ok);
        QTest::newRow("Up") << int(Qt::Key_Up) << -1;
    }
    void messageBoxKeepsItsKeys()
    {
        QFETCH(int, key);
        QFETCH(int, answer);
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.edit->setFocus();
        std::shared_ptr<dialogs::Seen> seen;
        if (answer >= 0) {
            seen = dialogs::answerKey(key);
        } else {
            // An arrow moves between the box's buttons; Esc then closes it.
            seen = dialogs::answer([key](QWidget *box) {
                QWidget *before = box->focusWidget();
                QTest::keyClick(before, Qt::Key(key));
                if (box->isVisible() && box->focusWidget() && box->focusWidget()->window() == box)
                    QTest::keyClick(box->focusWidget(), Qt::Key_Escape);
            });
            answer = QMessageBox::Cancel;
        }
        const int result = QMessageBox::question(&form.window, QStringLiteral("Quorvel"), QStringLiteral("Continuar?"),
                                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        QVERIFY(seen->appeared);
        QCOMPARE(result, answer);
    }

    // The refusal's error box under the navigator: Esc closes the box (it is
    // not taken for a move), the box shows once, and the field keeps the
    // focus and the typed text.
    void refusalBoxUnderTheNavigator()
    {
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        int shown = 0;
        QObject::connect(form.birth, &TMaskEdit::invalidInput, &form.window, [&](const QString &message) {
            ++shown;
            QMessageBox::critical(&form.window, QStringLiteral("Quorvel"), message);
        });
        form.birth->setFocus();
        QTest::keyClicks(form.birth, QStringLiteral("1"));
        auto seen = dialogs::answerKey(Qt::Key_Escape);
        press(Qt::Key_Return);
        QTRY_VERIFY(seen->appeared);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTest::qWait(50);
        QCOMPARE(shown, 1);
        QCOMPARE(form.window.focusWidget(), form.birth);
        QCOMPARE(form.birth->text(), QStringLiteral("1 /  /    "));
    }

    // Through the navigator, a date edit is completed and a masked edit
    // with a partly typed year keeps the focus.
    void leavesDateAndMaskedEdits()
    {
        Form form;
        TEvKeyNavigator navigator;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy refused(form.birth, &TMaskEdit::invalidInput);

        form.date->setFocus();
        QTest::keyClicks(form.date, QStringLiteral("3104"));
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("last"));
        const int year = QDate::currentDate().year();
        QCOMPARE(form.date->text(), QStringLiteral("30/04/%1").arg(year));

        form.birth->setFocus();
        QTest::keyClicks(form.birth, QStringLiteral("010219"));
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("birth"));
        press(Qt::Key_Escape); // taken by the navigator: no abandoning here
        QCOMPARE(focusName(), QStringLiteral("birth"));
        QCOMPARE(form.birth->text(), QStringLiteral("01/02/19  "));
        QTRY_COMPARE(refused.count(), 1);
        QTest::keyClicks(form.birth, QStringLiteral("90"));
        press(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("date"));
    }
};

QTEST_MAIN(TestEvKeyNavigator)
#include "tst_evkeynavigator.moc"
