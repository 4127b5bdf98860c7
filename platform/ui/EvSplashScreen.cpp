#include "platform/ui/EvSplashScreen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace quorvel::ui {

TEvSplashScreen::TEvSplashScreen(const QPixmap &picture, QWidget *owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_picture(picture)
{
    setObjectName(QStringLiteral("EvSplashScreen1"));
    setAttribute(Qt::WA_DeleteOnClose);
    const int frame = kBevel + kBorder;
    setFixedSize(m_picture.width() / m_picture.devicePixelRatio() + 2 * frame,
                 m_picture.height() / m_picture.devicePixelRatio() + 2 * frame);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

void TEvSplashScreen::showSplash()
{
    if (m_picture.isNull())
        return;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    show();
    repaint();
    m_timer.start(TimeShow * 1000);
}

void TEvSplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.setPen(QColor(40, 40, 40));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // raised 2-pixel bevel inside the single-line border
    for (int i = 0; i < kBevel; ++i) {
        const QRect b = r.adjusted(kBorder + i, kBorder + i, -kBorder - i - 1, -kBorder - i - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
    p.drawPixmap(kBevel + kBorder, kBevel + kBorder, m_picture);
}

void TEvSplashScreen::mousePressEvent(QMouseEvent *)
{
    // Closed by the next tick, not here: the press is still being delivered.
    if (HideOnClick && m_timer.isActive())
        m_timer.start(1);
}

} // namespace quorvel::ui
