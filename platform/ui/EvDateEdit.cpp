/*
 * Provides a masked dd/MM/yyyy date field that fills in what the operator left out. On leaving for
 * another widget, completeText() turns a partial entry into a whole date based on today; 'c' opens
 * a popup calendar whose pick writes a full date. '.', '/' or the keypad ',' move to the next
 * group, padding a lone digit with a zero. m_crossedSeparator records that the mask has just
 * skipped a separator, so the next separator key is swallowed instead of jumping a second group.
 */
#include "platform/ui/EvDateEdit.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>

#include <algorithm>

namespace quorvel::ui {

namespace {

const QString kFormat = QStringLiteral("dd/MM/yyyy");
// Text positions: day 0–1, month 3–4, year 6–9, with separators at 2 and 5.
constexpr int kMonthStart = 3;
constexpr int kYearStart = 6;

QString digitsOf(const QStringList &groups, int index, int width)
{
    // Keeps only the digits of group `index`, dropping mask blanks, cut to `width`; a missing
    // group gives an empty string.
    QString digits;
    if (index < groups.size())
        for (QChar c : groups.at(index))
            if (c >= u'0' && c <= u'9')
                digits += c;
    return digits.left(width);
}

} // namespace

TEvDateEdit::TEvDateEdit(QWidget *parent) : QLineEdit(parent)
{
    // Qt's '0' is an optional digit: every position may stay blank.
    setInputMask(QStringLiteral("00/00/0000;_"));
}

TEvDateEdit::~TEvDateEdit() = default;

QString TEvDateEdit::emptyText()
{
    return QStringLiteral("__/__/____");
}

QString TEvDateEdit::completeText(const QString &text, const QDate &today)
{
    const bool anyDate = std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    // Only digits 1 to 9 count, so the empty mask and an all-zero entry come back unchanged.
    if (!anyDate)
        return text;

    const QStringList groups = text.split(u'/');
    const QString dayDigits = digitsOf(groups, 0, 2);
    const QString monthDigits = digitsOf(groups, 1, 2);
    const QString yearDigits = digitsOf(groups, 2, 4);

    int year = today.year();
    if (!yearDigits.isEmpty()) {
        const QString current = QString::number(today.year()).rightJustified(4, u'0');
        // Typed year digits replace the current year's last ones: one typed digit changes only the
        // last, two the last two, four the whole year.
        const int typed = (current.left(4 - yearDigits.size()) + yearDigits).toInt();
        if (typed > 0)
            year = typed;
    }
    int month = monthDigits.toInt();
    if (month == 0)
        month = today.month();
    // A missing month takes today's; 13 to 99 become 12.
    month = std::min(month, 12);
    int day = dayDigits.toInt();
    if (day == 0)
        day = today.day();
    // Capped to the month's length: day 31 in a 30-day month gives 30.
    day = std::min(day, QDate(year, month, 1).daysInMonth());

    return QDate(year, month, day).toString(kFormat);
}

void TEvDateEdit::complete()
{
    const QString current = text();
    const QString completed = completeText(current, QDate::currentDate());
    if (completed != current) {
        QLineEdit::setText(completed);
        setModified(true);
    }
}

void TEvDateEdit::clearDate()
{
    // Like a text set by the window: not an edit of the operator's.
    QLineEdit::setText(QString());
}

QString TEvDateEdit::text() const
{
    // With a mask, the shown text keeps the blank character in every position.
    return displayText();
}

void TEvDateEdit::setText(const QString &text)
{
    QString masked = text;
    // Blanks given as spaces in a text of the mask's length become the mask's blank character.
    if (masked.size() == emptyText().size())
        masked.replace(u' ', u'_');
    QLineEdit::setText(masked);
}

QDate TEvDateEdit::date() const
{
    return QDate::fromString(text(), kFormat);
}

void TEvDateEdit::showCalendar()
{
    // Created once and reused; as a Qt::Popup it closes itself on a click outside it.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        m_calendar->setFirstDayOfWeek(Qt::Sunday);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, &TEvDateEdit::pick);
        connect(m_calendar, &QCalendarWidget::activated, this, &TEvDateEdit::pick);
    }

    const QDate today = QDate::currentDate();
    QDate shown = date();
    // Shows the typed date, else its completion, else today.
    if (!shown.isValid())
        shown = QDate::fromString(completeText(text(), today), kFormat);
    if (!shown.isValid())
        shown = today;
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());

    // Under the field; above it where the screen ends first.
    const QSize size = m_calendar->sizeHint();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect room = s->availableGeometry();
        if (at.y() + size.height() > room.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The std::max keeps clamp's upper bound from falling below its lower one when the screen
        // is narrower than the calendar.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(std::max(at.y(), room.top()));
    }
    m_calendar->resize(size);
    m_calendar->move(at);
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

bool TEvDateEdit::isCalendarVisible() const
{
    return m_calendar && m_calendar->isVisible();
}

// Reached by a single click or by Enter or a double click; the operator chose the date, so the
// field counts as modified.
void TEvDateEdit::pick(const QDate &date)
{
    QLineEdit::setText(date.toString(kFormat));
    setModified(true);
    m_calendar->close();
}

void TEvDateEdit::jumpToNextGroup()
{
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    // In the year group there is no next group to move to.
    if (at >= kYearStart)
        return;
    const int start = at < kMonthStart ? 0 : kMonthStart;

    // A lone digit is the group's value: "1_" and "_1" become "01".
    QString shown = text();
    const QString digits = digitsOf({shown.mid(start, 2)}, 0, 2);
    if (digits.size() == 1) {
        shown.replace(start, 2, u'0' + digits);
        QLineEdit::setText(shown);
        setModified(true);
    }
    // start + 3 is the first position of the next group: the day's 0 goes to 3, the month's 3 to
    // 6.
    setCursorPosition(start + 3);
}

void TEvDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Shift is left out so 'C' still opens the calendar; with Ctrl, Alt or Meta the key goes to
    // QLineEdit, so Ctrl+C still copies.
    const Qt::KeyboardModifiers commands = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (commands == Qt::NoModifier && !isReadOnly()) {
        const QString typed = event->text();
        if (typed == u"c" || typed == u"C") {
            showCalendar();
            event->accept();
            return;
        }
        const bool keypadSeparator = (event->modifiers() & Qt::KeypadModifier) && typed == u",";
        if (typed == u"." || typed == u"/" || keypadSeparator) {
            // After the group's last digit the cursor has already passed the
            // separator: this one only confirms it.
            if (!m_crossedSeparator)
                jumpToNextGroup();
            m_crossedSeparator = false;
            event->accept();
            return;
        }
    }
    const int before = cursorPosition();
    QLineEdit::keyPressEvent(event);
    const int after = cursorPosition();
    // True only when a digit moved the cursor two places to 3 or 6, filling a group's second digit
    // while the mask skipped the separator; each key passed on to QLineEdit recomputes it.
    m_crossedSeparator = event->text().size() == 1 && event->text().at(0).isDigit() && after == before + 2
                         && (after == kMonthStart || after == kYearStart);
}

void TEvDateEdit::focusOutEvent(QFocusEvent *event)
{
    // Another window or our own calendar taking the focus is not leaving the field.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !isReadOnly())
        complete();
    // A separator typed after coming back to the field must not be taken as confirming a skip from
    // before.
    m_crossedSeparator = false;
    QLineEdit::focusOutEvent(event);
}

} // namespace quorvel::ui
