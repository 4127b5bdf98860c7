/*
 * Shows one page of a PageSource in a scroll area, zoomed and centred on a dark ground with a drop
 * shadow. TPreviewPageView works out the page's pixel size from its millimetres, the screen's
 * logical DPI and the zoom mode, then resizes the inner PageCanvas to the page plus its border,
 * never smaller than the viewport. The canvas paints through paintCanvas, which draws a cached
 * rendering of the page, the card outlines and the search highlights. Renderings stay in m_cache,
 * keyed by page and size, until pagesChanged clears it. Ctrl+wheel zooms through fixed steps, a
 * plain wheel at a scroll end asks for the next or previous page, and a drag moves a page larger
 * than the view.
 */
#include "platform/report/PreviewPageView.h"

#include "platform/report/PageSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::report {

namespace {

constexpr int kGap = 16;     // grey border round the page
constexpr int kShadow = 4;   // the page's drop shadow
// The zoom percentages zoomIn and zoomOut move between; they must stay sorted for upper_bound and
// lower_bound.
constexpr std::array kSteps{10, 25, 50, 75, 100, 125, 150, 200, 300, 400, 600, 800};

} // namespace

// Returns the first failure the source reports. A one-sided page fills target; otherwise each side
// is scaled into its share of target, laid out as previewSideMm says.
QString paintPreviewPage(const PageSource &pages, int index, QPainter &painter, const QRectF &target)
{
    const int sides = pages.sidesPerCard();
    if (sides <= 1) {
        pages.paintPage(index, painter, target);
        return pages.paintFailure();
    }
    const QSizeF mm = previewSizeMm(pages);
    // A two-sided 85 x 54 mm card lays out 176 x 54 mm; with a target 352 px wide, sx is 2 and the
    // back starts 91 * 2 = 182 px in.
    const double sx = target.width() / mm.width();
    const double sy = target.height() / mm.height();
    QString failure;
    for (int side = 0; side < sides; ++side) {
        const QRectF r = previewSideMm(pages, side);
        const QRectF box(target.left() + r.left() * sx, target.top() + r.top() * sy, r.width() * sx, r.height() * sy);
        // Each side gets its own white card, since rendering leaves the gap between them
        // transparent.
        painter.fillRect(box, Qt::white);
        painter.save();
        pages.paintSide(index, side, painter, box);
        painter.restore();
        // Only the first side's failure is kept; a later side's is dropped when an earlier one
        // already failed.
        if (failure.isEmpty())
            failure = pages.paintFailure();
    }
    return failure;
}

// The page itself, sized to the zoom inside the scroll area.
class PageCanvas : public QWidget
{
public:
    PageCanvas(TPreviewPageView *view) : QWidget(view), m_view(view)
    {
        // paintEvent fills its whole rect, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // A page larger than the view is moved with the mouse.
    void mousePressEvent(QMouseEvent *event) override
    {
        // With nothing to scroll, presses go on to QWidget and no drag starts.
        if (event->button() != Qt::LeftButton || !scrollable())
            return QWidget::mousePressEvent(event);
        // Global positions are used because the canvas itself moves under the mouse as the view
        // scrolls.
        m_dragFrom = event->globalPosition().toPoint();
        m_scrollFrom = QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // A null start point means no drag began on this canvas, for instance after a press that
        // was passed on.
        if (!(event->buttons() & Qt::LeftButton) || m_dragFrom.isNull())
            return QWidget::mouseMoveEvent(event);
        const QPoint d = event->globalPosition().toPoint() - m_dragFrom;
        // The scroll runs against the mouse: moving 10 px right lowers the horizontal value by 10,
        // so the page follows the hand.
        m_view->horizontalScrollBar()->setValue(m_scrollFrom.x() - d.x());
        m_view->verticalScrollBar()->setValue(m_scrollFrom.y() - d.y());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Cleared so a later move without a new press on the canvas does nothing.
        m_dragFrom = QPoint();
        updateCursor();
        QWidget::mouseReleaseEvent(event);
    }
    bool scrollable() const
    {
        return m_view->horizontalScrollBar()->maximum() > 0 || m_view->verticalScrollBar()->maximum() > 0;
    }
    void updateCursor()
    {
        if (scrollable())
            setCursor(Qt::OpenHandCursor);
        else
            unsetCursor();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        // pageRect is worked out again from the canvas size on every paint.
        m_view->paintCanvas(p, m_view->pageRect());
    }

private:
    TPreviewPageView *m_view;
    QPoint m_dragFrom;
    QPoint m_scrollFrom;
};

TPreviewPageView::TPreviewPageView(const PageSource &pages, QWidget *parent)
    : QScrollArea(parent), m_pages(pages), m_canvas(new PageCanvas(this))
{
    setObjectName(QStringLiteral("pnlPagina"));
    // Costs are counted in bytes of image data.
    m_cache.setMaxCost(kCachedBytes);
    setWidget(m_canvas);
    // relayout sizes the canvas itself rather than the scroll area.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    m_canvas->setObjectName(QStringLiteral("pnlPaginaImagem"));
    relayout();
}

void TPreviewPageView::setPage(int index)
{
    const int count = m_pages.pageCount();
    // An empty source clamps to page 0.
    index = std::clamp(index, 0, std::max(0, count - 1));
    if (index == m_page)
        return;
    m_page = index;
    // Highlights belong to one page and are dropped on a change; the caller sets new ones.
    m_highlights.clear();
    m_currentHighlight = -1;
    verticalScrollBar()->setValue(0);
    m_canvas->update();
}

QRect TPreviewPageView::pageRect() const
{
    const QSize page = pagePixels();
    // Centred in the canvas, but never closer than kGap to its top and left edges.
    return QRect(QPoint(std::max(kGap, (m_canvas->width() - page.width()) / 2),
                        std::max(kGap, (m_canvas->height() - page.height()) / 2)),
                 page);
}

QSizeF TPreviewPageView::pagePixelsAt100() const
{
    const QSizeF mm = previewSizeMm(m_pages);
    // 25.4 mm to the inch: 85 mm at 96 dpi is about 321 px at 100 %.
    return QSizeF(mm.width() / 25.4 * logicalDpiX(), mm.height() / 25.4 * logicalDpiY());
}

int TPreviewPageView::zoomPercent() const
{
    const QSizeF base = pagePixelsAt100();
    // A page of no size keeps the stored percent even in a fit mode.
    if (m_mode == ZoomMode::Percent || base.isEmpty())
        return m_percent;
    // Room left in the viewport after the border on both sides and the shadow.
    const QSize avail = viewport()->size() - QSize(2 * kGap + kShadow, 2 * kGap + kShadow);
    double scale = avail.width() / base.width();
    // Modes other than WholePage fit the width only.
    if (m_mode == ZoomMode::WholePage)
        scale = std::min(scale, avail.height() / base.height());
    // Rounded down so the page never spills over: a scale of 1.237 gives 123 %.
    return std::clamp(static_cast<int>(std::floor(scale * 100)), kMinZoom, kMaxZoom);
}

QSize TPreviewPageView::pagePixels() const
{
    const QSizeF base = pagePixelsAt100();
    const double scale = zoomPercent() / 100.0;
    // At least one pixel each way, so a tiny zoom never asks for an empty image.
    return QSize(std::max(1, qRound(base.width() * scale)), std::max(1, qRound(base.height() * scale)));
}

void TPreviewPageView::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    relayout();
}

void TPreviewPageView::setZoomPercent(int percent)
{
    m_mode = ZoomMode::Percent;
    m_percent = std::clamp(percent, kMinZoom, kMaxZoom);
    relayout();
}

void TPreviewPageView::zoomIn()
{
    const int now = zoomPercent();
    // The first step above now: 123 % goes to 125, 125 to 150, and anything from 800 up to
    // kMaxZoom.
    const auto next = std::upper_bound(kSteps.begin(), kSteps.end(), now);
    setZoomPercent(next == kSteps.end() ? kMaxZoom : *next);
}

void TPreviewPageView::zoomOut()
{
    const int now = zoomPercent();
    // lower_bound finds the first step not below now, so the one before it is strictly below: both
    // 123 and 125 go to 100.
    auto below = std::lower_bound(kSteps.begin(), kSteps.end(), now);
    setZoomPercent(below == kSteps.begin() ? kMinZoom : *(below - 1));
}

void TPreviewPageView::setHighlights(const QList<QRectF> &boxesMm, int current)
{
    // Boxes are in preview millimetres, as pageTexts gives them; current is the index of the one
    // drawn stronger, -1 for none.
    m_highlights = boxesMm;
    m_currentHighlight = current;
    m_canvas->update();
}

void TPreviewPageView::relayout()
{
    const QSize page = pagePixels();
    // The canvas is the page plus its borders but at least the viewport, so a smaller page sits
    // centred in the view.
    const QSize canvas = (page + QSize(2 * kGap + kShadow, 2 * kGap + kShadow)).expandedTo(viewport()->size());
    m_canvas->resize(canvas);
    // The cursor follows whether the new size leaves anything to scroll.
    static_cast<PageCanvas *>(m_canvas)->updateCursor();
    m_canvas->update();
    // Emits the percent in effect, fit modes included.
    Q_EMIT zoomChanged(zoomPercent());
}

void TPreviewPageView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // In fit modes the page size depends on the viewport, so every resize lays it out again.
    relayout();
}

void TPreviewPageView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    // Past the page's edge the wheel turns the page, as leafing through cards;
    // one notch of a wheel (or as much from a touchpad) turns one page.
    QScrollBar *bar = verticalScrollBar();
    const int dy = event->angleDelta().y();
    // Down (dy < 0) at the bottom, or up at the top.
    const bool atEdge = (dy < 0 && bar->value() >= bar->maximum()) || (dy > 0 && bar->value() <= bar->minimum());
    // A wheel with any sideways part goes to the scroll area instead.
    if (dy != 0 && event->angleDelta().x() == 0 && atEdge) {
        // Deltas add up while they keep one direction; a reversal starts over. A touchpad's 40,
        // 40, 40 reaches 120 and turns one page.
        m_wheelTurn = (m_wheelTurn > 0) == (dy > 0) ? m_wheelTurn + dy : dy;
        if (std::abs(m_wheelTurn) >= QWheelEvent::DefaultDeltasPerStep) {
            m_wheelTurn = 0;
            Q_EMIT pageStepRequested(dy < 0 ? +1 : -1);
        }
        event->accept();
        return;
    }
    // Any other wheel event drops a partly gathered turn.
    m_wheelTurn = 0;
    QScrollArea::wheelEvent(event);
}

QImage TPreviewPageView::rendering(const QSize &size)
{
    // Keyed by page and logical size: a new zoom paints again, a return to an earlier one finds it
    // cached.
    const QString key = QStringLiteral("%1:%2x%3").arg(m_page).arg(size.width()).arg(size.height());
    if (QImage *cached = m_cache.object(key))
        return *cached;
    const qreal dpr = devicePixelRatioF();
    // Sized in physical pixels by the device pixel ratio so the page stays sharp on high-DPI
    // screens, yet it draws at its logical size.
    auto *image = new QImage((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image->setDevicePixelRatio(dpr);
    // The sides of a card each have their card; between them the ground shows.
    image->fill(m_pages.sidesPerCard() > 1 ? Qt::transparent : Qt::white);
    QString failure;
    // A page past the source's count stays blank.
    if (m_page < m_pages.pageCount()) {
        QPainter p(image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        failure = paintPreviewPage(m_pages, m_page, p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // Copied before the insert: from then on the cache owns the image and may delete it when it
    // evicts.
    const QImage result = *image;
    // Kept as painted even when something was left out: painting it again on
    // every scroll would ask the source again each time.
    const qsizetype bytes = image->sizeInBytes();
    // Raised so an image costlier than kCachedBytes still fits, since QCache drops an object above
    // its maximum cost on insert; it is never lowered again here.
    m_cache.setMaxCost(std::max(kCachedBytes, bytes));
    m_cache.insert(key, image, bytes);
    // Reported only on a fresh render; a cached image does not report again.
    if (!failure.isEmpty())
        Q_EMIT pagePaintFailed(failure);
    return result;
}

void TPreviewPageView::paintCanvas(QPainter &p, const QRect &pageRect)
{
    const QSizeF mm = previewSizeMm(m_pages);
    // A one-sided page is a single card covering the whole page rect.
    QList<QRect> cards{pageRect};
    if (m_pages.sidesPerCard() > 1) {
        cards.clear();
        for (int side = 0; side < m_pages.sidesPerCard(); ++side) {
            const QRectF r = previewSideMm(m_pages, side);
            const double kx = pageRect.width() / mm.width(), ky = pageRect.height() / mm.height();
            // Aligned and clipped to pageRect so rounding never spills past the page.
            cards << QRectF(pageRect.left() + r.left() * kx, pageRect.top() + r.top() * ky, r.width() * kx,
                            r.height() * ky)
                         .toAlignedRect()
                         .intersected(pageRect);
        }
    }
    for (const QRect &card : cards)
        p.fillRect(card.translated(kShadow, kShadow), QColor(0, 0, 0, 70));
    p.drawImage(pageRect.topLeft(), rendering(pageRect.size()));
    p.setPen(QColor(90, 90, 90));
    for (const QRect &card : cards)
        p.drawRect(card.adjusted(0, 0, -1, -1));

    if (m_highlights.isEmpty())
        return;
    const double sx = pageRect.width() / mm.width();
    const double sy = pageRect.height() / mm.height();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_highlights.size(); ++i) {
        const QRectF &b = m_highlights[i];
        // Scaled by the same pixels per millimetre as the sides, across the whole preview width.
        const QRectF r(pageRect.left() + b.left() * sx, pageRect.top() + b.top() * sy, b.width() * sx,
                       b.height() * sy);
        const bool current = i == m_currentHighlight;
        // The current match is orange, the others yellow, both translucent so the text shows
        // through.
        p.fillRect(r, current ? QColor(255, 140, 0, 110) : QColor(255, 230, 0, 90));
        p.setPen(QPen(current ? QColor(220, 90, 0) : QColor(200, 170, 0), current ? 2 : 1));
        p.drawRect(r);
    }
}

void TPreviewPageView::pagesChanged()
{
    // Every cached rendering is stale once the source's pages change.
    m_cache.clear();
    m_canvas->update();
}

} // namespace quorvel::report
