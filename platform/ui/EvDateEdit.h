#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace quorvel::ui {

// Date field: day/month/four-digit year with "/", every digit optional, "_"
// where nothing is typed yet. "C" or "c" opens a month calendar, "." enters
// the separator; leaving the field completes a partial date.
//
// The format is dd/MM/yyyy whatever the system's regional settings.
//
// text() and setText() work on the whole text as shown, "_" included
// ("__/__/____" when empty, "01/02/____" while partly typed). Through a
// QLineEdit pointer, Qt's own text() drops the "_" ("01/02/").
class TEvDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEvDateEdit(QWidget *parent = nullptr);
    ~TEvDateEdit() override;

    // The text with nothing typed: "__/__/____" as shown, read back as the
    // empty date by the windows.
    static QString emptyText();

    // The completion rule applied on leaving, as a pure function: a text with
    // no digit 1..9 is returned unchanged; any other becomes a full date.
    //
    // Each group's digits are read in the order they stand, blanks skipped.
    // The year's typed digits are its last digits, the rest come from the
    // current year: "25__" is 2025 and "5___" is 2025 in 2026, "00" is 2000,
    // "198_" is 2198 (the rule, literally). A group left blank, or typed as
    // zeros only (day 00, month 00, year 0000), is taken from today. A month
    // above 12 becomes 12; a day beyond the month's last day becomes that day.
    static QString completeText(const QString &text, const QDate &today);

    // Applies the completion rule now (what leaving the field does).
    void complete();

    // Empties the field (no digits).
    void clearDate();

    // The whole text as shown, "_" where nothing is typed.
    QString text() const;
    // Takes "dd/MM/yyyy", a partly typed text ("_" or blanks where nothing is
    // typed) or an empty string (no date).
    void setText(const QString &text);

    // The date the text stands for, or an invalid date when it is not a full,
    // real date.
    QDate date() const;

    // The month calendar ("C"): opened at the field's date, or today when the
    // field holds none. Picking a day fills the field; Esc or a click outside
    // closes it.
    void showCalendar();
    bool isCalendarVisible() const;
    // The calendar, once it has been opened (for the windows' tests).
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void jumpToNextGroup();
    void pick(const QDate &date);

    QCalendarWidget *m_calendar = nullptr;
    bool m_crossedSeparator = false; // the last digit typed filled a group
};

} // namespace quorvel::ui
