#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace quorvel::registration {

// Zebra rows: the shared painting rule decides each cell's ground.
class ZebraDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// Column titles on a grey-to-black shade in white; the title clicked last in pale green.
// The title under the pointer lights up (hot tracking).
class GridHeader : public QHeaderView
{
public:
    explicit GridHeader(QWidget *parent);
    int highlighted = -1;
    int hot() const { return m_hot; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    void setHot(int logicalIndex);
    int m_hot = -1;
};

} // namespace quorvel::registration
