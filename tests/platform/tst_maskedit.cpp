#include "DialogAnswerer.h"
#include "platform/ui/MaskEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using quorvel::ui::TMaskEdit;

namespace {

const QString kBirthMask = QStringLiteral("!99/99/0000;1;_");

// The birth-date field between a name field and the rest of a form.
struct Form
{
    QWidget window;
    QLineEdit *name = new QLineEdit(&window);
    TMaskEdit *birth = new TMaskEdit(kBirthMask, &window);
    QLineEdit *next = new QLineEdit(&window);
    QCheckBox *check = new QCheckBox(QStringLiteral("Imprime ?"), &window);
    QPushButton *button = new QPushButton(QStringLiteral("Gravar"), &window);

    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(name), static_cast<QWidget *>(birth), static_cast<QWidget *>(next),
                           static_cast<QWidget *>(check), static_cast<QWidget *>(button)})
            layout->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Enters the field with Tab, as the operator does.
    void enterBirth()
    {
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Tab);
    }

    void clickOn(QWidget *w)
    {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, w->mapTo(&window, w->rect().center()));
    }
};

// Counts the focus events a control receives.
struct FocusEvents : QObject
{
    explicit FocusEvents(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            ++count;
        return false;
    }
    int count = 0;
};

} // namespace

class TestMaskEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
    }

    void textForms_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<bool>("complete");
        QTest::newRow("birth date, empty") << kBirthMask << "" << "  /  /    " << "__/__/____" << false;
        QTest::newRow("birth date, full") << kBirthMask << "12051980" << "12/05/1980" << "12/05/1980" << true;
        QTest::newRow("birth date, year only") << kBirthMask << "____1980" << "  /  /1980" << "__/__/1980" << true;
        QTest::newRow("birth date, partial year") << kBirthMask << "120519" << "12/05/19  " << "12/05/19__" << false;
        QTest::newRow("letters refused") << kBirthMask << "1a2b" << "12/  /    " << "12/__/____" << false;
        QTest::newRow("literals not kept") << "000.000.000-00;0;_" << "12345678901" << "12345678901"
                                           << "123.456.789-01" << true;
        QTest::newRow("literals not kept, partial") << "000.000.000-00;0;_" << "123" << "123        "
                                                    << "123.___.___-__" << false;
        QTest::newRow("upper-case letters, blank *") << ">LL-0;1;*" << "ab7" << "AB-7" << "AB-7" << true;
        QTest::newRow("escaped mask character") << "\\A-00;1;_" << "42" << "A-42" << "A-42" << true;
        QTest::newRow("default fields") << "00:00" << "1" << "1 :  " << "1_:__" << false;
    }
    void textForms()
    {
        QFETCH(QString, mask);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QString, editText);
        QFETCH(bool, complete);
        TMaskEdit edit(mask);
        if (!keys.isEmpty())
            QTest::keyClicks(&edit, keys);
        QCOMPARE(edit.text(), text);
        QCOMPARE(edit.editText(), editText);
        QCOMPARE(edit.isComplete(), complete);
        QCOMPARE(edit.isBlank(), keys.isEmpty());

        // What text() gives, setText() takes back as it was.
        TMaskEdit copy(mask);
        copy.setText(text);
        QCOMPARE(copy.editText(), editText);
    }

    void emptyTextAndSetText()
    {
        TMaskEdit edit(kBirthMask);
        QCOMPARE(edit.emptyText(), QStringLiteral("  /  /    "));
        QCOMPARE(edit.text(), edit.emptyText());
        edit.setText(QStringLiteral("12/05/1980"));
        QCOMPARE(edit.text(), QStringLiteral("12/05/1980"));
        QVERIFY(!edit.isModified());
        edit.setText(QString());
        QCOMPARE(edit.text(), edit.emptyText());
        QVERIFY(edit.isBlank());
        QCOMPARE(TMaskEdit(QStringLiteral("000.000.000-00;0;_")).emptyText(), QString(11, u' '));
    }

    void completeDateMayLeave()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy refused(form.birth, &TMaskEdit::invalidInput);
        form.enterBirth();
        QVERIFY(form.birth->hasFocus());
        QTest::keyClicks(form.birth, QStringLiteral("12051980"));
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QVERIFY(form.next->hasFocus());
        QCOMPARE(form.birth->text(), QStringLiteral("12/05/1980"));
        QCoreApplication::processEvents();
        QCOMPARE(refused.count(), 0);
    }

    // A year digit missing: Tab, Shift+Tab and a click elsewhere are each
    // refused; the focus and the typed text stay, the click does nothing.
    void partialYearKeepsTheFocus()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy refused(form.birth, &TMaskEdit::invalidInput);
        QSignalSpy pressed(form.button, &QPushButton::clicked);
        QSignalSpy nextLeft(form.next, &QLineEdit::editingFinished);
        FocusEvents nextFocus(form.next);
        form.enterBirth();
        QTest::keyClicks(form.birth, QStringLiteral("120519"));
        const int cursor = form.birth->cursorPosition();

        QTest::keyClick(form.birth, Qt::Key_Tab);
        QVERIFY(form.birth->hasFocus());
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(),
                 QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
        QCOMPARE(form.birth->text(), QStringLiteral("12/05/19  "));
        QCOMPARE(form.birth->cursorPosition(), cursor);

        QTest::keyClick(form.birth, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(form.birth->hasFocus());
        QTRY_COMPARE(refused.count(), 2);

        form.clickOn(form.button);
        QVERIFY(form.birth->hasFocus());
        QTRY_COMPARE(refused.count(), 3);
        QCOMPARE(pressed.count(), 0);

        form.clickOn(form.check);
        QVERIFY(form.birth->hasFocus());
        QVERIFY(!form.check->isChecked());
        QTRY_COMPARE(refused.count(), 4);

        // The same click delivered to the button itself.
        QTest::mouseClick(form.button, Qt::LeftButton);
        QVERIFY(form.birth->hasFocus());
        QCOMPARE(pressed.count(), 0);
        QTRY_COMPARE(refused.count(), 5);

        // Moving the focus from code is refused the same way.
        form.next->setFocus();
        QVERIFY(form.birth->hasFocus());
        QTRY_COMPARE(refused.count(), 6);
        QCOMPARE(form.birth->text(), QStringLiteral("12/05/19  "));
        QCOMPARE(form.birth->cursorPosition(), cursor);

        // The controls the focus was going to never heard of it: no exit
        // handler of theirs has run.
        QCOMPARE(nextFocus.count, 0);
        QCOMPARE(nextLeft.count(), 0);

        // Finishing the year lets the operator go on.
        QTest::keyClicks(form.birth, QStringLiteral("80"));
        form.clickOn(form.button);
        QVERIFY(form.button->hasFocus());
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(refused.count(), 6);
    }

    // Attempts made before the message could show give one message.
    void quickAttemptsGiveOneMessage()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy refused(form.birth, &TMaskEdit::invalidInput);
        form.enterBirth();
        QTest::keyClicks(form.birth, QStringLiteral("1"));
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QCOMPARE(refused.count(), 0); // not in the middle of the focus change
        QCoreApplication::processEvents();
        QCOMPARE(refused.count(), 1);
    }

    // The mend: a field emptied completely may be left, and reads empty.
    void emptiedFieldMayLeave()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy refused(form.birth, &TMaskEdit::invalidInput);
        form.birth->setText(QStringLiteral("12/05/1980"));
        form.enterBirth();
        QTest::keyClick(form.birth, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form.birth, Qt::Key_Delete);
        QVERIFY(form.birth->isModified());
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QVERIFY(form.next->hasFocus());
        QCOMPARE(form.birth->text(), QStringLiteral("  /  /    "));
        QCoreApplication::processEvents();
        QCOMPARE(refused.count(), 0);
    }

    // Untouched by the operator, a partial text set by the window may be left.
    void unchangedFieldMayLeave()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.birth->setText(QStringLiteral("12/05/19  "));
        form.enterBirth();
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QVERIFY(form.next->hasFocus());
    }

    // Esc abandons the changes since the field was entered; then it may be left.
    void escAbandonsTheChanges()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.birth->setText(QStringLiteral("01/01/2000"));
        form.enterBirth();
        QTest::keyClick(form.birth, Qt::Key_End);
        QTest::keyClick(form.birth, Qt::Key_Backspace);
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QVERIFY(form.birth->hasFocus());
        QCOMPARE(form.birth->text(), QStringLiteral("01/01/200 "));
        QTest::keyClick(form.birth, Qt::Key_Escape);
        QCOMPARE(form.birth->text(), QStringLiteral("01/01/2000"));
        QVERIFY(!form.birth->isModified());
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QVERIFY(form.next->hasFocus());
        QCoreApplication::processEvents();
    }

    // The window shows the message in a modal box: the box takes the focus
    // without a second refusal, and closing it gives the field its focus back
    // with the typed text.
    void modalMessageBoxDoesNotLoop()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        int shown = 0;
        QObject::connect(form.birth, &TMaskEdit::invalidInput, &form.window, [&](const QString &message) {
            ++shown;
            QMessageBox::critical(&form.window, QStringLiteral("Quorvel"), message);
        });
        form.enterBirth();
        QTest::keyClicks(form.birth, QStringLiteral("3112"));

        auto seen = dialogs::answerKey(Qt::Key_Return);
        QTest::keyClick(form.birth, Qt::Key_Tab);
        QTRY_VERIFY(seen->appeared);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(seen->text, QStringLiteral("Invalid input value.  Use escape key to abandon changes"));
        QCOMPARE(seen->className, QStringLiteral("QMessageBox"));
        // The window's focus stays in the field (the offscreen platform does
        // not hand the activation back by itself).
        QCOMPARE(form.window.focusWidget(), form.birth);
        QApplication::setActiveWindow(&form.window);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QVERIFY(form.birth->hasFocus());
        QCOMPARE(form.birth->text(), QStringLiteral("31/12/    "));
        QTest::qWait(50);
        QCOMPARE(shown, 1);
        QVERIFY(!QApplication::activeModalWidget());

        // The next attempt shows the box again, once.
        auto again = dialogs::answerButton(QStringLiteral("OK"));
        form.clickOn(form.next);
        QTRY_VERIFY(again->appeared);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTest::qWait(50);
        QCOMPARE(shown, 2);
        QCOMPARE(form.window.focusWidget(), form.birth);
    }

    // Leaving for another window is not leaving the field.
    void otherWindowIsNotRefused()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QSignalSpy refused(form.birth, &TMaskEdit::invalidInput);
        form.enterBirth();
        QTest::keyClicks(form.birth, QStringLiteral("12"));
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QApplication::setActiveWindow(&form.window);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        QVERIFY(form.birth->hasFocus());
        QCoreApplication::processEvents();
        QCOMPARE(refused.count(), 0);
    }
};

QTEST_MAIN(TestMaskEdit)
#include "tst_maskedit.moc"
