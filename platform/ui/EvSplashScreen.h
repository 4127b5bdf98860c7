#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace quorvel::ui {

// A framed picture in a window of its own, centred and on top, that closes
// itself after TimeShow seconds or at the next tick after a mouse press.
class TEvSplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBevel = 2;
    static constexpr int kBorder = 1;

    explicit TEvSplashScreen(const QPixmap &picture, QWidget *owner = nullptr);

    int TimeShow = 3; // seconds
    bool HideOnClick = true;

    // Shows the splash unless its picture is empty, and returns once it is
    // on the screen and painted.
    void showSplash();
    int timerInterval() const { return m_timer.interval(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    static constexpr int kMapWaitMs = 500;

    void waitUntilOnScreen();

    QPixmap m_picture;
    QTimer m_timer;
};

} // namespace quorvel::ui
