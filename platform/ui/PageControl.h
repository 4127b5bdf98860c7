#pragma once

#include <QTabWidget>

namespace quorvel::ui {

// A page control whose page may stay shown while its tab is out of the tab
// row: the row then shows its other tabs, none of them selected.
class TPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit TPageControl(QWidget *parent = nullptr);
};

} // namespace quorvel::ui
