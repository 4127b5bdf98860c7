#pragma once

#include "platform/report/DataPipeline.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QLineEdit> // QPointer needs the whole class where moc instantiates it
#include <QPointer>
#include <QRect>

#include <memory>

namespace quorvel::report {
class CardRenderer;
struct Element;
}

// The card on the designer's canvas: the side shown of the template being
// edited, drawn by the renderer that prints, at any zoom, with rulers in
// millimetres, the grid, the printer's unprintable edge shaded, and the
// selection's handles. Mouse and keys become edits of the document.
namespace quorvel::designer {

class TemplateDocument;

class DesignCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit DesignCanvas(TemplateDocument *document, QWidget *parent = nullptr);
    ~DesignCanvas() override;

    // The holder whose values fill the fields (a sample, or the one chosen
    // for the proof).
    void setData(std::shared_ptr<const report::DataPipeline> data, int record = 0);

    // Proof: the card exactly as it prints (no grid, edge, outlines or handles),
    // and no editing.
    void setProof(bool proof);
    bool isProof() const { return m_proof; }

    // Zoom as a percentage of the card's true size on this screen.
    double zoom() const { return m_zoom; }
    void setZoom(double percent); // 10..800
    void zoomToFit();
    bool fitsWindow() const { return m_fit; }

    bool gridVisible() const { return m_grid; }
    void setGridVisible(bool on);
    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on);

    // F2, Enter or a double-click: the selected text (label, or a QR code's
    // fixed data) edited in place; Enter commits, Escape cancels.
    void editInPlace();
    bool isEditingInPlace() const { return m_editor != nullptr; }

    static constexpr int kGridMicrometres = 1000;
    static constexpr int kUnprintableEdge = 1000;  // the card printer's edge
    static constexpr int kRulerPixels = 22;

    // Where a point of the card (micrometres) lies in the viewport, and back.
    QPointF toViewport(const QPointF &micrometres) const;
    QPointF toCard(const QPointF &viewportPoint) const;

Q_SIGNALS:
    void zoomChanged(double percent);
    void pointerMoved(const QPointF &millimetres); // for the status line

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override; // Tab walks the elements
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override; // the pointer leaving clears the rulers' mark

private:
    enum class Drag { None, Move, Resize, Band };

    void documentChanged();
    void updateScrollBars();
    double pixelsPerMicrometre() const;
    QRectF cardRectInViewport() const;
    int handleAt(const QPointF &viewportPoint) const; // 0..7 clockwise from top-left, or -1
    QRectF selectionBounds() const;                   // micrometres
    void paintRulers(QPainter &painter);
    void paintDecorations(QPainter &painter);
    void finishEditor(bool commit);
    int snap(double micrometres) const;

    QRect cardArea() const; // the viewport inside the rulers
    QSizeF cardPixels() const;
    QRectF toViewport(const QRectF &micrometres) const;
    void applyZoom(double percent, const QPointF &anchor); // `anchor` stays over the same point of the card
    const report::CardRenderer &renderer();
    void paintCard(QPainter &painter, const QRectF &card);
    bool showsNothing(const report::Element &e); // its box would be invisible on the card
    bool fieldIsBlank(const QString &field);
    bool beginDrag();
    void dragTo(const QPointF &viewportPoint, bool keepProportions);
    void cancelDrag();
    QString dragDescription() const;
    QRect resized(const QRect &start, QPointF delta, bool keepProportions) const;
    bool editableInPlace(int index) const;
    void placeEditor();
    void setPointer(const QPoint &viewportPoint);
    void updateCursor(const QPointF &viewportPoint);

    TemplateDocument *m_document;
    std::shared_ptr<const report::DataPipeline> m_data;
    int m_record = 0;
    std::shared_ptr<const report::CardRenderer> m_renderer; // rebuilt when the document changes
    bool m_proof = false;
    double m_zoom = 100;
    bool m_fit = true;
    bool m_grid = true;
    bool m_snap = true;

    bool m_rendererStale = true;
    // The part of the card inside the viewport as last painted: hovering,
    // the band and the selection repaint over it without the renderer.
    QImage m_cardImage;
    QRect m_cardImageRect;
    QRectF m_cardImageCard;
    bool m_cardImageStale = true;
    QSize m_cardSize;
    QHash<QString, bool> m_blankFields; // per field of the holder shown
    QPoint m_pointer{-1, -1};

    Drag m_drag = Drag::None;
    bool m_dragStarted = false;  // past the threshold: the document is in an interactive edit
    bool m_dragCancelled = false; // Escape: the rest of the drag is ignored
    int m_handle = -1;
    QPointF m_pressCard;            // micrometres
    QPoint m_pressViewport;
    QHash<int, QRect> m_startBoxes; // the boxes when the drag began
    QRectF m_band;                  // viewport
    QList<int> m_bandBase;          // the selection a Shift+band adds to
    QPointer<QLineEdit> m_editor;
    int m_editorIndex = -1;
};

} // namespace quorvel::designer
