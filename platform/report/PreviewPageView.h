#pragma once

#include <QCache>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QScrollArea>

namespace quorvel::report {

class PageSource;

// Paints what the preview shows of page `index` into `target`: the page, or a
// card's sides side by side (previewSideMm), each on its white card, the gap
// between them left untouched. Returns why something was left out, or an
// empty string.
QString paintPreviewPage(const PageSource &pages, int index, QPainter &painter, const QRectF &target);

// Shows one page of a run at a zoom, with the search hits marked on it. The
// page is painted when it is shown; only the last few renderings are kept.
class TPreviewPageView : public QScrollArea
{
    Q_OBJECT
public:
    enum class ZoomMode { WholePage, PageWidth, Percent };

    explicit TPreviewPageView(const PageSource &pages, QWidget *parent = nullptr);

    int page() const { return m_page; }
    void setPage(int index);

    ZoomMode zoomMode() const { return m_mode; }
    // The zoom as shown, in percent of the page's real size on this screen.
    int zoomPercent() const;
    void setZoomMode(ZoomMode mode);
    void setZoomPercent(int percent);
    void zoomIn();
    void zoomOut();

    // Boxes (millimetres) to mark on the current page; `current` is the one
    // the search stands on, or -1.
    void setHighlights(const QList<QRectF> &boxesMm, int current);
    const QList<QRectF> &highlights() const { return m_highlights; }
    int currentHighlight() const { return m_currentHighlight; }
    // Where the page lies on the canvas widget now.
    QRect pageRect() const;
    QWidget *canvas() const { return m_canvas; }
    // The pages' contents changed: what was rendered is dropped and painted again.
    void pagesChanged();

    // The bytes of page renderings held at most: a few screenfuls of page at
    // any zoom. The page in sight is held even when it alone is larger.
    static constexpr qsizetype kCachedBytes = 48 * 1024 * 1024;
    int cachedPages() const { return m_cache.count(); }
    qsizetype cachedBytes() const { return m_cache.totalCost(); }

    static constexpr int kMinZoom = 10;
    static constexpr int kMaxZoom = 800;

Q_SIGNALS:
    void zoomChanged(int percent);
    // The wheel turned past the page's top or bottom edge: -1 back, +1 on.
    void pageStepRequested(int step);
    // The page was painted without something its source could not read.
    // Sent while painting: a receiver that opens a window queues the call.
    void pagePaintFailed(const QString &message);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    friend class PageCanvas;
    QSizeF pagePixelsAt100() const;
    QSize pagePixels() const;
    void relayout();
    QImage rendering(const QSize &size);
    void paintCanvas(QPainter &painter, const QRect &pageRect);

    const PageSource &m_pages;
    QWidget *m_canvas;
    int m_page = 0;
    ZoomMode m_mode = ZoomMode::WholePage;
    int m_percent = 100;
    QList<QRectF> m_highlights;
    int m_currentHighlight = -1;
    int m_wheelTurn = 0;
    QCache<QString, QImage> m_cache; // cost: bytes
};

} // namespace quorvel::report
