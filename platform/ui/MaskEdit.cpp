#include "platform/ui/MaskEdit.h"

#include "platform/ui/SystemIntegration.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace quorvel::ui {

namespace {

struct QtMask
{
    QString mask;     // in Qt's grammar, without the blank field
    QString shape;    // per position: the literal, or QChar() for an input position
};

// The classic grammar turned into Qt's (where 9 and 0 mean the opposite).
QtMask translate(const QString &mask)
{
    static const QString qtSpecial = QStringLiteral("AaNnXx90DdHhBb#<>!{}[]\\");
    QtMask out;
    auto literal = [&out](QChar c) {
        if (qtSpecial.contains(c))
            out.mask += u'\\';
        out.mask += c;
        out.shape += c;
    };
    auto input = [&out](char qtChar) {
        out.mask += QLatin1Char(qtChar);
        out.shape += QChar();
    };
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case '!': break; // only how optional blanks are stored; nothing to do here
        case '>': out.mask += u'>'; break;
        case '<':
            if (i + 1 < mask.size() && mask.at(i + 1) == u'>') {
                out.mask += u'!';
                ++i;
            } else {
                out.mask += u'<';
            }
            break;
        case '\\':
            if (i + 1 < mask.size())
                literal(mask.at(++i));
            break;
        case '0': input('9'); break;
        case '9': input('0'); break;
        case '#': input('#'); break;
        case 'L': input('A'); break;
        case 'l': input('a'); break;
        case 'A': input('N'); break;
        case 'a': input('n'); break;
        case 'C': input('X'); break;
        case 'c': input('x'); break;
        case '_': literal(u' '); break;
        default: literal(c); break;
        }
    }
    return out;
}

} // namespace

TMaskEdit::TMaskEdit(const QString &editMask, QWidget *parent) : QLineEdit(parent)
{
    // "<mask>;<keep literals>;<blank>": the last two fields are optional.
    QStringList fields = editMask.split(u';');
    if (fields.size() >= 3) {
        const QString blank = fields.takeLast();
        m_blank = blank.isEmpty() ? QChar(u' ') : blank.at(0);
    }
    if (fields.size() >= 2)
        m_keepLiterals = fields.takeLast() != u"0";
    const QtMask qt = translate(fields.join(u';'));
    m_template = qt.shape;
    setInputMask(qt.mask + u';' + m_blank);
    m_textAtEntry = editText();
}

TMaskEdit::~TMaskEdit()
{
    if (m_watchingClicks)
        qApp->removeEventFilter(this);
}

QString TMaskEdit::invalidInputMessage()
{
    return QStringLiteral("Invalid input value.  Use escape key to abandon changes");
}

QString TMaskEdit::emptyText() const
{
    QString empty;
    for (QChar c : m_template)
        if (c.isNull())
            empty += u' ';
        else if (m_keepLiterals)
            empty += c;
    return empty;
}

bool TMaskEdit::isComplete() const
{
    return hasAcceptableInput();
}

bool TMaskEdit::isBlank() const
{
    const QString shown = editText();
    for (qsizetype i = 0; i < m_template.size() && i < shown.size(); ++i)
        if (m_template.at(i).isNull() && shown.at(i) != m_blank)
            return false;
    return true;
}

QString TMaskEdit::editText() const
{
    // With a mask, the shown text keeps the blank character in every position.
    return displayText();
}

QString TMaskEdit::text() const
{
    const QString shown = editText();
    QString out;
    for (qsizetype i = 0; i < m_template.size() && i < shown.size(); ++i) {
        if (m_template.at(i).isNull())
            out += shown.at(i) == m_blank ? QChar(u' ') : shown.at(i);
        else if (m_keepLiterals)
            out += shown.at(i);
    }
    return out;
}

void TMaskEdit::setText(const QString &text)
{
    // A text in the classic form has spaces for blanks: put the blank
    // character there so every typed character keeps its position.
    const qsizetype inputs = std::count_if(m_template.begin(), m_template.end(), [](QChar c) { return c.isNull(); });
    QString shown;
    if (m_keepLiterals && text.size() == m_template.size()) {
        for (qsizetype i = 0; i < text.size(); ++i)
            shown += m_template.at(i).isNull() && text.at(i) == u' ' ? m_blank : text.at(i);
    } else if (!m_keepLiterals && text.size() == inputs) {
        qsizetype next = 0;
        for (QChar c : m_template) {
            if (!c.isNull()) {
                shown += c;
                continue;
            }
            const QChar typed = text.at(next++);
            shown += typed == u' ' ? m_blank : typed;
        }
    } else {
        shown = text;
    }
    QLineEdit::setText(shown);
}

bool TMaskEdit::mustStay() const
{
    return isModified() && !isReadOnly() && !isComplete() && !isBlank();
}

void TMaskEdit::refuse()
{
    system::playSound(system::Sound::Default);
    if (m_messagePending)
        return;
    // The message goes out once the event that tried to leave is over: a
    // modal box opened in the middle of a focus change would take the focus
    // in the middle of it.
    m_messagePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_messagePending = false;
            if (isVisible())
                Q_EMIT invalidInput(invalidInputMessage());
        },
        Qt::QueuedConnection);
}

void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc abandons the changes made since the field was entered.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isModified() && !isReadOnly()) {
        QLineEdit::setText(m_textAtEntry);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TMaskEdit::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_textAtEntry = editText();
    if (!m_watchingClicks) {
        qApp->installEventFilter(this);
        m_watchingClicks = true;
    }
    QLineEdit::focusInEvent(event);
}

void TMaskEdit::focusOutEvent(QFocusEvent *event)
{
    // Another window (the error box among them) or a popup taking the focus
    // is not leaving the field.
    const Qt::FocusReason reason = event->reason();
    const bool leaving = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    if (leaving && isVisible() && isEnabled() && mustStay()) {
        // Taken back without a reason, Qt sends no focus event at all: the
        // control the focus was going to is told neither of its arrival nor
        // of its departure (its exit handler does not run), and the field
        // keeps its cursor and selection as they were.
        setFocus(Qt::NoFocusReason);
        refuse();
        return;
    }
    if (leaving && m_watchingClicks) {
        qApp->removeEventFilter(this);
        m_watchingClicks = false;
    }
    QLineEdit::focusOutEvent(event);
}

// A click on another control of the window gives it the focus before the
// control sees the press; focusOutEvent has taken the focus back by then.
// The press itself is dropped here, so the refused click does not go on to
// press a button or tick a box.
bool TMaskEdit::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    if (!target || target == this || !hasFocus() || target->window() != window() || !mustStay())
        return false;
    const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    for (QWidget *w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QWidget *focusTaker = w;
        while (focusTaker->focusProxy())
            focusTaker = focusTaker->focusProxy();
        const bool takesClickFocus = (w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus
                                     && (focusTaker->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus;
        if (w->isEnabled() && w->rect().contains(w->mapFromGlobal(global)) && takesClickFocus)
            return focusTaker != this;
    }
    return false;
}

} // namespace quorvel::ui
