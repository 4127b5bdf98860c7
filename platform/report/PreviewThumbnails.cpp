/*
 * Fills the side list of page thumbnails from a PageSource. ThumbnailModel answers the list view's
 * role queries: it sizes every row from the page's shape, paints a thumbnail through
 * paintPreviewPage the first time one is asked for, and keeps it in a QCache limited by bytes.
 * ThumbnailDelegate draws each cell from those roles: a shadow, the picture, a frame for each card
 * side and the page number under it. TPreviewThumbnails wires model and delegate together, turns a
 * change of current row into pageChosen, and lets the model report paint failures through the
 * view's own signal.
 */
#include "platform/report/PreviewThumbnails.h"

#include "platform/report/PageSource.h"
#include "platform/report/PreviewPageView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCache>
#include <QPainter>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace quorvel::report {

namespace {

constexpr int kThumbWidth = 120;
constexpr int kDeadSpace = 15;    // around each thumbnail
constexpr int kHighlight = 3;     // frame of the current page
constexpr int kCaption = 16;      // the page number under it
constexpr int kSidesRole = Qt::UserRole + 1; // the card's sides, each framed

} // namespace

class ThumbnailModel : public QAbstractListModel
{
public:
    ThumbnailModel(const PageSource &pages, TPreviewThumbnails *view)
        : QAbstractListModel(view), m_pages(pages), m_view(view)
    {
        m_cache.setMaxCost(TPreviewThumbnails::kCachedBytes);
        // A card's sides side by side: wider, so each side is still seen.
        const QSizeF mm = previewSizeMm(pages);
        // A zero width falls back to a square. Example: 210 by 297 mm gives a ratio of about
        // 1.414, so a 120-pixel thumbnail is 170 pixels tall.
        const double ratio = mm.width() > 0 ? mm.height() / mm.width() : 1.0;
        // With two or more sides the width becomes 180 pixels, and the height follows the same
        // ratio.
        const int width = pages.sidesPerCard() > 1 ? kThumbWidth * 3 / 2 : kThumbWidth;
        m_thumb = QSize(width, std::max(1, qRound(width * ratio)));
    }

    // A flat list: only the invisible root has rows, one per page.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_pages.pageCount(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return QString::number(index.row() + 1);
        if (role == Qt::DecorationRole)
            return thumbnail(index.row());
        // The thumbnail with kDeadSpace on every side plus the caption strip: 120 by 170 becomes a
        // 150 by 216 cell.
        if (role == Qt::SizeHintRole)
            return QSize(m_thumb.width() + 2 * kDeadSpace, m_thumb.height() + kCaption + 2 * kDeadSpace);
        // Each side's millimetre box is divided by the whole preview size, giving fractions from 0
        // to 1 that the delegate scales to whatever pixel size the picture has.
        if (role == kSidesRole) {
            QVariantList sides;
            const QSizeF mm = previewSizeMm(m_pages);
            for (int side = 0; side < m_pages.sidesPerCard(); ++side) {
                const QRectF r = previewSideMm(m_pages, side);
                sides << QRectF(r.left() / mm.width(), r.top() / mm.height(), r.width() / mm.width(),
                                r.height() / mm.height());
            }
            return sides;
        }
        return {};
    }

    QPixmap thumbnail(int row) const
    {
        // A hit returns a copy of the cached pixmap without painting again.
        if (QPixmap *cached = m_cache.object(row))
            return *cached;
        // Sharp on high-density screens too.
        const qreal dpr = qApp->devicePixelRatio();
        // The backing pixels scale with the device pixel ratio while painting coordinates stay in
        // m_thumb units: 120 by 170 at ratio 2 is 240 by 340 pixels.
        auto *pix = new QPixmap((QSizeF(m_thumb) * dpr).toSize());
        pix->setDevicePixelRatio(dpr);
        // A card with sides starts transparent, so the gap between its sides shows the list's
        // ground; a single page starts white.
        pix->fill(m_pages.sidesPerCard() > 1 ? Qt::transparent : Qt::white);
        QString failure;
        {
            // The painter lives only in this block, so painting is finished before the pixmap is
            // copied and cached.
            QPainter p(pix);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
            failure = paintPreviewPage(m_pages, row, p, QRectF(QPointF(0, 0), QSizeF(m_thumb)));
        }
        ++m_rendered;
        // Copied before insertion because QCache::insert deletes the object at once when its cost
        // alone exceeds the budget, and later inserts may evict it.
        const QPixmap result = *pix;
        // Cost is the bytes of pixel data: at 32 bits, 120 by 170 is 81,600 bytes, so the 16 MiB
        // budget holds about 200 such thumbnails.
        m_cache.insert(row, pix, qsizetype(pix->width()) * pix->height() * pix->depth() / 8);
        // Sent after the picture is cached, so a failing page is reported again only when it has
        // been evicted and painted anew.
        if (!failure.isEmpty())
            Q_EMIT m_view->pagePaintFailed(failure);
        return result;
    }

    QSize thumbSize() const { return m_thumb; }
    int rendered() const { return m_rendered; }
    int cached() const { return m_cache.count(); }
    qsizetype cachedBytes() const { return m_cache.totalCost(); }

private:
    const PageSource &m_pages;
    TPreviewThumbnails *m_view;
    QSize m_thumb;
    mutable QCache<int, QPixmap> m_cache; // cost: bytes
    mutable int m_rendered = 0;
};

namespace {

class ThumbnailDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Asking for the decoration is what paints a row's thumbnail the first time that row is
        // drawn.
        const QPixmap pix = index.data(Qt::DecorationRole).value<QPixmap>();
        const QRect cell = option.rect;
        // The device-independent size, so a pixmap at ratio 2 still takes m_thumb pixels on
        // screen.
        const QSize size = pix.deviceIndependentSize().toSize();
        // Centred across the cell, kDeadSpace below its top.
        const QRect pageRect(cell.left() + (cell.width() - size.width()) / 2, cell.top() + kDeadSpace, size.width(),
                             size.height());
        // Each side of a card is a card of its own, shadow and frame.
        QList<QRect> cards;
        for (const QVariant &v : index.data(kSidesRole).toList()) {
            const QRectF f = v.toRectF();
            // Fractions from kSidesRole scaled to pageRect; rounding outward and then clipping
            // keep each frame within the picture.
            cards << QRectF(pageRect.left() + f.left() * pageRect.width(), pageRect.top() + f.top() * pageRect.height(),
                            f.width() * pageRect.width(), f.height() * pageRect.height())
                         .toAlignedRect()
                         .intersected(pageRect);
        }
        // A single side, or none, frames the whole picture as one card.
        if (cards.size() <= 1)
            cards = {pageRect};
        p->save();
        for (const QRect &card : cards)
            p->fillRect(card.translated(3, 3), QColor(0, 0, 0, 60));
        p->drawPixmap(pageRect.topLeft(), pix);
        const bool current = option.state & QStyle::State_Selected;
        for (const QRect &card : cards) {
            // The selected row gets a 3-pixel frame in the palette's highlight colour, drawn one
            // pixel outward; the others get a thin grey frame inside the card.
            if (current) {
                QPen pen(option.palette.color(QPalette::Highlight), kHighlight);
                pen.setJoinStyle(Qt::MiterJoin);
                p->setPen(pen);
                p->drawRect(card.adjusted(-1, -1, 0, 0));
            } else {
                p->setPen(QColor(120, 120, 120));
                p->drawRect(card.adjusted(0, 0, -1, -1));
            }
        }
        p->setPen(option.palette.color(QPalette::WindowText));
        QFont f = option.font;
        // The selected page's number is bold as well.
        f.setBold(current);
        p->setFont(f);
        p->drawText(QRect(cell.left(), pageRect.bottom() + 2, cell.width(), kCaption), Qt::AlignCenter,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The model's SizeHintRole, which with uniform item sizes is read from a single row.
        return index.data(Qt::SizeHintRole).toSize();
    }
};

} // namespace

TPreviewThumbnails::TPreviewThumbnails(const PageSource &pages, QWidget *parent)
    : QListView(parent), m_model(new ThumbnailModel(pages, this))
{
    setObjectName(QStringLiteral("lstMiniaturas"));
    setModel(m_model);
    setItemDelegate(new ThumbnailDelegate(this));
    // Uniform rows: the view sizes the list from one row and asks only the
    // rows in sight for their pictures.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The same grey ground as the page beside it.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Dark));
    setPalette(pal);
    // Room for one cell and its dead space plus 20 pixels; the horizontal scroll bar is always
    // off.
    setMinimumWidth(m_model->thumbSize().width() + 2 * kDeadSpace + 20);
    // Any change of current row, by click, keyboard or setCurrentPage, reports its page.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT pageChosen(index.row());
    });
}

void TPreviewThumbnails::setCurrentPage(int index)
{
    const QModelIndex mi = m_model->index(index, 0);
    // Invalid rows are ignored, and a row already current is left alone so no second pageChosen is
    // sent for the page already shown.
    if (!mi.isValid() || currentIndex() == mi)
        return;
    setCurrentIndex(mi);
    scrollTo(mi);
}

int TPreviewThumbnails::renderedCount() const
{
    // Counts every rendering, including pages painted again after eviction.
    return m_model->rendered();
}

int TPreviewThumbnails::cachedCount() const
{
    return m_model->cached();
}

qsizetype TPreviewThumbnails::cachedBytes() const
{
    return m_model->cachedBytes();
}

} // namespace quorvel::report
