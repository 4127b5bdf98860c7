#include "platform/ui/SystemIntegration.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvel::ui::system {

namespace {

#ifdef Q_OS_WIN
// A window's id is an HWND only on Qt's own Windows platform; offscreen and
// minimal hand out ids of their own, which the system must never be given.
bool nativeWindows()
{
    return QGuiApplication::platformName() == QLatin1String("windows");
}

void applyWindowsRegion(QWidget *window, int cornerEllipse)
{
    // The region is in the window's own physical pixels, from its outer
    // top-left corner; the corners grow with the display's scaling as the
    // rest of the window does.
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    RECT outer;
    if (!GetWindowRect(hwnd, &outer))
        return;
    const int ellipse = qRound(cornerEllipse * window->devicePixelRatioF());
    // The region's right and bottom edges are exclusive, hence the + 1.
    HRGN region = CreateRoundRectRgn(0, 0, outer.right - outer.left + 1, outer.bottom - outer.top + 1, ellipse,
                                     ellipse);
    if (region && !SetWindowRgn(hwnd, region, TRUE)) // on success the system owns the region
        DeleteObject(region);
}
#endif

} // namespace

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
#ifdef Q_OS_WIN
    if (nativeWindows()) {
        applyWindowsRegion(window, cornerEllipse);
        return;
    }
#endif
    const QRect outer = window->frameGeometry();
    const QPoint clientOrigin = window->geometry().topLeft() - outer.topLeft();
    QPainterPath path;
    const qreal radius = cornerEllipse / 2.0;
    path.addRoundedRect(QRectF(-clientOrigin.x(), -clientOrigin.y(), outer.width(), outer.height()), radius, radius);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void showEmptyCaption(QWidget *window)
{
    window->winId(); // the native window, whose title is set below
#ifdef Q_OS_WIN
    if (!nativeWindows()) {
        if (QWindow *native = window->windowHandle())
            native->setTitle(QStringLiteral(" "));
        return;
    }
    // Qt gives the native window the program's name when the title is
    // empty; the system itself shows an empty caption as nothing.
    SetWindowTextW(reinterpret_cast<HWND>(window->winId()), L"");
#else
    // An empty title becomes the program's name in Qt, and some window
    // managers show an empty one as "Unnamed Window": one blank reads as no
    // caption everywhere, and no font draws it as a box. The widget's own
    // title stays empty.
    if (QWindow *native = window->windowHandle())
        native->setTitle(QStringLiteral(" "));
#endif
}

} // namespace quorvel::ui::system
