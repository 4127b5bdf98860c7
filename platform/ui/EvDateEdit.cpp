#include "platform/ui/EvDateEdit.h"

namespace quorvel::ui {

// Placeholder until the full behaviour lands: the mask only.
TEvDateEdit::TEvDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("00/00/0000;_"));
}

QString TEvDateEdit::emptyText()
{
    return QStringLiteral("__/__/____");
}

QString TEvDateEdit::completeText(const QString &text, const QDate &)
{
    return text;
}

void TEvDateEdit::complete() {}

void TEvDateEdit::clearDate()
{
    clear();
}

} // namespace quorvel::ui
