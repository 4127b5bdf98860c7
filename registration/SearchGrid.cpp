/*
 * Sets up a QTableView as a read-only grid that selects one whole row at a time, with a GridHeader
 * for column titles and a ZebraDelegate for the cells. It also exposes the header's highlighted
 * title and the title under the pointer. The accessors reach the header through static_cast, so
 * they depend on the constructor having installed a GridHeader. Setting a different horizontal
 * header later would make those casts invalid.
 */
#include "registration/SearchGrid.h"

#include "platform/ui/Fonts.h"
#include "registration/ListGrid.h"

namespace quorvel::registration {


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
    // Every row is a fixed 22 px high, since the vertical header that would resize rows is hidden.
    verticalHeader()->setDefaultSectionSize(22);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setFrameShape(QFrame::Box);
    QPalette pal = palette();
    // The inactive selection colours are copied from the active ones, so the selected row keeps
    // its colour after the focus leaves the grid.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void SearchGrid::setHighlightedTitle(int logicalColumn)
{
    // The cast relies on the GridHeader installed in the constructor. The viewport update makes
    // the header repaint so the new highlight shows at once.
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
