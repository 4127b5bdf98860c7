/*
 * Emits clicked() only on a left-button release inside the label, so a press dragged off before
 * release does not count.
 */
#include "platform/ui/ClickableImage.h"

#include <QMouseEvent>

namespace quorvel::ui {

ClickableImage::ClickableImage(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickableImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

} // namespace quorvel::ui
