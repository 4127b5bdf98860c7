/*
 * Drives the panel's width through its panelWidth property. open() and close() act only on a real
 * change of state: they set m_opened, send opening or closing, then animate from the current width
 * to the target.
 */
#include "platform/ui/SplitView.h"

#include "platform/ui/Colors.h"

namespace quorvel::ui {

SplitView::SplitView(QWidget *parent) : QWidget(parent), m_animation(this, "panelWidth")
{
    setAutoFillBackground(true);
    setPanelWidth(OpenedPaneWidth);
    // Reads m_opened when the animation ends, so after a reversal only the latest direction's
    // signal is sent; stop() does not send finished.
    connect(&m_animation, &QPropertyAnimation::finished, this, [this] {
        if (m_opened)
            Q_EMIT opened();
        else
            Q_EMIT closed();
    });
}

void SplitView::setPanelWidth(int w)
{
    setFixedWidth(w);
}

void SplitView::setColor(const QColor &color)
{
    ui::setColor(this, QPalette::Window, color);
}

QColor SplitView::color() const
{
    return palette().color(QPalette::Window);
}

void SplitView::open()
{
    if (m_opened)
        return;
    m_opened = true;
    Q_EMIT opening();
    animateTo(OpenedPaneWidth);
}

void SplitView::close()
{
    if (!m_opened)
        return;
    m_opened = false;
    Q_EMIT closing();
    animateTo(CompactWidth);
}

void SplitView::animateTo(int target)
{
    m_animation.stop();
    m_animation.setDuration(AnimationMs);
    // Starting from the current width lets a reversal go on smoothly from mid-way.
    m_animation.setStartValue(width());
    m_animation.setEndValue(target);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    m_animation.start();
}

} // namespace quorvel::ui
