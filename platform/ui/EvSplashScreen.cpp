#include "platform/ui/EvSplashScreen.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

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
    m_timer.start(TimeShow * 1000);
    waitUntilOnScreen();
    repaint();
}

// The window system maps a new window through the event queue, and a window
// that is not on the screen yet paints nothing: the splash would show only
// once the message loop runs, after the main window is built. Let the window
// system's events through until it is, typed keys and clicks excepted (they
// stay queued for the windows that follow). A display that never shows it
// costs half a second at most.
void TEvSplashScreen::waitUntilOnScreen()
{
    QWindow *native = windowHandle();
    if (!native || native->isExposed())
        return;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    struct ExposeWatch : QObject
    {
        QEventLoop *loop;
        QWindow *native;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Expose && native->isExposed())
                loop->quit(); // once this exposure has been handled, and so painted
            return false;
        }
    } watch;
    watch.loop = &loop;
    watch.native = native;
    native->installEventFilter(&watch);
    limit.start(kMapWaitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    native->removeEventFilter(&watch);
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
