#pragma once

#include <QTableView>

namespace quorvel::registration {

// The search list's grid: zebra rows, column titles on a grey-to-black shade
// that light up under the pointer, the title clicked last in pale green,
// whole-row selection that keeps its colour when the grid loses the focus.
class SearchGrid : public QTableView
{
    Q_OBJECT
public:
    explicit SearchGrid(QWidget *parent = nullptr);

    // The title of the column the list is sorted by.
    void setHighlightedTitle(int logicalColumn);
    int highlightedTitle() const;
    // The title under the pointer, -1 when none.
    int hotTitle() const;
};

} // namespace quorvel::registration
