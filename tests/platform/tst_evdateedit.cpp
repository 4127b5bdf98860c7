/*
 * Tests a date edit widget in three ways. The static completion function is checked against a
 * table with a fixed "today", so those rows never read the clock. The text and date accessors are
 * checked on a bare widget. Focus behaviour is checked in a real window: leaving by Tab or by
 * mouse completes the text, switching windows does not, and the C key opens a calendar popup. Each
 * GUI test builds a Form, waits until its window is active, then drives it with synthetic keys and
 * clicks.
 */
#include "platform/ui/EvDateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using quorvel::ui::TEvDateEdit;

namespace {

// A window with the date edit between two plain edits.
struct Form
{
    // The window is declared first so it exists when the edits below are created with it as
    // parent; as their parent it also deletes them.
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    // Creation order sets the default tab order, so Tab from before reaches the date edit and Tab
    // from the date edit reaches after.
    TEvDateEdit *date = new TEvDateEdit(&window);
    QLineEdit *after = new QLineEdit(&window);

    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(date);
        layout->addWidget(after);
        window.show();
        // This makes the window the target of focus and key events; the tests still wait with
        // qWaitForWindowActive, because activation can arrive later through the event loop.
        QApplication::setActiveWindow(&window);
    }
};

// Completion on leaving the field reads the real clock, so expected values for the GUI rows are
// built from the current year at run time.
QString thisYear()
{
    return QString::number(QDate::currentDate().year());
}

} // namespace

class TestEvDateEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void completeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("expected");
        // Day 13 and month 12 are easy to tell apart, so each row shows which part came from
        // today: "month only" takes day 13, and "day only" takes month 12.
        const QDate today(2026, 12, 13);
        const QDate endOfJanuary(2026, 1, 31);

        QTest::newRow("complete date kept") << "12/05/1980" << today << "12/05/1980";
        QTest::newRow("nothing typed") << "__/__/____" << today << "__/__/____";
        // Zeros, blanks and the empty string come back unchanged; a field with no nonzero digit is
        // not treated as a date.
        QTest::newRow("only zeros: no date") << "00/00/0000" << today << "00/00/0000";
        QTest::newRow("zeros partly typed: no date") << "00/0_/____" << today << "00/0_/____";
        QTest::newRow("empty string") << "" << today << "";
        QTest::newRow("masked-edit blanks") << "  /  /    " << today << "  /  /    ";
        QTest::newRow("day and month: current year") << "01/02/____" << today << "01/02/2026";
        // An out-of-range day is clamped to the month's length: 31/04 gives 30/04, and February
        // gives 29 or 28 depending on the leap year.
        QTest::newRow("day beyond April") << "31/04/2020" << today << "30/04/2020";
        QTest::newRow("31 February, leap year") << "31/02/2024" << today << "29/02/2024";
        QTest::newRow("29 February, common year") << "29/02/2021" << today << "28/02/2021";
        QTest::newRow("29 February, leap year kept") << "29/02/2020" << today << "29/02/2020";
        // Any month above 12, even 99, becomes 12.
        QTest::newRow("month 13") << "15/13/2020" << today << "15/12/2020";
        QTest::newRow("month 99") << "15/99/2020" << today << "15/12/2020";
        QTest::newRow("day only") << "05/__/____" << today << "05/12/2026";
        // A single day digit in either position is padded to two digits, so "5_" and "_5" both
        // give 05.
        QTest::newRow("lone day digit") << "5_/__/____" << today << "05/12/2026";
        QTest::newRow("day digit typed second") << "_5/__/____" << today << "05/12/2026";
        QTest::newRow("month only") << "__/07/____" << today << "13/07/2026";
        QTest::newRow("year only") << "__/__/2020" << today << "13/12/2020";
        // One or two year digits get the prefix 20 (25 gives 2025, 5 gives 2025). Three digits get
        // a leading 2 (198 gives 2198). 00 gives 2000, while 0000 counts as missing and takes
        // today's year.
        QTest::newRow("two year digits") << "01/02/25__" << today << "01/02/2025";
        QTest::newRow("one year digit") << "01/02/5___" << today << "01/02/2025";
        QTest::newRow("year digits typed at the end") << "01/02/__25" << today << "01/02/2025";
        QTest::newRow("three year digits") << "01/02/198_" << today << "01/02/2198";
        QTest::newRow("year 00 is 2000") << "01/02/00__" << today << "01/02/2000";
        QTest::newRow("year 0000 from today") << "01/02/0000" << today << "01/02/2026";
        // A zero day or month counts as missing and is filled from today.
        QTest::newRow("day 00 from today") << "00/05/2020" << today << "13/05/2020";
        QTest::newRow("month 00 from today") << "05/00/2020" << today << "05/12/2020";
        // Today's day is clamped as well: 31 from the end of January becomes 28 in February 2021
        // but stays 31 in March.
        QTest::newRow("today's day past the month's end") << "__/02/2021" << endOfJanuary << "28/02/2021";
        QTest::newRow("today's day kept in a long month") << "__/03/2021" << endOfJanuary << "31/03/2021";
        QTest::newRow("partial: 1/2/25") << "1_/2_/25__" << today << "01/02/2025";
    }
    void completeText()
    {
        QFETCH(QString, text);
        QFETCH(QDate, today);
        QFETCH(QString, expected);
        // today is passed in explicitly, so these rows give the same result on any run date.
        QCOMPARE(TEvDateEdit::completeText(text, today), expected);
    }

    void textForms()
    {
        TEvDateEdit edit;
        QCOMPARE(edit.text(), TEvDateEdit::emptyText());
        QVERIFY(!edit.date().isValid());
        edit.setText(QStringLiteral("12/05/1980"));
        QCOMPARE(edit.text(), QStringLiteral("12/05/1980"));
        QCOMPARE(edit.date(), QDate(1980, 5, 12));
        // Spaces are held as underscores, and a date with a missing year gives an invalid QDate.
        edit.setText(QStringLiteral("01/02/    "));
        QCOMPARE(edit.text(), QStringLiteral("01/02/____"));
        QVERIFY(!edit.date().isValid());
        edit.setText(QString());
        QCOMPARE(edit.text(), TEvDateEdit::emptyText());
        edit.setText(QStringLiteral("31/01/2020"));
        // clearDate restores the empty text and leaves isModified false.
        edit.clearDate();
        QCOMPARE(edit.text(), TEvDateEdit::emptyText());
        QVERIFY(!edit.isModified());
        edit.setText(QStringLiteral("31/02/2020")); // held as typed; not a real date
        QCOMPARE(edit.text(), QStringLiteral("31/02/2020"));
        QVERIFY(!edit.date().isValid());
    }

    // Typing as the operator does, then leaving the field with Tab.
    void typedThenLeft_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("afterLeaving");
        // The text stays partial while typing and is completed only when focus leaves, which uses
        // the real current year.
        QTest::newRow("day and month") << "0102" << "01/02/____" << "01/02/" + thisYear();
        QTest::newRow("full date beyond month end") << "31042020" << "31/04/2020" << "30/04/2020";
        QTest::newRow("zeros only") << "0000" << "00/00/____" << "00/00/____";
        // A dot closes a group early and pads it, so "1." gives 01 and "2." gives 02.
        QTest::newRow("dots as separators") << "1.2.25" << "01/02/25__" << "01/02/2025";
        QTest::newRow("slash as separator") << "7/11/1999" << "07/11/1999" << "07/11/1999";
        QTest::newRow("dot on a full group") << "12.05.1980" << "12/05/1980" << "12/05/1980";
        // A dot on an empty group leaves it blank, and on leaving the month is filled from the
        // current month.
        QTest::newRow("second dot skips the month") << "12..1980" << "12/__/1980" << "12/"
                                                          + QDate::currentDate().toString(QStringLiteral("MM")) + "/1980";
        // A dot inside the year group is ignored, so the three digits 202 complete to 2202.
        QTest::newRow("dot in the year stays") << "01/02/20.2" << "01/02/202_" << "01/02/2202";
        QTest::newRow("letters refused") << "ab01x02" << "01/02/____" << "01/02/" + thisYear();
    }
    void typedThenLeft()
    {
        QFETCH(QString, keys);
        QFETCH(QString, whileTyping);
        QFETCH(QString, afterLeaving);
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.before->setFocus();
        // The date edit is reached by Tab, the same way an operator enters it.
        QTest::keyClick(form.before, Qt::Key_Tab);
        QVERIFY(form.date->hasFocus());
        QTest::keyClicks(form.date, keys);
        QCOMPARE(form.date->text(), whileTyping);
        // Tab out must both move focus to after and complete the text.
        QTest::keyClick(form.date, Qt::Key_Tab);
        QVERIFY(form.after->hasFocus());
        QCOMPARE(form.date->text(), afterLeaving);
    }

    // Leaving by a click on another control completes as well; switching to
    // another window does not (the operator has not left the field).
    void leavingByMouseAndByWindow()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.date->setFocus();
        QTest::keyClicks(form.date, QStringLiteral("0102"));

        QWidget other;
        other.show();
        // Activating another window takes focus from the date edit without completing it.
        QApplication::setActiveWindow(&other);
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(form.date->text(), QStringLiteral("01/02/____"));

        QApplication::setActiveWindow(&form.window);
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        // Reactivating the form gives the focus back to the date edit.
        QVERIFY(form.date->hasFocus());
        // The click goes through the window handle at after's centre, mapped into window
        // coordinates, so it acts as a real press that moves focus.
        QTest::mouseClick(form.window.windowHandle(), Qt::LeftButton, {},
                          form.after->mapTo(&form.window, form.after->rect().center()));
        QVERIFY(form.after->hasFocus());
        QCOMPARE(form.date->text(), "01/02/" + thisYear());
    }

    // "C" opens the month calendar at today's date on an empty field; picking
    // a day with the keyboard fills the field and gives it the focus back.
    void calendarPicksADay()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.date->setFocus();
        // Shift gives an uppercase C; on an empty field the calendar opens at today.
        QTest::keyClick(form.date, Qt::Key_C, Qt::ShiftModifier);
        QVERIFY(form.date->isCalendarVisible());
        QCalendarWidget *calendar = form.date->calendar();
        QCOMPARE(QApplication::activePopupWidget(), calendar);
        QCOMPARE(calendar->selectedDate(), QDate::currentDate());
        QCOMPARE(form.date->text(), TEvDateEdit::emptyText()); // not completed while the calendar is open

        // Keys go to the calendar's internal focus widget: Right moves the selection one day and
        // Return picks it.
        QWidget *view = calendar->focusWidget();
        QVERIFY(view);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        // QTRY waits because closing the popup and returning focus can happen later in the event
        // loop.
        QTRY_VERIFY(!form.date->isCalendarVisible());
        QCOMPARE(form.date->text(), QDate::currentDate().addDays(1).toString(QStringLiteral("dd/MM/yyyy")));
        QVERIFY(form.date->isModified());
        QTRY_VERIFY(form.date->hasFocus());
    }

    // "c" opens it at the field's date; Esc closes it and changes nothing.
    void calendarEscKeepsTheText()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.date->setText(QStringLiteral("15/03/2020"));
        form.date->setFocus();
        // A lowercase c opens the calendar at the date already in the field.
        QTest::keyClick(form.date, Qt::Key_C);
        QVERIFY(form.date->isCalendarVisible());
        QCOMPARE(form.date->calendar()->selectedDate(), QDate(2020, 3, 15));
        QCOMPARE(form.date->calendar()->monthShown(), 3);
        QTest::keyClick(form.date->calendar()->focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!form.date->isCalendarVisible());
        QCOMPARE(form.date->text(), QStringLiteral("15/03/2020"));
        QTRY_VERIFY(form.date->hasFocus());

        // A partial date opens the calendar where it would be completed to.
        form.date->setText(QStringLiteral("__/07/1999"));
        // The calendar opens at July 1999, the month and year the partial text would complete to.
        QTest::keyClick(form.date, Qt::Key_C);
        QCOMPARE(form.date->calendar()->yearShown(), 1999);
        QCOMPARE(form.date->calendar()->monthShown(), 7);
        // A click outside closes it.
        QTest::mouseClick(form.window.windowHandle(), Qt::LeftButton, {},
                          form.before->mapTo(&form.window, form.before->rect().center()));
        // The click outside lands on before and closes the popup.
        QTRY_VERIFY(!form.date->isCalendarVisible());
        // Only the month and year are checked; this test does not fix the day part.
        QVERIFY(form.date->text().endsWith(QStringLiteral("/07/1999")));
    }

    void readOnlyFieldIsNotCompleted()
    {
        Form form;
        QVERIFY(QTest::qWaitForWindowActive(&form.window));
        form.date->setText(QStringLiteral("01/02/____"));
        // A read-only field neither opens the calendar on C nor completes its text on Tab.
        form.date->setReadOnly(true);
        form.date->setFocus();
        QTest::keyClick(form.date, Qt::Key_C);
        QVERIFY(!form.date->isCalendarVisible());
        QTest::keyClick(form.date, Qt::Key_Tab);
        QCOMPARE(form.date->text(), QStringLiteral("01/02/____"));
    }
};

// QTEST_MAIN creates the application and runs every private slot, feeding each test the rows from
// its matching _data function.
QTEST_MAIN(TestEvDateEdit)
#include "tst_evdateedit.moc"
