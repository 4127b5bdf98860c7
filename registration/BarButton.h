#pragma once

#include <QColor>

class QToolButton;
class QWidget;

namespace quorvel::registration {

// A command button of a window's coloured bottom bar: a 32-pixel icon with
// its white caption beside it, flat until the pointer is over it, the
// caption dimmed while the command is off.
QToolButton *barButton(QWidget *bar, const char *name, const QColor &barColor);

} // namespace quorvel::registration
