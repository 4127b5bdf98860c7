/*
 * Shows a TemplateDocument's card inside a scroll area, with rulers, a millimetre grid, the
 * unprintable edge and the selection drawn over it, and turns mouse and key input into document
 * edits. Card geometry is kept in micrometres; pixelsPerMicrometre, cardRectInViewport and the
 * scroll bar values together map it to viewport pixels, and every paint works out the card's place
 * afresh from them. The card itself comes from a CardRenderer and a cached image, both rebuilt
 * only after a stale flag is set. A drag opens the document's interactive session in beginDrag,
 * feeds boxes through setBoxesLive on each move, and closes it on release or in cancelDrag.
 */
#include "designer/DesignCanvas.h"

#include "designer/TemplateDocument.h"
#include "platform/report/CardRenderer.h"
#include "platform/ui/Fonts.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quorvel::designer {

using report::CardRenderer;

namespace {

// Grey space kept round the card once it outgrows the view; updateScrollBars adds it on both
// sides, and zoomToFit leaves it free on all four.
constexpr int kMargin = 24;       // grey round the card, pixels
constexpr int kHandle = 7;        // a handle's side
// Divided by pixelsPerMicrometre before each hit test, so the tolerance stays four screen pixels
// at any zoom.
constexpr int kHitPixels = 4;     // how near the pointer a thin element is hit
// Compared with the Manhattan length of the pointer's travel since the press: a move of (2, 1)
// starts a drag, (1, 1) does not.
constexpr int kDragThreshold = 3; // a press that moves less is a click
// Zoom limits in percent; applyZoom clamps every request to this range, the wheel's and the fit's
// included.
constexpr double kMinZoom = 10;
constexpr double kMaxZoom = 800;
// One typographic point is 1/72 inch, about 352.78 micrometres; placeEditor uses it to size the
// editor's font.
constexpr double kMicrometresPerPoint = 25400.0 / 72.0;

const QColor &background()
{
    static const QColor c(0x6d, 0x77, 0x80);
    return c;
}
const QColor &selectionColor()
{
    static const QColor c(0x00, 0x69, 0x9b);
    return c;
}

// Painted with when no data has been set, so the renderer always gets a pipeline; as a function
// static it outlives every canvas.
const report::DataPipeline &noData()
{
    static const report::MemoryPipeline empty;
    return empty;
}

// Handles run clockwise from the top-left corner.
QPointF handlePoint(const QRectF &r, int handle)
{
    // Even handles are corners and odd ones edge middles; handleAt, handleCursor and the moves
    // helpers below all rely on this numbering.
    switch (handle) {
    case 0: return r.topLeft();
    case 1: return {r.center().x(), r.top()};
    case 2: return r.topRight();
    case 3: return {r.right(), r.center().y()};
    case 4: return r.bottomRight();
    case 5: return {r.center().x(), r.bottom()};
    case 6: return r.bottomLeft();
    default: return {r.left(), r.center().y()};
    }
}
// Which box edges a handle drags: handle 0 moves the left and top edges, 3 only the right, 5 only
// the bottom.
bool movesLeft(int h) { return h == 0 || h == 6 || h == 7; }
bool movesRight(int h) { return h >= 2 && h <= 4; }
bool movesTop(int h) { return h >= 0 && h <= 2; }
bool movesBottom(int h) { return h >= 4 && h <= 6; }

// Diagonal cursors for the corners, each along the line joining a corner to its opposite.
Qt::CursorShape handleCursor(int handle)
{
    switch (handle) {
    case 0: case 4: return Qt::SizeFDiagCursor;
    case 2: case 6: return Qt::SizeBDiagCursor;
    case 1: case 5: return Qt::SizeVerCursor;
    default: return Qt::SizeHorCursor;
    }
}

QRectF handleRect(const QPointF &centre)
{
    // kHandle / 2 is the integer 3, so a centre of (10.4, 20) gives the seven-pixel square from
    // (7, 17); rounding first keeps handles on whole pixels.
    return QRectF(std::round(centre.x()) - kHandle / 2, std::round(centre.y()) - kHandle / 2, kHandle, kHandle);
}

void drawPadlock(QPainter &p, const QPointF &topLeft)
{
    // A 12 by 13 pixel plaque, with an arc for the shackle and a filled body beneath it in the
    // selection colour.
    const QRectF mark(topLeft, QSizeF(12, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawRoundedRect(mark, 2, 2);
    p.setPen(QPen(selectionColor(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(mark.x() + 3, mark.y() + 1.5, 6, 8), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(selectionColor());
    p.drawRoundedRect(QRectF(mark.x() + 2, mark.y() + 5.5, 8, 6), 1, 1);
}

// The text edited in place: Enter and Escape end it here, never reaching the
// canvas (which would open it again) or the window (its default button).
class InPlaceEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    // Called on Escape before the key is swallowed; finishEditor clears it so no call comes after
    // the canvas has let the editor go.
    std::function<void()> cancelled;

protected:
    bool event(QEvent *e) override
    {
        // Claiming the ShortcutOverride keeps Escape from firing a shortcut first, so
        // keyPressEvent below receives it.
        if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape) {
            if (cancelled)
                cancelled();
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
        // Accepted after the base class has acted on the key, so its propagation ends at this
        // widget.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            e->accept();
    }
};

} // namespace

DesignCanvas::DesignCanvas(TemplateDocument *document, QWidget *parent)
    : QAbstractScrollArea(parent), m_document(document)
{
    // Strong focus lets both a click and Tab give the canvas its keys.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills every exposed pixel itself, so Qt need not clear the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking delivers moves with no button down, which keep the ruler guides and the cursor
    // shape current.
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    connect(m_document, &TemplateDocument::changed, this, &DesignCanvas::documentChanged);
    // Another side or another template: what was being edited is gone.
    connect(m_document, &TemplateDocument::sideChanged, this, [this] {
        // The editor closes without committing, since its index may now name another element; drag
        // state is dropped without touching the document.
        finishEditor(false);
        m_drag = Drag::None;
        m_dragStarted = false;
        m_startBoxes.clear();
        m_band = QRectF();
        documentChanged();
    });
    // Selection shows only in the decorations, so it repaints without marking the renderer or the
    // card image stale.
    connect(m_document, &TemplateDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
    // Remembered so documentChanged can tell a size change, the only change that needs new scroll
    // ranges or a new fit.
    m_cardSize = m_document->cardSize();
    updateScrollBars();
}

DesignCanvas::~DesignCanvas()
{
    // Its focus leaving as the widgets go would otherwise commit into a
    // document that may be gone.
    if (m_editor) {
        m_editor->disconnect(this);
        delete m_editor.data();
    }
}

void DesignCanvas::setData(std::shared_ptr<const report::DataPipeline> data, int record)
{
    m_data = std::move(data);
    m_record = record;
    // Blankness depends on the record, so every cached answer is dropped; the renderer stays, as
    // it is built from the definition alone.
    m_blankFields.clear();
    m_cardImageStale = true;
    viewport()->update();
}

void DesignCanvas::setProof(bool proof)
{
    if (proof == m_proof)
        return;
    // An open edit commits and a drag is abandoned before the mode changes, since proof mode takes
    // no editing input.
    finishEditor(true);
    cancelDrag();
    m_proof = proof;
    // The cursor may still be a resize or move shape left from the last hover.
    viewport()->unsetCursor();
    viewport()->update();
}

// --- geometry ----------------------------------------------------------------

double DesignCanvas::pixelsPerMicrometre() const
{
    // At 100 percent and 96 logical dots per inch this is 96 / 25400, about 0.00378 pixels per
    // micrometre, so 85600 micrometres take about 323.5 pixels.
    return m_zoom / 100.0 * logicalDpiX() / 25400.0;
}

QRect DesignCanvas::cardArea() const
{
    // The rulers take a strip of kRulerPixels along the top and left; the rest, never negative,
    // holds the card.
    const QSize v = viewport()->size();
    return QRect(kRulerPixels, kRulerPixels, std::max(0, v.width() - kRulerPixels),
                 std::max(0, v.height() - kRulerPixels));
}

QSizeF DesignCanvas::cardPixels() const
{
    const double ppu = pixelsPerMicrometre();
    return QSizeF(m_cardSize.width() * ppu, m_cardSize.height() * ppu);
}

QRectF DesignCanvas::cardRectInViewport() const
{
    const QRect area = cardArea();
    const QSizeF size = cardPixels();
    // A whole pixel for the corner keeps the grid and the edges crisp.
    const auto origin = [](const QScrollBar *bar, int start, int view, double length) {
        // With no scroll range the card fits and is centred: a view 500 pixels wide and a card
        // 323.5 wide put its edge floor(88.25) = 88 pixels from the area's start. Otherwise the
        // margin and the bar value place it.
        if (bar->maximum() <= 0)
            return start + std::floor((view - length) / 2);
        return double(start + kMargin - bar->value());
    };
    return QRectF(origin(horizontalScrollBar(), area.left(), area.width(), size.width()),
                  origin(verticalScrollBar(), area.top(), area.height(), size.height()), size.width(), size.height());
}

QPointF DesignCanvas::toViewport(const QPointF &micrometres) const
{
    return cardRectInViewport().topLeft() + micrometres * pixelsPerMicrometre();
}

QPointF DesignCanvas::toCard(const QPointF &viewportPoint) const
{
    // The exact inverse of toViewport at the current zoom and scroll position.
    return (viewportPoint - cardRectInViewport().topLeft()) / pixelsPerMicrometre();
}

QRectF DesignCanvas::toViewport(const QRectF &micrometres) const
{
    return QRectF(toViewport(micrometres.topLeft()), toViewport(micrometres.bottomRight()));
}

void DesignCanvas::updateScrollBars()
{
    const QRect area = cardArea();
    const QSizeF card = cardPixels();
    const auto set = [](QScrollBar *bar, double length, int view) {
        // A card 1000.2 pixels wide gives 1001 + 2 * kMargin of content; the maximum is what
        // exceeds the view, and zero once the card fits, which cardRectInViewport reads as
        // centring.
        const int content = int(std::ceil(length)) + 2 * kMargin;
        bar->setRange(0, std::max(0, content - view));
        bar->setPageStep(std::max(1, view));
    };
    set(horizontalScrollBar(), card.width(), area.width());
    set(verticalScrollBar(), card.height(), area.height());
}

// --- zoom ----------------------------------------------------------------------

void DesignCanvas::setZoom(double percent)
{
    // A chosen zoom stops resizes from refitting; the zoom is anchored on the middle of the card
    // area.
    m_fit = false;
    applyZoom(percent, QRectF(cardArea()).center());
}

void DesignCanvas::zoomToFit()
{
    // Stays set even when the area is empty, so a later resize fits the card.
    m_fit = true;
    const QRect area = cardArea().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (area.isEmpty() || m_cardSize.isEmpty()) {
        updateScrollBars();
        return;
    }
    // Pixels per micrometre at 100 percent. An area of 552 by 352 pixels and a card of 85600 by
    // 54000 micrometres at 96 dpi give ratios 1.706 and 1.725, so the smaller wins and the zoom
    // becomes 170.6 percent.
    const double at100 = logicalDpiX() / 25400.0;
    const double percent = 100 * std::min(area.width() / (m_cardSize.width() * at100),
                                          area.height() / (m_cardSize.height() * at100));
    // Rounded down, so the fitted card never asks for a scroll bar.
    applyZoom(std::floor(percent * 10) / 10, QRectF(cardArea()).center());
}

void DesignCanvas::applyZoom(double percent, const QPointF &anchor)
{
    // An unchanged zoom returns early but still recomputes the ranges, which a resize may have
    // changed.
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == m_zoom) {
        updateScrollBars();
        return;
    }
    // The card point under the anchor is recorded before the zoom changes; afterwards the bars
    // shift by the distance it moved, so it stays under the pointer or the area's centre. Where
    // the new range is zero the bar clamps the shift and the card centres instead.
    const QPointF fixed = toCard(anchor);
    m_zoom = percent;
    updateScrollBars();
    const QPointF off = toViewport(fixed) - anchor;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(off.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(off.y())));
    // The editor follows its element's new place and font size.
    placeEditor();
    viewport()->update();
    Q_EMIT zoomChanged(m_zoom);
}

void DesignCanvas::resizeEvent(QResizeEvent *)
{
    // While fitting, every resize recomputes the zoom; otherwise the zoom stays and only the
    // ranges change.
    if (m_fit)
        zoomToFit();
    else
        updateScrollBars();
    placeEditor();
}

void DesignCanvas::scrollContentsBy(int, int)
{
    // Nothing is scrolled pixel by pixel: the card's place is read from the bar values on each
    // paint, so the whole viewport repaints.
    placeEditor();
    viewport()->update();
}

void DesignCanvas::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl the wheel scrolls as usual; with it the event is accepted, so it never scrolls
    // as well.
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0)
        return;
    m_fit = false;
    // One notch of 120 multiplies the zoom by 1.25: 100 percent goes to 125, and two notches back
    // from 100 give 64. The point under the pointer stays put.
    applyZoom(m_zoom * std::pow(1.25, delta / 120.0), event->position());
}

// --- the model -----------------------------------------------------------------

void DesignCanvas::documentChanged()
{
    // Both caches are only marked here; they are rebuilt at the next paint.
    m_rendererStale = true;
    m_cardImageStale = true;
    // Only a new card size changes the scroll ranges, or the zoom while fitting.
    if (m_document->cardSize() != m_cardSize) {
        m_cardSize = m_document->cardSize();
        if (m_fit)
            zoomToFit();
        else
            updateScrollBars();
    }
    // An edited element that has gone or changed kind loses its editor without committing, since
    // the index may name another element.
    if (m_editor && (m_editorIndex >= m_document->count() || !editableInPlace(m_editorIndex)))
        finishEditor(false);
    placeEditor();
    viewport()->update();
}

const CardRenderer &DesignCanvas::renderer()
{
    // Built when painted, not per signal: a drag's several changes between
    // two frames cost one renderer.
    if (m_rendererStale || !m_renderer) {
        // Built from the document's definition; data and record are passed at paint time, so
        // setData never invalidates it.
        m_renderer = std::make_shared<const CardRenderer>(m_document->definition());
        m_rendererStale = false;
    }
    return *m_renderer;
}

bool DesignCanvas::fieldIsBlank(const QString &field)
{
    // Answers are cached per field for the current record; setData empties the cache.
    const auto it = m_blankFields.constFind(field);
    if (it != m_blankFields.constEnd())
        return *it;
    bool blank = true;
    if (m_data) {
        const QVariant v = m_data->value(m_record, field);
        // Blank means no data at all, an invalid or null value, an empty byte array, or any other
        // value whose display text is only whitespace.
        blank = !v.isValid() || v.isNull()
                || (v.typeId() == QMetaType::QByteArray ? v.toByteArray().isEmpty()
                                                        : CardRenderer::displayText(v).trimmed().isEmpty());
    }
    m_blankFields.insert(field, blank);
    return blank;
}

bool DesignCanvas::showsNothing(const report::Element &e)
{
    // True when the element would paint nothing on the card, so paintDecorations outlines it
    // instead.
    switch (e.kind) {
    case ElementKind::Label:
        return e.text.trimmed().isEmpty();
    case ElementKind::DataText:
    case ElementKind::DataPicture:
        return fieldIsBlank(e.field);
    case ElementKind::Picture:
        return e.picture.isNull();
    case ElementKind::QrCode:
        // A QR code with no field shows its own text; with a field, the field's value.
        return e.field.isEmpty() ? e.text.isEmpty() : fieldIsBlank(e.field);
    case ElementKind::Rectangle:
    case ElementKind::RoundedRectangle:
    case ElementKind::Ellipse:
    case ElementKind::Line:
        // A shape shows nothing when it has no visible fill (a line never counts one) and its
        // stroke is transparent or has no width; any fill with non-zero alpha shows.
        return (e.kind == ElementKind::Line || e.shape.fill.alpha() == 0)
               && (e.shape.stroke.alpha() == 0 || e.shape.strokeWidth <= 0);
    }
    // Any other kind value counts as showing something.
    return false;
}

int DesignCanvas::snap(double micrometres) const
{
    // Without snapping the value is only rounded to a whole micrometre.
    if (!m_snap)
        return int(std::lround(micrometres));
    // Rounded to the nearest grid step: a value 2.6 steps from the card's corner lands on the
    // third step, one 2.4 steps away on the second.
    return int(std::lround(micrometres / kGridMicrometres)) * kGridMicrometres;
}

void DesignCanvas::setGridVisible(bool on)
{
    m_grid = on;
    viewport()->update();
}

void DesignCanvas::setSnapToGrid(bool on)
{
    // Snapping affects only the next drag, so nothing is repainted.
    m_snap = on;
}

// --- painting ------------------------------------------------------------------

void DesignCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRect exposed = event->rect();
    p.fillRect(exposed, background());
    const QRectF card = cardRectInViewport();
    // The test box is widened enough to take in the shadow, which reaches up to six pixels past
    // the card.
    if (exposed.intersects(card.toAlignedRect().adjusted(-4, -4, 6, 6))) {
        // A soft shadow: translucent layers, darkest under the card.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        // Four overlapping layers, each a pixel larger, so their alpha adds up most next to the
        // card.
        for (int i = 4; i >= 1; --i)
            p.drawRoundedRect(card.translated(1, 2).adjusted(-i, -i, i, i), i + 1, i + 1);
        p.setRenderHint(QPainter::Antialiasing, false);
        paintCard(p, card);
    }
    paintDecorations(p);
    // Rulers repaint only when the exposed area reaches their strips; setPointer exposes thin
    // slices of them.
    if (exposed.top() < kRulerPixels || exposed.left() < kRulerPixels)
        paintRulers(p);
}

void DesignCanvas::paintCard(QPainter &painter, const QRectF &card)
{
    // Only the visible part of the card is rendered, so a large zoom costs no more than the view.
    const QRect visible = card.toAlignedRect().intersected(viewport()->rect());
    if (visible.isEmpty())
        return;
    const qreal dpr = viewport()->devicePixelRatioF();
    // The cached image is reused while nothing changed: not stale, same visible part, same card
    // rectangle (which covers zoom and scrolling) and same device pixel ratio.
    if (m_cardImageStale || visible != m_cardImageRect || card != m_cardImageCard || m_cardImage.devicePixelRatio() != dpr) {
        // Sized in device pixels: a visible part of 300 by 200 at a ratio of 1.5 needs 450 by 300.
        const QSize pixels(int(std::ceil(visible.width() * dpr)), int(std::ceil(visible.height() * dpr)));
        if (m_cardImage.size() != pixels)
            m_cardImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cardImage.setDevicePixelRatio(dpr);
        // Filled grey first, since the aligned visible rectangle can extend past the card's
        // fractional edge.
        m_cardImage.fill(background());
        QPainter p(&m_cardImage);
        // Shifted so viewport coordinates land in the image, letting the card be painted at its
        // viewport rectangle.
        p.translate(-visible.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(card, Qt::white);
        renderer().paint(p, card, m_data ? *m_data : noData(), m_record, m_document->side());
        m_cardImageRect = visible;
        m_cardImageCard = card;
        m_cardImageStale = false;
    }
    painter.drawImage(visible.topLeft(), m_cardImage);
}

void DesignCanvas::paintDecorations(QPainter &p)
{
    const QRectF card = cardRectInViewport();
    const double ppu = pixelsPerMicrometre();
    const QRect area = cardArea();
    p.save();
    // Clipped to the card area so decorations never cover the rulers.
    p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Proof mode shows the card alone.
    if (!m_proof) {
        if (m_grid) {
            // Every millimetre while that is at least 4 pixels; the 5 mm lines stronger.
            const double mm = 1000 * ppu;
            // At 100 percent and 96 dpi a millimetre is 3.78 pixels, too close, so lines fall
            // every 5 mm (18.9 pixels); at 200 percent, 7.56 pixels, every millimetre.
            const int step = mm >= 4 ? 1 : (mm * 5 >= 4 ? 5 : 10);
            const QRectF seen = card.intersected(area);
            QList<QLineF> minor, major;
            const auto lines = [&](double from, double to, double origin, int count, bool vertical) {
                const int first = std::max(step, int(std::ceil((from - origin) / mm / step)) * step);
                const int last = std::min(count - 1, int(std::floor((to - origin) / mm)));
                for (int i = first; i <= last; i += step) {
                    // Rounded to a whole pixel so one-pixel lines stay sharp with antialiasing
                    // off.
                    const double at = std::round(origin + i * mm);
                    const QLineF line = vertical ? QLineF(at, seen.top(), at, seen.bottom())
                                                 : QLineF(seen.left(), at, seen.right(), at);
                    (i % 5 == 0 ? major : minor).append(line);
                }
            };
            lines(seen.left(), seen.right(), card.left(), int(std::ceil(m_cardSize.width() / 1000.0)), true);
            lines(seen.top(), seen.bottom(), card.top(), int(std::ceil(m_cardSize.height() / 1000.0)), false);
            // Every fifth millimetre goes in the stronger set, so at a step of 5 or 10 all lines
            // are strong. Width 0 pens are cosmetic: one pixel at any zoom.
            p.setPen(QPen(QColor(0, 105, 155, 26), 0));
            p.drawLines(minor);
            p.setPen(QPen(QColor(0, 105, 155, 60), 0));
            p.drawLines(major);
        }
        // The printer's edge: what lies there may not print.
        const double edge = kUnprintableEdge * ppu;
        // Under the path's default odd-even fill the inner rectangle cuts a hole in the outer one,
        // leaving a ring kUnprintableEdge wide.
        QPainterPath band;
        band.addRect(card);
        band.addRect(card.adjusted(edge, edge, -edge, -edge));
        // Filled twice: a faint tint, then a stronger diagonal hatch in the same hue.
        p.fillPath(band, QColor(214, 64, 52, 36));
        p.fillPath(band, QBrush(QColor(214, 64, 52, 90), Qt::BDiagPattern));

        // Boxes with nothing drawn in them would be lost on the card.
        const QList<report::Element> &elements = m_document->elements();
        QPen dashed(QColor(70, 70, 70), 0, Qt::DashLine);
        for (const report::Element &e : elements) {
            if (!showsNothing(e))
                continue;
            const QRectF r = toViewport(TemplateDocument::hitBox(e));
            // A translucent white line under the dashes keeps the outline visible on both dark and
            // light artwork.
            p.setPen(QPen(QColor(255, 255, 255, 150), 0));
            p.drawRect(r);
            p.setPen(dashed);
            p.drawRect(r);
        }

        const QList<int> &selection = m_document->selection();
        p.setBrush(Qt::NoBrush);
        for (int index : selection) {
            // Out-of-range selection indices are skipped.
            if (index < 0 || index >= elements.size())
                continue;
            const report::Element &e = elements.at(index);
            const QRectF r = toViewport(TemplateDocument::hitBox(e));
            p.setPen(QPen(selectionColor(), 0));
            p.drawRect(r);
            if (e.locked) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                // The padlock sits just right of the box's top-right corner, on whole pixels.
                drawPadlock(p, QPointF(std::round(r.right()) + 3, std::round(r.top()) - 6));
                p.restore();
            }
        }
        // Several selected: one dashed frame three pixels outside their combined bounds and no
        // handles. One unlocked: the eight handles; a locked one gets none, matching handleAt.
        if (selection.size() > 1) {
            p.setPen(QPen(selectionColor(), 0, Qt::DashLine));
            p.drawRect(toViewport(selectionBounds()).adjusted(-3, -3, 3, 3));
        } else if (selection.size() == 1 && selection.first() < elements.size() && !elements.at(selection.first()).locked) {
            const QRectF r = toViewport(TemplateDocument::hitBox(elements.at(selection.first())));
            p.setPen(QPen(selectionColor(), 0));
            p.setBrush(Qt::white);
            for (int h = 0; h < 8; ++h)
                p.drawRect(handleRect(handlePoint(r, h)).adjusted(0, 0, -1, -1));
        }
        // The rubber band is drawn in viewport coordinates, just as the mouse moved it.
        if (m_drag == Drag::Band && !m_band.isEmpty()) {
            p.setPen(QPen(selectionColor(), 0));
            p.setBrush(QColor(0, 105, 155, 40));
            p.drawRect(m_band);
        }
    }
    p.restore();
}

void DesignCanvas::paintRulers(QPainter &p)
{
    // The top strip carries x ticks and the left y ticks, numbered in millimetres from the card's
    // corner, so left of or above the card they are negative.
    const int R = kRulerPixels;
    const QRect v = viewport()->rect();
    const QRectF card = cardRectInViewport();
    const double mm = 1000 * pixelsPerMicrometre();
    const QColor face(0xf1, 0xf3, 0xf5), ink(0x4a, 0x52, 0x5a), border(0xa8, 0xb0, 0xb8);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect top(R, 0, v.width() - R, R), left(0, R, R, v.height() - R);
    p.fillRect(top, face);
    p.fillRect(left, face);
    // The card's extent in white.
    p.fillRect(QRectF(card.left(), 0, card.width(), R - 1).intersected(top), Qt::white);
    p.fillRect(QRectF(0, card.top(), R - 1, card.height()).intersected(left), Qt::white);

    // Ticks need 3 pixels per step, labels 26: at 3.78 pixels per millimetre ticks fall every
    // millimetre and labels every 10 (37.8 pixels), since 5 give only 18.9. Below 0.6 pixels per
    // millimetre ticks are every 10 and labels every 50.
    const int tick = mm >= 3 ? 1 : (mm * 5 >= 3 ? 5 : 10);
    int label = 50;
    for (int step : {5, 10, 20}) {
        if (step * mm >= 26) {
            label = step;
            break;
        }
    }
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(ink);
    // Ten-pixel ticks at each centimetre, six at the half, three otherwise; negative indices keep
    // the pattern, as a multiple's remainder is still zero.
    const auto tickLength = [](int i) { return i % 10 == 0 ? 10 : (i % 5 == 0 ? 6 : 3); };

    p.setClipRect(top);
    // Starts at the first tick at or before the strip's start, which may lie before the card, and
    // runs one pixel past its end.
    for (int i = int(std::floor((top.left() - card.left()) / mm / tick)) * tick;
         card.left() + i * mm <= top.right() + 1; i += tick) {
        const int x = int(std::round(card.left() + i * mm));
        p.drawLine(x, R - tickLength(i), x, R - 1);
        if (i % label == 0)
            p.drawText(QPointF(x + 2, 9), QString::number(i));
    }
    p.setClipRect(left);
    for (int i = int(std::floor((left.top() - card.top()) / mm / tick)) * tick;
         card.top() + i * mm <= left.bottom() + 1; i += tick) {
        const int y = int(std::round(card.top() + i * mm));
        p.drawLine(R - tickLength(i), y, R - 1, y);
        if (i % label == 0) {
            p.save();
            // Left-ruler labels are turned to run upwards along the strip.
            p.translate(9, y - 2);
            p.rotate(-90);
            p.drawText(QPointF(0, 0), QString::number(i));
            p.restore();
        }
    }
    p.setClipping(false);
    p.setPen(border);
    p.drawLine(top.left(), R - 1, top.right(), R - 1);
    p.drawLine(R - 1, left.top(), R - 1, left.bottom());
    // Guide lines mark the pointer only while it is over the card area, past both strips.
    if (m_pointer.x() >= R && m_pointer.y() >= R) {
        p.setPen(selectionColor());
        p.drawLine(m_pointer.x(), 0, m_pointer.x(), R - 2);
        p.drawLine(0, m_pointer.y(), R - 2, m_pointer.y());
    }
    // The corner square is painted last, over any tick, label or guide that spilled into it.
    p.fillRect(QRect(0, 0, R, R), face);
    p.setPen(border);
    p.drawLine(0, R - 1, R - 1, R - 1);
    p.drawLine(R - 1, 0, R - 1, R - 1);
    p.restore();
}

// --- mouse -----------------------------------------------------------------------

QRectF DesignCanvas::selectionBounds() const
{
    // A default QRectF is null, so the union starts at the first box, and an empty selection
    // yields a null rectangle.
    QRectF bounds;
    for (int index : m_document->selection())
        bounds = bounds.united(TemplateDocument::hitBox(m_document->element(index)));
    return bounds;
}

int DesignCanvas::handleAt(const QPointF &viewportPoint) const
{
    const QList<int> &selection = m_document->selection();
    // No handles in proof mode, for a multiple or empty selection, or for a locked element.
    if (m_proof || selection.size() != 1 || m_document->element(selection.first()).locked)
        return -1;
    // Each handle's hit square is two pixels larger on every side than the drawn one, eleven
    // pixels across.
    const QRectF r = toViewport(TemplateDocument::hitBox(m_document->element(selection.first())));
    // The corners first: on a small box they overlap the middles.
    for (int h : {0, 2, 4, 6, 1, 3, 5, 7})
        if (handleRect(handlePoint(r, h)).adjusted(-2, -2, 2, 2).contains(viewportPoint))
            return h;
    return -1;
}

void DesignCanvas::setPointer(const QPoint &viewportPoint)
{
    // (-1, -1) marks a pointer outside the viewport, set on Leave.
    if (viewportPoint == m_pointer)
        return;
    // Only the rulers show where the pointer is.
    const auto rulers = [&](const QPoint &at) {
        // Only a three-pixel slice of each strip repaints, at the old place to clear the guide and
        // at the new one to draw it.
        viewport()->update(QRect(at.x() - 1, 0, 3, kRulerPixels));
        viewport()->update(QRect(0, at.y() - 1, kRulerPixels, 3));
    };
    if (m_pointer.x() >= 0)
        rulers(m_pointer);
    m_pointer = viewportPoint;
    if (m_pointer.x() >= 0) {
        rulers(m_pointer);
        const QPointF at = toCard(viewportPoint);
        // Sent in millimetres from the card's top-left corner, negative outside it.
        Q_EMIT pointerMoved(at / 1000.0);
    }
}

void DesignCanvas::updateCursor(const QPointF &viewportPoint)
{
    if (m_proof) {
        viewport()->unsetCursor();
        return;
    }
    const int handle = handleAt(viewportPoint);
    if (handle >= 0) {
        viewport()->setCursor(handleCursor(handle));
        return;
    }
    // Over an unlocked element that is already selected the move cursor shows; anywhere else, the
    // arrow.
    const int hit = m_document->elementAt(toCard(viewportPoint), kHitPixels / pixelsPerMicrometre());
    if (hit >= 0 && m_document->isSelected(hit) && !m_document->element(hit).locked)
        viewport()->setCursor(Qt::SizeAllCursor);
    else
        viewport()->setCursor(Qt::ArrowCursor);
}

bool DesignCanvas::viewportEvent(QEvent *event)
{
    // Leaving the viewport removes the guides from the rulers.
    if (event->type() == QEvent::Leave)
        setPointer(QPoint(-1, -1));
    return QAbstractScrollArea::viewportEvent(event);
}

void DesignCanvas::mousePressEvent(QMouseEvent *event)
{
    // Any open editor commits before the press is handled, whatever the button.
    finishEditor(true);
    // A second press during a drag goes to the base class and leaves the drag alone.
    if (event->button() != Qt::LeftButton || m_proof || m_drag != Drag::None) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    // A press on the rulers selects nothing and starts nothing.
    if (pos.x() < kRulerPixels || pos.y() < kRulerPixels)
        return;
    m_pressViewport = pos.toPoint();
    m_pressCard = toCard(pos);
    m_dragStarted = false;
    m_dragCancelled = false;
    // Handles win over the element under them; the resize itself begins only once the pointer
    // passes the threshold.
    const int handle = handleAt(pos);
    if (handle >= 0) {
        m_drag = Drag::Resize;
        m_handle = handle;
        return;
    }
    const int hit = m_document->elementAt(m_pressCard, kHitPixels / pixelsPerMicrometre());
    // Shift toggles the element hit; on empty space it starts a band that adds to the present
    // selection, kept in m_bandBase.
    if (event->modifiers() & Qt::ShiftModifier) {
        if (hit >= 0) {
            m_document->toggleSelected(hit);
            return;
        }
        m_bandBase = m_document->selection();
    } else if (hit >= 0) {
        // The element pressed becomes the current one: it is the one the grid snaps.
        QList<int> selection = m_document->selection();
        // Pressing an element outside the selection selects it alone; pressing one already in it
        // keeps the group and moves it to the end of the list.
        if (!selection.contains(hit))
            selection = {hit};
        else if (selection.constLast() != hit) {
            selection.removeAll(hit);
            selection.append(hit);
        }
        // The document is told only when the list actually differs.
        if (selection != m_document->selection())
            m_document->select(selection);
        m_drag = Drag::Move;
        return;
    } else {
        m_bandBase.clear();
        // A plain press on empty space clears the selection and starts a band from nothing.
        m_document->clearSelection();
    }
    m_drag = Drag::Band;
    m_band = QRectF(pos, QSizeF());
}

void DesignCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    setPointer(pos.toPoint());
    if (m_drag == Drag::None) {
        updateCursor(pos);
        return;
    }
    // After Escape, or once the button is no longer held, moves change nothing until the release.
    if (m_dragCancelled || !(event->buttons() & Qt::LeftButton))
        return;
    if (m_drag == Drag::Band) {
        // Recomputed from the press on every move, so shrinking the band drops what it no longer
        // covers, while the base selection stays.
        m_band = QRectF(QPointF(m_pressViewport), pos).normalized();
        QList<int> selection = m_bandBase;
        for (int index : m_document->elementsIn(QRectF(toCard(m_band.topLeft()), toCard(m_band.bottomRight()))))
            if (!selection.contains(index))
                selection.append(index);
        if (selection != m_document->selection())
            m_document->select(selection);
        viewport()->update();
        return;
    }
    if (!m_dragStarted) {
        if ((pos.toPoint() - m_pressViewport).manhattanLength() < kDragThreshold)
            return;
        // beginDrag fails when every element it would move is locked; the drag is dropped and no
        // session opened.
        if (!beginDrag()) {
            m_drag = Drag::None;
            return;
        }
    }
    // Shift keeps proportions while resizing; a move ignores it.
    dragTo(pos, event->modifiers() & Qt::ShiftModifier);
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // A band only needs its rectangle cleared; a started, uncancelled drag closes its session with
    // a description of what moved.
    if (m_drag == Drag::Band)
        viewport()->update();
    else if (m_dragStarted && !m_dragCancelled)
        m_document->endInteractive(dragDescription());
    m_drag = Drag::None;
    m_dragStarted = false;
    m_dragCancelled = false;
    m_band = QRectF();
    m_startBoxes.clear();
    // The cursor is recomputed, since what lies under the pointer may have moved or changed
    // selection.
    updateCursor(event->position());
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_proof || event->button() != Qt::LeftButton)
        return;
    // A double click that ends a drag opens no editor.
    if (m_dragStarted)
        return;
    m_drag = Drag::None; // the press before it only chose the element
    const int hit = m_document->elementAt(toCard(event->position()), kHitPixels / pixelsPerMicrometre());
    if (hit < 0 || !editableInPlace(hit))
        return;
    // The element double-clicked becomes the only selection, which editInPlace requires.
    if (m_document->selection() != QList<int>{hit})
        m_document->select({hit});
    editInPlace();
}

bool DesignCanvas::beginDrag()
{
    m_startBoxes.clear();
    // A move takes every unlocked selected element; locked ones stay put.
    if (m_drag == Drag::Move) {
        for (int index : m_document->selection())
            if (!m_document->element(index).locked)
                m_startBoxes.insert(index, m_document->element(index).box);
    } else {
        // A resize takes the document's current element alone.
        const int index = m_document->current();
        if (index >= 0 && !m_document->element(index).locked)
            m_startBoxes.insert(index, m_document->element(index).box);
    }
    if (m_startBoxes.isEmpty())
        return false;
    // Opened only once some box will move; each later move calls setBoxesLive, and the release or
    // cancelDrag calls endInteractive.
    m_document->beginInteractive();
    m_dragStarted = true;
    return true;
}

void DesignCanvas::dragTo(const QPointF &viewportPoint, bool keepProportions)
{
    // Offsets are always measured from the press and applied to the boxes saved at the start, so
    // rounding never accumulates over many moves.
    const QPointF delta = toCard(viewportPoint) - m_pressCard;
    QHash<int, QRect> boxes;
    if (m_drag == Drag::Move) {
        // The current element's corner lands on the grid; the others keep their places to it.
        int anchor = m_document->current();
        // If the current element is not among the moved ones, the lowest index anchors the group.
        if (!m_startBoxes.contains(anchor))
            anchor = *std::min_element(m_startBoxes.keyBegin(), m_startBoxes.keyEnd());
        const QPoint from = m_startBoxes.value(anchor).topLeft();
        // Only the anchor's corner is snapped: with snapping off, an anchor at (10000, 5000)
        // dragged by (1234, -480) goes to (11234, 4520), and every box moves by the same amount.
        const QPoint to(snap(from.x() + delta.x()), snap(from.y() + delta.y()));
        for (auto it = m_startBoxes.cbegin(); it != m_startBoxes.cend(); ++it)
            boxes.insert(it.key(), it.value().translated(to - from));
    } else {
        const auto it = m_startBoxes.cbegin();
        // A resize has exactly one start box.
        boxes.insert(it.key(), resized(it.value(), delta, keepProportions));
    }
    m_document->setBoxesLive(boxes);
}

QRect DesignCanvas::resized(const QRect &start, QPointF delta, bool keepProportions) const
{
    const int h = m_handle;
    const int l0 = start.x(), t0 = start.y(), r0 = start.x() + start.width(), b0 = start.y() + start.height();
    // An edge dragged past the opposite one stops there: a box is never negative.
    int l = movesLeft(h) ? std::min(snap(l0 + delta.x()), r0) : l0;
    int r = movesRight(h) ? std::max(snap(r0 + delta.x()), l0) : r0;
    int t = movesTop(h) ? std::min(snap(t0 + delta.y()), b0) : t0;
    int b = movesBottom(h) ? std::max(snap(b0 + delta.y()), t0) : b0;
    // With proportions kept, a corner scales both sides by the larger ratio, a side handle by its
    // own axis. Handle 3 of a 4000 by 2000 box dragged 2000 right gives scale 1.5 and height 3000,
    // the top moving up 500 so it grows about its middle. Handle 4 dragged to 6000 by 2400 takes
    // 1.5: 6000 by 3000 from the fixed top-left corner.
    if (keepProportions && start.width() > 0 && start.height() > 0) {
        const double w0 = start.width(), h0 = start.height();
        const bool corner = h % 2 == 0;
        const double scale = corner ? std::max((r - l) / w0, (b - t) / h0)
                                    : (movesLeft(h) || movesRight(h) ? (r - l) / w0 : (b - t) / h0);
        const int w = int(std::lround(w0 * scale)), hh = int(std::lround(h0 * scale));
        if (corner) {
            // The edges opposite the handle stay fixed; the dragged ones follow from the scaled
            // size.
            if (movesLeft(h))
                l = r - w;
            else
                r = l + w;
            if (movesTop(h))
                t = b - hh;
            else
                b = t + hh;
        } else if (movesLeft(h) || movesRight(h)) {
            // The other side grows about the middle.
            t = t0 + (int(h0) - hh) / 2;
            b = t + hh;
        } else {
            l = l0 + (int(w0) - w) / 2;
            r = l + w;
        }
    }
    return QRect(l, t, r - l, b - t);
}

QString DesignCanvas::dragDescription() const
{
    // Names the single moved or resized element, or counts the elements when a move takes several.
    if (m_drag == Drag::Resize || m_startBoxes.size() == 1) {
        const QString name = m_document->element(m_startBoxes.cbegin().key()).name;
        return (m_drag == Drag::Resize ? QStringLiteral("Redimensionar %1") : QStringLiteral("Mover %1")).arg(name);
    }
    return QStringLiteral("Mover %1 elementos").arg(m_startBoxes.size());
}

void DesignCanvas::cancelDrag()
{
    // Cancelling a band restores the selection held before it.
    if (m_drag == Drag::Band) {
        m_document->select(m_bandBase);
        m_band = QRectF();
        m_drag = Drag::None;
        viewport()->update();
        return;
    }
    // A started drag puts the saved boxes back live and still closes its session, so the document
    // ends where it began.
    if (m_dragStarted && !m_dragCancelled) {
        m_document->setBoxesLive(m_startBoxes);
        m_document->endInteractive(dragDescription());
    }
    // The button is still down: the drag ends, its moves are ignored.
    m_dragCancelled = m_drag != Drag::None;
}

// --- keys ------------------------------------------------------------------------

bool DesignCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        // Ctrl+Tab leaves the card for the window's other controls.
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Tab and Ctrl+Shift+Tab move focus, even in proof mode.
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(!(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier)));
            event->accept();
            return true;
        }
    }
    if (!m_proof && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Shift and keypad flags are ignored, so Shift+arrow and keypad arrows count as plain
        // keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Tab is claimed for both the shortcut check and the key press, but only a press with no
        // drag under way changes the selection; Shift or Backtab walks backwards.
        if (mods == Qt::NoModifier && tab && m_document->count() > 0) {
            // Tab walks the card's elements, not the window's controls.
            if (event->type() == QEvent::KeyPress && m_drag == Drag::None)
                m_document->selectNext(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
            event->accept();
            return true;
        }
        // Arrows, Delete and F2 are claimed only with a selection, and Escape also during a drag,
        // so with nothing to act on a window shortcut still gets them.
        if (event->type() == QEvent::ShortcutOverride && mods == Qt::NoModifier) {
            // The canvas's own keys win over a window shortcut on the same key.
            switch (key->key()) {
            case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
            case Qt::Key_Delete: case Qt::Key_F2:
                if (!m_document->selection().isEmpty()) {
                    event->accept();
                    return true;
                }
                break;
            case Qt::Key_Escape:
                if (!m_document->selection().isEmpty() || m_drag != Drag::None) {
                    event->accept();
                    return true;
                }
                break;
            default:
                break;
            }
        }
    }
    return QAbstractScrollArea::event(event);
}

void DesignCanvas::keyPressEvent(QKeyEvent *event)
{
    // Any Ctrl, Alt or Meta combination goes to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (m_proof || mods != Qt::NoModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool selected = !m_document->selection().isEmpty();
    // Arrow steps are 100 micrometres, 1000 with Shift.
    const int step = shift ? 1000 : 100;
    QPoint delta;
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape cancels a drag first, otherwise clears the selection, and otherwise is ignored so
        // it can travel up to the window.
        if (m_drag != Drag::None)
            cancelDrag();
        else if (selected)
            m_document->clearSelection();
        else
            event->ignore();
        return;
    case Qt::Key_Left: delta = QPoint(-step, 0); break;
    case Qt::Key_Right: delta = QPoint(step, 0); break;
    case Qt::Key_Up: delta = QPoint(0, -step); break;
    case Qt::Key_Down: delta = QPoint(0, step); break;
    case Qt::Key_Delete:
        // Delete waits until no drag is under way, since the drag holds element indices.
        if (selected && m_drag == Drag::None)
            m_document->removeSelected();
        return;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        editInPlace();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (!selected) {
        QAbstractScrollArea::keyPressEvent(event); // the arrows scroll
        return;
    }
    // Exact steps, never snapped: the keys place what the grid cannot.
    if (m_drag == Drag::None)
        m_document->moveSelected(delta, true);
}

// --- editing in place ----------------------------------------------------------

bool DesignCanvas::editableInPlace(int index) const
{
    // Only fixed text can be typed on the card: labels, and QR codes whose content is not a field.
    if (index < 0 || index >= m_document->count())
        return false;
    const report::Element &e = m_document->element(index);
    return e.kind == ElementKind::Label || (e.kind == ElementKind::QrCode && e.field.isEmpty());
}

void DesignCanvas::editInPlace()
{
    const QList<int> &selection = m_document->selection();
    // Refused in proof mode, with an editor already open, during a drag, or unless exactly one
    // editable element is selected.
    if (m_proof || m_editor || m_drag != Drag::None || selection.size() != 1 || !editableInPlace(selection.first()))
        return;
    m_editorIndex = selection.first();
    // A child of the viewport, so placeEditor positions it in viewport coordinates and the view
    // clips it.
    auto *editor = new InPlaceEditor(viewport());
    editor->setObjectName(QStringLiteral("edtTextoNoCartao"));
    editor->setText(m_document->element(m_editorIndex).text);
    // Escape discards the text; editingFinished, from Enter or from losing focus, commits it.
    editor->cancelled = [this] { finishEditor(false); };
    connect(editor, &QLineEdit::editingFinished, this, [this] { finishEditor(true); });
    m_editor = editor;
    placeEditor();
    editor->selectAll();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void DesignCanvas::placeEditor()
{
    if (!m_editor || m_editorIndex < 0 || m_editorIndex >= m_document->count())
        return;
    const report::Element &e = m_document->element(m_editorIndex);
    const QRectF r = toViewport(QRectF(e.box));
    // Points become pixels at the current zoom: 10 points at 100 percent and 96 dpi are 3527.8
    // micrometres, about 13 pixels; the font never goes below 8.
    const int pixels = std::max(8, int(std::lround(e.font.pointSize * kMicrometresPerPoint * pixelsPerMicrometre())));
    QFont f = ui::fonts::withFallbacks(e.font.family, pixels, e.font.bold);
    f.setItalic(e.font.italic);
    m_editor->setFont(f);
    // Wide and tall enough to type in, whatever the box.
    const int height = std::max(int(std::lround(r.height())), QFontMetrics(f).height() + 6);
    const int width = std::max(int(std::lround(r.width())), 120);
    m_editor->setGeometry(int(std::lround(r.x())), int(std::lround(r.y())), width, height);
}

void DesignCanvas::finishEditor(bool commit)
{
    // m_editor is cleared and the editor disconnected before anything else, so the focus change
    // below, which can emit editingFinished, cannot enter this function again.
    QLineEdit *editor = m_editor;
    if (!editor)
        return;
    m_editor = nullptr;
    editor->disconnect(this);
    static_cast<InPlaceEditor *>(editor)->cancelled = nullptr;
    const QString text = editor->text();
    const int index = m_editorIndex;
    m_editorIndex = -1;
    // Focus returns to the canvas only when the editor held it, so a click elsewhere keeps its own
    // focus.
    if (editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->deleteLater(); // it may be inside its own key handler
    // Nothing is committed when cancelled, when the element has gone, or when the text is
    // unchanged.
    if (!commit || index < 0 || index >= m_document->count() || text == m_document->element(index).text)
        return;
    // changeSelected edits the selection, so the edited element is selected alone first.
    if (m_document->selection() != QList<int>{index})
        m_document->select({index});
    // The text is captured by value, as the editor is already on its way out.
    m_document->changeSelected(QStringLiteral("Editar %1").arg(m_document->element(index).name),
                               [text](report::Element &e) { e.text = text; });
}

} // namespace quorvel::designer
