#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quorvel::report {

// One piece of text drawn on a page, where it lies (millimetres from the
// page's top-left corner). The preview searches and highlights these.
struct PageText
{
    QString text;
    QRectF boxMm;
};

// What a preview shows and prints: a run of pages of one size, each painted
// only when asked for, so a long run costs only the pages looked at.
class PageSource
{
public:
    virtual ~PageSource() = default;

    virtual int pageCount() const = 0;
    // Page size in millimetres, as it lies on the page (85 x 54 for a card).
    virtual QSizeF pageSizeMm() const = 0;
    // Paints page `index` (0-based) scaled into `target`, in the painter's
    // coordinates; nothing is drawn outside `target`.
    virtual void paintPage(int index, QPainter &painter, const QRectF &target) const = 0;
    // Why the last paintPage() left out something it could not read; empty
    // when that page was painted whole.
    virtual QString paintFailure() const { return {}; }
    // Reads what page `index` needs from its source before it is painted, so
    // a print job can stop before a page it cannot print whole; returns why
    // not, or an empty string. What was read is kept for the paint.
    virtual QString preparePage(int) const { return {}; }
    // The texts drawn on page `index`, for search and highlighting; a card
    // with a back gives its back's too, where previewSideMm() lays that side.
    virtual QList<PageText> pageTexts(int index) const = 0;
    // Caption of the page's node in the outline.
    virtual QString pageCaption(int index) const = 0;
    // The print job's name.
    virtual QString documentName() const = 0;
    // The printer the run asks for; empty for the system's default.
    virtual QString printerName() const = 0;
    // The printer driver's settings block a job starts from; empty for none.
    virtual QByteArray deviceSettings() const { return {}; }

    // A card with a back is two printed pages, front then back, in one job;
    // the preview counts it as one page and shows its sides side by side.
    virtual int sidesPerCard() const { return 1; }
    // A two-sided card turns over its short edge rather than its long one.
    virtual bool turnsOnShortEdge() const { return false; }
    // Paints one side of page `index` (0 the front) as paintPage paints it;
    // paintFailure() then tells that side's.
    virtual void paintSide(int index, int side, QPainter &painter, const QRectF &target) const
    {
        if (side == 0)
            paintPage(index, painter, target);
    }
};

// Where the preview lays a card's sides: side by side, this far apart, in
// the millimetres pageTexts() gives their boxes in.
inline constexpr double kSideGapMm = 6;
inline QSizeF previewSizeMm(const PageSource &pages)
{
    const QSizeF side = pages.pageSizeMm();
    const int sides = pages.sidesPerCard();
    return QSizeF(sides * side.width() + (sides - 1) * kSideGapMm, side.height());
}
inline QRectF previewSideMm(const PageSource &pages, int side)
{
    const QSizeF size = pages.pageSizeMm();
    return QRectF(QPointF(side * (size.width() + kSideGapMm), 0), size);
}

} // namespace quorvel::report
