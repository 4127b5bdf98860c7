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
    // Decoded again only when the window has grown past the decoded size, so
    // resizing by hand stays smooth; a smaller window draws it scaled down.
    const QSize target = size() * devicePixelRatioF();
    if (!target.isEmpty() && (m_scaled.isNull() || target.width() > m_scaled.width()
                              || target.height() > m_scaled.height())) {
        QImageReader reader(m_file);
        reader.setScaledSize(target);
        m_scaled = reader.read();
    }
    QPainter p(this);
    if (m_scaled.isNull()) {
        p.fillRect(rect(), palette().color(QPalette::Button));
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_scaled);
    }
}

} // namespace quorvel::ui
