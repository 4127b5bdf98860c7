#pragma once

#include <QLineEdit>

namespace quorvel::ui {

// Masked edit with the classic edit-mask grammar "<mask>;<keep literals>;<blank>",
// e.g. "!99/99/0000;1;_" (9 optional digit, 0 required digit). Once the operator
// has changed the text, the focus cannot leave while a required position is
// empty: the standard error box says so and the focus stays. A field emptied
// completely may be left.
//
// Mask characters: 0 digit, 9 digit or blank, # digit, sign or blank, L letter,
// l letter or blank, A letter or digit, a letter, digit or blank, C any
// character, c any or blank, > upper case from here, < lower case, <> no case
// change, \ the next character as it stands, _ a space; "!" is accepted and
// changes nothing. Every other character is a literal ("/" stays "/" whatever
// the regional settings).
//
// text() and setText() work with the text in its classic form: blanks as
// spaces, literals kept when the mask says so ("  /  /    " when empty,
// "12/05/19  " while partly typed). What the operator sees has "_" where
// nothing is typed: editText(). Through a QLineEdit pointer, Qt's own text()
// drops the blanks ("12/05/19").
class TMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(const QString &editMask, QWidget *parent = nullptr);
    ~TMaskEdit() override;

    // The text with nothing typed, e.g. "  /  /    ".
    QString emptyText() const;
    // True when every required position holds a character.
    bool isComplete() const;

    // True when no position holds a typed character.
    bool isBlank() const;
    // The text in its classic form (see above).
    QString text() const;
    void setText(const QString &text);
    // The text as shown, blank character included, e.g. "12/05/19__".
    QString editText() const;

    // The message of a refused exit.
    static QString invalidInputMessage();

Q_SIGNALS:
    // A refused attempt to leave the field; sent once the focus is back, after
    // the event that tried to move it, so a modal box can show it.
    void invalidInput(const QString &message);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mustStay() const;
    void refuse();

    QString m_template; // per position of the shown text: the literal, or QChar() for an input position
    bool m_keepLiterals = true;
    QChar m_blank = u'_';
    QString m_textAtEntry;
    bool m_messagePending = false;
    bool m_watchingClicks = false;
};

} // namespace quorvel::ui
