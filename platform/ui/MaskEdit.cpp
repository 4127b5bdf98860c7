#include "platform/ui/MaskEdit.h"

namespace quorvel::ui {

// Placeholder until the full behaviour lands.
TMaskEdit::TMaskEdit(const QString &editMask, QWidget *parent) : QLineEdit(parent)
{
    Q_UNUSED(editMask);
    setInputMask(QStringLiteral("00/00/9999; "));
}

QString TMaskEdit::emptyText() const
{
    return QStringLiteral("  /  /    ");
}

bool TMaskEdit::isComplete() const
{
    return hasAcceptableInput();
}

} // namespace quorvel::ui
