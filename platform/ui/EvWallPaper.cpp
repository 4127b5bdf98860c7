#include "platform/ui/EvWallPaper.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>

namespace quorvel::ui {

TEvWallPaper::TEvWallPaper(const QString &pictureFile, QWidget *parent) : QWidget(parent), m_file(pictureFile)
{
    setObjectName(QStringLiteral("EvWallPaper1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    lower();
}

bool TEvWallPaper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        lower();
    }
    return QWidget::eventFilter(watched, event);
}

void TEvWallPaper::paintEvent(QPaintEvent *)
{
    const QSize target = size() * devicePixelRatioF();
    if (m_scaled.size() != target && !target.isEmpty()) {
        QImageReader reader(m_file);
        reader.setScaledSize(target);
        m_scaled = reader.read();
    }
    QPainter p(this);
    if (m_scaled.isNull())
        p.fillRect(rect(), palette().color(QPalette::Button));
    else
        p.drawImage(rect(), m_scaled);
}

} // namespace quorvel::ui
