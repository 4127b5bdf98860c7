/*
 * Paints list grids: ZebraDelegate leaves each row's look to the shared TAcoes::GridZebrado rule,
 * and GridHeader draws its own titles. Mouse moves and the viewport's Leave event set the title
 * under the pointer through setHot, which repaints only on a change. paintSection then reads that
 * hot index and the public highlighted index.
 */
#include "registration/ListGrid.h"

#include "app/core/ClassAuxiliar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace quorvel::registration {

namespace {
const QColor kSortedTitle(0xC0, 0xDC, 0xC0);
}

void ZebraDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The rule receives the row counted from one.
    TAcoes::GridZebrado(index.row() + 1, *option);
}

GridHeader::GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Tracking on both the header and its viewport so moves arrive without a button held.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

void GridHeader::mouseMoveEvent(QMouseEvent *event)
{
    setHot(logicalIndexAt(event->position().toPoint()));
    QHeaderView::mouseMoveEvent(event);
}

bool GridHeader::viewportEvent(QEvent *event)
{
    // Leaving clears the hot title; otherwise the last one would stay lit.
    if (event->type() == QEvent::Leave)
        setHot(-1);
    return QHeaderView::viewportEvent(event);
}

void GridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter->save();
    const bool hot = logicalIndex == m_hot;
    // The highlighted title gets a flat fill, a little lighter when hot; the others get the
    // vertical shade, lighter when hot.
    if (logicalIndex == highlighted) {
        painter->fillRect(rect, hot ? kSortedTitle.lighter(112) : kSortedTitle);
        painter->setPen(Qt::black);
    } else {
        QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
        shade.setColorAt(0, hot ? QColor(0xB4, 0xB4, 0xB4) : QColor(0x80, 0x80, 0x80));
        shade.setColorAt(1, hot ? QColor(0x3C, 0x3C, 0x3C) : QColor(Qt::black));
        painter->fillRect(rect, shade);
        painter->setPen(Qt::white);
    }
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->setFont(font());
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    // Elided to the width left after the 4-pixel margin on each side.
    painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      fontMetrics().elidedText(title, Qt::ElideRight, rect.width() - 8));
    painter->restore();
}

void GridHeader::setHot(int logicalIndex)
{
    if (m_hot == logicalIndex)
        return;
    m_hot = logicalIndex;
    viewport()->update();
}

} // namespace quorvel::registration
