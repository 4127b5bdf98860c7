#pragma once

#include <QColor>
#include <QString>

class QIcon;
class QKeySequence;
class QLabel;
class QToolButton;
class QWidget;

// The bars the register's windows share: the header band with the window's
// title over a thin yellow line, and the bottom bar's command buttons.
namespace quorvel::ui {

inline const QColor kBarColor(0x00, 0x69, 0x9B);

struct HeaderBand
{
    QWidget *band;  // "PnlTop"
    QLabel *title;  // "lblTitle"
    QWidget *line;  // "pnlLinhaAmarela"
};

// The band and its line, children of `window`, for its layout to place.
HeaderBand headerBand(QWidget *window, const QString &title, int titleWidth);

// The bottom bar ("pnlBottom", 49 pixels high in the bar colour), child of
// `window`, for its layout to place.
QWidget *bottomBar(QWidget *window);

// The bar's count line ("lblContagem"): white bold text on the bar.
QLabel *barCount(QWidget *bar);

// A command button of a window's bottom bar: a 32-pixel icon with its white
// caption beside it, flat until the pointer is over it, the caption dimmed
// while the command is off.
QToolButton *barButton(QWidget *bar, const char *name);

// The same with its caption, icon and shortcut, the shortcut named in its
// tip, 43 pixels high and reached with Tab.
QToolButton *barCommand(QWidget *bar, const char *name, const QString &caption, const QIcon &icon,
                        const QKeySequence &key, const QString &tip);

} // namespace quorvel::ui
