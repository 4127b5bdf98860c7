#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace quorvel::ui {

// Sets one colour of a widget's palette, leaving the others as they are.
inline void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(role, color);
    widget->setPalette(pal);
}

} // namespace quorvel::ui
