#include "registration/SearchGrid.h"

#include "app/core/ClassAuxiliar.h"
#include "platform/ui/Fonts.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace quorvel::registration {

namespace {

const QColor kSortedTitle(0xC0, 0xDC, 0xC0);

// Zebra rows: the shared painting rule decides each cell's ground.
class ZebraDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        TAcoes::GridZebrado(index.row() + 1, *option);
    }
};

// Column titles on a grey-to-black shade in white; the title clicked last in pale green.
// The title under the pointer lights up (hot tracking).
class GridHeader : public QHeaderView
{
public:
    explicit GridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }
    int highlighted = -1;
    int hot() const { return m_hot; }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        setHot(logicalIndexAt(event->position().toPoint()));
        QHeaderView::mouseMoveEvent(event);
    }
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Leave)
            setHot(-1);
        return QHeaderView::viewportEvent(event);
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        painter->save();
        const bool hot = logicalIndex == m_hot;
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
        painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          fontMetrics().elidedText(title, Qt::ElideRight, rect.width() - 8));
        painter->restore();
    }

private:
    void setHot(int logicalIndex)
    {
        if (m_hot == logicalIndex)
            return;
        m_hot = logicalIndex;
        viewport()->update();
    }
    int m_hot = -1;
};

} // namespace

SearchGrid::SearchGrid(QWidget *parent) : QTableView(parent)
{
    auto *header = new GridHeader(this);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setFont(ui::fonts::segoeUi(12));
    header->setMinimumSectionSize(40);
    setHorizontalHeader(header);
    setItemDelegate(new ZebraDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(22);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setFrameShape(QFrame::Box);
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void SearchGrid::setHighlightedTitle(int logicalColumn)
{
    auto *header = static_cast<GridHeader *>(horizontalHeader());
    header->highlighted = logicalColumn;
    header->viewport()->update();
}

int SearchGrid::highlightedTitle() const
{
    return static_cast<const GridHeader *>(horizontalHeader())->highlighted;
}

int SearchGrid::hotTitle() const
{
    return static_cast<const GridHeader *>(horizontalHeader())->hot();
}

} // namespace quorvel::registration
