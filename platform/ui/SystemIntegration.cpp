#include "platform/ui/SystemIntegration.h"

#include <QApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvel::ui::system {

void playSound(Sound sound)
{
#ifdef Q_OS_WIN
    MessageBeep(sound == Sound::Question ? MB_ICONQUESTION : MB_OK);
#else
    Q_UNUSED(sound);
    QApplication::beep();
#endif
}

void applyRoundedOutline(QWidget *window, int cornerEllipse)
{
    window->winId(); // the frame is known once the native window exists
    const QRect outer = window->frameGeometry();
#ifdef Q_OS_WIN
    HRGN region = CreateRoundRectRgn(0, 0, outer.width() + 1, outer.height() + 1, cornerEllipse, cornerEllipse);
    SetWindowRgn(reinterpret_cast<HWND>(window->winId()), region, TRUE); // the system owns the region now
#else
    // Elsewhere the window manager draws the frame: shape what we own, the
    // client area, along the same outline.
    const QPoint clientOrigin = window->geometry().topLeft() - outer.topLeft();
    QPainterPath path;
    const qreal radius = cornerEllipse / 2.0;
    path.addRoundedRect(QRectF(-clientOrigin.x(), -clientOrigin.y(), outer.width(), outer.height()), radius, radius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
#endif
}

} // namespace quorvel::ui::system
