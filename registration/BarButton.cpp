/*
 * Creates a tool button for a coloured bottom bar: white captions, a fixed dimmer colour while
 * disabled, flat until hovered, and a hover fill 25 percent lighter than the bar.
 */
#include "registration/BarButton.h"

#include "platform/ui/Fonts.h"

#include <QToolButton>

namespace quorvel::registration {

QToolButton *barButton(QWidget *bar, const char *name, const QColor &barColor)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(32, 32));
    b->setFont(ui::fonts::segoeUi(12, true));
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8C, 0xB8, 0xCE));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8C, 0xB8, 0xCE));
    pal.setColor(QPalette::Button, barColor.lighter(125));
    b->setPalette(pal);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace quorvel::registration
