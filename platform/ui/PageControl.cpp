#include "platform/ui/PageControl.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace quorvel::ui {

namespace {

// Qt's tab bar draws the current tab on top even when it is hidden, which
// leaves a sliver of its caption in the corner. With the current tab out of
// the row, the visible tabs are drawn as not selected.
class TabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const int current = currentIndex();
        if (current < 0 || isTabVisible(current)) {
            QTabBar::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i))
                continue;
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            tab.state &= ~QStyle::State_Selected;
            painter.drawControl(QStyle::CE_TabBarTab, tab);
        }
    }
};

} // namespace

TPageControl::TPageControl(QWidget *parent) : QTabWidget(parent)
{
    setTabBar(new TabBar(this));
}

} // namespace quorvel::ui
