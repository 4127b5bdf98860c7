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
    // A picture that cannot be read is not tried again at every paint.
    const QSize target = size() * devicePixelRatioF();
    if (!m_unreadable && !target.isEmpty()
        && (m_scaled.isNull() || target.width() > m_scaled.width() || target.height() > m_scaled.height())) {
        QImageReader reader(m_file);
        reader.setScaledSize(target);
        QImage decoded = reader.read();
        if (decoded.isNull())
            m_unreadable = true; // what was decoded before, if anything, is drawn stretched
        else
            m_scaled = std::move(decoded);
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
