#pragma once

#include <QLineEdit>

namespace quorvel::ui {

// Masked edit with the classic edit-mask grammar "<mask>;<keep literals>;<blank>",
// e.g. "!99/99/0000;1;_" (9 optional digit, 0 required digit). Once the operator
// has changed the text, the focus cannot leave while a required position is
// empty: the standard error box says so and the focus stays. A field emptied
// completely may be left.
class TMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(const QString &editMask, QWidget *parent = nullptr);

    // The text with nothing typed, e.g. "  /  /    ".
    QString emptyText() const;
    // True when every required position holds a character.
    bool isComplete() const;
};

} // namespace quorvel::ui
