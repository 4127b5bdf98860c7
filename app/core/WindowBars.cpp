/*
 * Factories for the shared window chrome. Each one creates widgets as children of the given window
 * or bar, gives them fixed object names and heights, and colours them with kBarColor and white.
 * Placement is left to the caller's layout. barCommand starts from barButton and adds its caption,
 * icon, shortcut and tip.
 */
#include "app/core/WindowBars.h"

#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"

#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QToolButton>

namespace quorvel::ui {

HeaderBand headerBand(QWidget *window, const QString &title, int titleWidth)
{
    // The band and the yellow line are placed by the caller. Only the title is positioned here:
    // inside the band at x 22, as wide as titleWidth and as tall as the band.
    HeaderBand h{};
    h.band = new QWidget(window);
    h.band->setObjectName(QStringLiteral("PnlTop"));
    h.band->setAutoFillBackground(true);
    h.band->setFixedHeight(43);
    ui::setColor(h.band, QPalette::Window, kBarColor);
    h.title = new QLabel(title, h.band);
    h.title->setObjectName(QStringLiteral("lblTitle"));
    h.title->setFont(ui::fonts::segoeUi(19, true));
    ui::setColor(h.title, QPalette::WindowText, Qt::white);
    h.title->setGeometry(22, 0, titleWidth, 43);
    h.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h.line = new QWidget(window);
    h.line->setObjectName(QStringLiteral("pnlLinhaAmarela"));
    h.line->setAutoFillBackground(true);
    h.line->setFixedHeight(3);
    ui::setColor(h.line, QPalette::Window, Qt::yellow);
    return h;
}

QWidget *bottomBar(QWidget *window)
{
    auto *bar = new QWidget(window);
    bar->setObjectName(QStringLiteral("pnlBottom"));
    bar->setAutoFillBackground(true);
    bar->setFixedHeight(49);
    ui::setColor(bar, QPalette::Window, kBarColor);
    return bar;
}

QLabel *barCount(QWidget *bar)
{
    auto *count = new QLabel(bar);
    count->setObjectName(QStringLiteral("lblContagem"));
    count->setFont(ui::fonts::segoeUi(12, true));
    ui::setColor(count, QPalette::WindowText, Qt::white);
    return count;
}

QToolButton *barButton(QWidget *bar, const char *name)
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
    // Disabled buttons show a pale blue caption instead of white, which is how a command that is
    // off looks dimmed.
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8C, 0xB8, 0xCE));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8C, 0xB8, 0xCE));
    // The Button role is the bar colour made 25 percent brighter.
    pal.setColor(QPalette::Button, kBarColor.lighter(125));
    b->setPalette(pal);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton *barCommand(QWidget *bar, const char *name, const QString &caption, const QIcon &icon,
                        const QKeySequence &key, const QString &tip)
{
    QToolButton *b = barButton(bar, name);
    b->setText(caption);
    b->setIcon(icon);
    b->setFixedHeight(43);
    b->setShortcut(key);
    // The tip names the key in the platform's own notation, for example "Novo (Ctrl+N)".
    b->setToolTip(QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText)));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace quorvel::ui
