/*
 * Keeps the card template being edited, which side is shown and which of that side's elements are
 * selected, and turns each edit into an undo step that stores whole states. Edits share one
 * pattern: take state(), change the list from editable(), then call push(), which finds out
 * whether the template really changed. Each step holds full before and after snapshots, and undo
 * or redo simply restores one of them. A drag is the exception: beginInteractive() saves the
 * start, setBoxesLive() changes boxes with no step, and endInteractive() pushes one step. Whether
 * the undo stack is clean is what reports the document as modified.
 */
#include "designer/TemplateDocument.h"

#include "platform/Failure.h"
#include "platform/report/TemplateFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <climits>

namespace quorvel::designer {

namespace {

// Runs of arrow presses on the same selection merge into one step.
constexpr int kMoveByKeysId = 1;

// Smallest box covering every box, with each right or bottom edge taken as x + width, not
// QRect::right(). For (0,0,10,10) and (20,5,5,5) it gives QRect(0,0,25,10). An empty list gives a
// null QRect.
QRect boundsOf(const QList<QRect> &boxes)
{
    if (boxes.isEmpty())
        return {};
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const QRect &b : boxes) {
        left = std::min(left, b.x());
        top = std::min(top, b.y());
        right = std::max(right, b.x() + b.width());
        bottom = std::max(bottom, b.y() + b.height());
    }
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

// One undo step holding the full document state before and after an edit, so undo and redo need no
// knowledge of what the edit was.
class SnapshotCommand : public QUndoCommand
{
public:
    SnapshotCommand(TemplateDocument *document, TemplateDocument::State before, TemplateDocument::State after,
                    const QString &text, int mergeId)
        : QUndoCommand(text), m_document(document), m_before(std::move(before)), m_after(std::move(after)),
          m_mergeId(mergeId)
    {
    }

    // QUndoStack merges a new step into the top one only when both ids are equal and not -1, so an
    // id of -1 keeps every step separate.
    int id() const override { return m_mergeId; }
    void undo() override { m_document->restore(m_before); }
    void redo() override
    {
        // The document is already in this state when the step is pushed.
        if (m_first) {
            m_first = false;
            return;
        }
        m_document->restore(m_after);
    }
    // The stack calls this only when the ids already match. The next step joins this one only if
    // it starts from the side and selection this one ended at, so picking other elements between
    // arrow presses starts a new step. The merged step keeps its own before-state and takes the
    // newer after-state.
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const SnapshotCommand *>(other);
        if (next->m_mergeId != m_mergeId || next->m_before.selection != m_after.selection
            || next->m_before.side != m_after.side)
            return false;
        m_after = next->m_after;
        return true;
    }

private:
    TemplateDocument *m_document;
    TemplateDocument::State m_before;
    TemplateDocument::State m_after;
    int m_mergeId;
    // QUndoStack::push calls redo() at once, and that first call must not restore anything.
    bool m_first = true;
};

// The document starts as a blank card with an empty, clean stack. Every change in the stack's
// clean state is passed on as modifiedChanged.
TemplateDocument::TemplateDocument(QObject *parent) : QObject(parent), m_undo(new QUndoStack(this))
{
    m_definition = blankCard();
    connect(m_undo, &QUndoStack::cleanChanged, this, [this](bool clean) { Q_EMIT modifiedChanged(!clean); });
}

TemplateDocument::~TemplateDocument()
{
    // The stack clears itself as it goes and says so; no one listens by then.
    m_undo->blockSignals(true);
}

// Default template: paper 85000 by 54000 in landscape, and one band as tall as the paper.
ReportDefinition TemplateDocument::blankCard()
{
    ReportDefinition d;
    d.name = QStringLiteral("Modelo");
    d.pipeline = QStringLiteral("UnicoImprime");
    d.page.paperWidth = 85000;
    d.page.paperHeight = 54000;
    d.page.landscape = true;
    d.page.documentName = QStringLiteral("Crachá");
    d.bandHeight = 54000;
    return d;
}

// The stack is cleared before the definition is replaced, so no old step can restore into the new
// template. Clearing m_interactive also means a drag that was still open cannot push its stale
// start state later.
void TemplateDocument::reset(const ReportDefinition &definition, const QString &path)
{
    m_interactive = false;
    m_undo->clear();
    m_definition = definition;
    m_path = path;
    m_side = CardSide::Front;
    m_selection.clear();
    // The loaded template counts as unmodified until the next edit.
    m_undo->setClean();
    Q_EMIT sideChanged();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
    Q_EMIT modifiedChanged(false);
}

// Only the stored path changes: no signal is sent and the modified state stays as it is.
void TemplateDocument::setFilePath(const QString &path)
{
    m_path = path;
}

bool TemplateDocument::isModified() const
{
    return !m_undo->isClean();
}

// The current position in the stack becomes the saved one. Undoing or redoing away from it makes
// isModified() true again.
void TemplateDocument::markSaved()
{
    m_undo->setClean();
}

// The selection is cleared because its indices point into the old side's list. Changing side is
// not an undo step.
void TemplateDocument::setSide(CardSide side)
{
    if (side == m_side)
        return;
    m_side = side;
    m_selection.clear();
    Q_EMIT sideChanged();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

// --- selection ---------------------------------------------------------------

void TemplateDocument::select(const QList<int> &indices)
{
    // Indices out of range and repeated indices are dropped, and the given order is kept. That
    // order matters because restack treats the last entry as the current element. Selection
    // changes alone are never undo steps.
    QList<int> s;
    for (int i : indices)
        if (i >= 0 && i < count() && !s.contains(i))
            s.append(i);
    if (s == m_selection)
        return;
    m_selection = s;
    Q_EMIT selectionChanged();
}

// An index added this way goes last. An index that does not exist is dropped by select().
void TemplateDocument::toggleSelected(int index)
{
    QList<int> s = m_selection;
    if (s.contains(index))
        s.removeAll(index);
    else
        s.append(index);
    select(s);
}

void TemplateDocument::selectAll()
{
    QList<int> s;
    for (int i = 0; i < count(); ++i)
        s.append(i);
    select(s);
}

// Moves to the next or previous element and wraps around. Adding count() - 1 instead of
// subtracting 1 keeps the modulo non-negative: with 3 elements, going back from 0 gives (0 + 2) %
// 3 = 2, and going forward from 2 gives 3 % 3 = 0.
void TemplateDocument::selectNext(bool backwards)
{
    if (count() == 0)
        return;
    const int at = current();
    int next;
    if (at < 0)
        next = backwards ? count() - 1 : 0;
    else
        next = (at + (backwards ? count() - 1 : 1)) % count();
    select({next});
}

// The element's box grown by the tolerance on every side. A line of zero height still gets a hit
// area 2 × tolerance tall.
QRectF TemplateDocument::hitBox(const Element &e, double tolerance)
{
    QRectF r(e.box.x(), e.box.y(), e.box.width(), e.box.height());
    return r.adjusted(-tolerance, -tolerance, tolerance, tolerance);
}

// Searches from the last element down, so the one drawn on top wins. Returns -1 when nothing is
// hit.
int TemplateDocument::elementAt(const QPointF &point, double tolerance) const
{
    for (int i = count() - 1; i >= 0; --i) {
        const Element &e = element(i);
        if (!hitBox(e, tolerance).contains(point))
            continue;
        // Only a line with both width and height above zero is slanted, which also keeps len2
        // above zero. Horizontal and vertical lines are judged by the box test alone. A rising
        // line runs from bottom-left to top-right, and any other line from top-left to
        // bottom-right.
        if (e.kind == ElementKind::Line && e.box.width() > 0 && e.box.height() > 0) {
            // A slanted line is hit near itself, not anywhere in its box.
            const QPointF a(e.box.x(), e.shape.rising ? e.box.y() + e.box.height() : e.box.y());
            const QPointF b(e.box.x() + e.box.width(), e.shape.rising ? e.box.y() : e.box.y() + e.box.height());
            const QPointF d = b - a;
            const double len2 = QPointF::dotProduct(d, d);
            // Projects the point onto the segment, clamping to its ends. Example: box
            // (0,0,100,100), not rising, point (50,60): t = 0.55, nearest is (55,55), and the
            // squared distance is 50. With tolerance 5 and stroke 0 the limit is 25, so the line
            // is not hit.
            const double t = std::clamp(QPointF::dotProduct(point - a, d) / len2, 0.0, 1.0);
            const QPointF nearest = a + t * d;
            const QPointF off = point - nearest;
            if (QPointF::dotProduct(off, off) > std::max(tolerance, e.shape.strokeWidth / 2.0 + tolerance)
                                                    * std::max(tolerance, e.shape.strokeWidth / 2.0 + tolerance))
                continue;
        }
        return i;
    }
    return -1;
}

// The rubber band is normalised so a drag works in any direction. A tolerance of 1 gives
// zero-height lines a non-empty area, since an empty QRectF never intersects anything.
QList<int> TemplateDocument::elementsIn(const QRectF &band) const
{
    QList<int> out;
    const QRectF b = band.normalized();
    for (int i = 0; i < count(); ++i)
        if (hitBox(element(i), 1).intersects(b))
            out.append(i);
    return out;
}

// --- undo ---------------------------------------------------------------------

TemplateDocument::State TemplateDocument::state() const
{
    // A full copy of the definition, side and selection, as stored in the undo steps.
    return State{m_definition, m_side, m_selection};
}

// sideChanged is sent only when the snapshot is for the other side, while changed and
// selectionChanged are always sent.
void TemplateDocument::restore(const State &s)
{
    const bool sideMoved = s.side != m_side;
    m_definition = s.definition;
    m_side = s.side;
    m_selection = s.selection;
    if (sideMoved)
        Q_EMIT sideChanged();
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

// Runs before every comparison in push(), so hasBack is always derived from the back list and
// never set on its own.
void TemplateDocument::afterEdit()
{
    // An empty back is no back: the card prints one side.
    m_definition.hasBack = !m_definition.backElements.isEmpty();
}

// Three outcomes. If nothing changed, it does nothing. If only the selection changed, listeners
// hear of it but no step is added. Otherwise one step is pushed, with the current state as its
// after-state. Callers must have taken `before` before changing anything.
void TemplateDocument::push(const State &before, const QString &description, int mergeId)
{
    afterEdit();
    if (before.definition.sameAs(m_definition) && before.selection == m_selection)
        return;
    if (before.definition.sameAs(m_definition)) {
        // Nothing in the template changed: no step, just the selection.
        Q_EMIT selectionChanged();
        return;
    }
    m_undo->push(new SnapshotCommand(this, before, state(), description, mergeId));
    Q_EMIT changed();
    Q_EMIT selectionChanged();
}

// --- names ------------------------------------------------------------------

QString TemplateDocument::kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Label: return QStringLiteral("Texto");
    case ElementKind::DataText: return QStringLiteral("Campo");
    case ElementKind::Picture: return QStringLiteral("Imagem");
    case ElementKind::DataPicture: return QStringLiteral("Foto");
    case ElementKind::QrCode: return QStringLiteral("QRCode");
    case ElementKind::Rectangle: return QStringLiteral("Retangulo");
    case ElementKind::RoundedRectangle: return QStringLiteral("RetanguloArredondado");
    case ElementKind::Ellipse: return QStringLiteral("Elipse");
    case ElementKind::Line: return QStringLiteral("Linha");
    }
    return QStringLiteral("Elemento");
}

// Compares names without regard to case and across both sides, so names stay unique on the whole
// card. `except` is an index on the current side only and lets an element keep its own name.
bool TemplateDocument::nameInUse(const QString &name, int except) const
{
    for (const CardSide side : {CardSide::Front, CardSide::Back}) {
        const QList<Element> &list = report::elementsOf(m_definition, side);
        for (int i = 0; i < list.size(); ++i)
            if (!(side == m_side && i == except) && list[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

// Tries numbers from 1 up and returns the first name not in use: "Texto1", or "Texto2" if that one
// is taken.
QString TemplateDocument::freeName(const QString &prefix) const
{
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!nameInUse(name))
            return name;
    }
}

QStringList TemplateDocument::textFields()
{
    return {QStringLiteral("ID"),           QStringLiteral("NOME"),      QStringLiteral("PRIMEIRO_NOME"),
            QStringLiteral("CARGO_FUNCAO"), QStringLiteral("SETOR"),     QStringLiteral("DATA_ADMISSAO"),
            QStringLiteral("DATA_NASC"),    QStringLiteral("CPF"),       QStringLiteral("RG"),
            QStringLiteral("PAI"),          QStringLiteral("MAE"),       QStringLiteral("VALIDADE"),
            QStringLiteral("IMPRIME"),      QStringLiteral("VIA")};
}

// --- edits ------------------------------------------------------------------

int TemplateDocument::addElement(Element e)
{
    const State before = state();
    if (e.name.trimmed().isEmpty() || nameInUse(e.name))
        e.name = freeName(kindName(e.kind));
    if (e.kind == ElementKind::DataText || e.kind == ElementKind::DataPicture || !e.field.isEmpty())
        e.pipeline = m_definition.pipeline;
    const QString description = QStringLiteral("Inserir ") + e.name;
    editable().append(std::move(e));
    m_selection = {count() - 1};
    push(before, description);
    return count() - 1;
}

// Removes from the highest index down, so each removal leaves the indices still to be removed in
// place. With {1,3} selected, 3 goes first, then 1. The description reads the names before
// anything is removed.
void TemplateDocument::removeSelected()
{
    if (m_selection.isEmpty())
        return;
    const State before = state();
    QList<int> order = m_selection;
    std::sort(order.begin(), order.end(), std::greater<int>());
    const QString description = order.size() == 1 ? QStringLiteral("Excluir ") + element(order.first()).name
                                                  : QStringLiteral("Excluir %1 elementos").arg(order.size());
    for (int i : order)
        editable().removeAt(i);
    m_selection.clear();
    push(before, description);
}

// Locked elements stay put. When every selected element is locked, or the delta is zero, no step
// is made. Arrow-key moves share a merge id so a run of presses undoes as one step, while mouse
// moves use -1.
void TemplateDocument::moveSelected(QPoint delta, bool byKeys)
{
    QList<int> movable;
    for (int i : std::as_const(m_selection))
        if (!element(i).locked)
            movable.append(i);
    if (movable.isEmpty() || delta.isNull())
        return;
    const State before = state();
    for (int i : movable)
        editable()[i].box.translate(delta);
    const QString description = movable.size() == 1 ? QStringLiteral("Mover ") + element(movable.first()).name
                                                    : QStringLiteral("Mover %1 elementos").arg(movable.size());
    push(before, description, byKeys ? kMoveByKeysId : -1);
}

// The change runs on each selected element. If it changes nothing, push() adds no step.
void TemplateDocument::changeSelected(const QString &description, const std::function<void(Element &)> &change)
{
    if (m_selection.isEmpty())
        return;
    const State before = state();
    for (int i : std::as_const(m_selection))
        change(editable()[i]);
    push(before, description);
}

// Width and height are clamped at zero. If the requested size equals the old size, the step is
// named a move, otherwise a resize.
void TemplateDocument::setBox(int index, const QRect &box)
{
    if (index < 0 || index >= count() || element(index).box == box)
        return;
    const State before = state();
    editable()[index].box = QRect(box.x(), box.y(), std::max(0, box.width()), std::max(0, box.height()));
    const bool moved = box.size() == report::elementsOf(before.definition, m_side).value(index).box.size();
    push(before, (moved ? QStringLiteral("Mover ") : QStringLiteral("Redimensionar ")) + element(index).name);
}

void TemplateDocument::setLocked(bool locked)
{
    changeSelected(locked ? QStringLiteral("Bloquear") : QStringLiteral("Desbloquear"),
                   [locked](Element &e) { e.locked = locked; });
}

namespace {

// Moves the selected elements one place up (or down) the drawing order,
// keeping their order among themselves; returns the new selection.
QList<int> restack(QList<Element> &list, const QList<int> &selected, bool up, bool toEnd)
{
    // Works on a permutation of indices and then rebuilds the list, so no element is copied twice
    // and the new selection positions are known.
    const int n = int(list.size());
    QList<bool> chosen(n, false);
    for (int i : selected)
        chosen[i] = true;
    QList<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    if (toEnd) {
        // Stable partition moves every chosen element to the end (up) or the start (down), keeping
        // relative order within both groups.
        std::stable_partition(order.begin(), order.end(), [&](int i) { return up ? !chosen[i] : chosen[i]; });
    } else if (up) {
        // Scanning from the top down, each chosen element swaps with the unchosen one above it, so
        // a chosen block moves one place as a unit. With A and B chosen, [A,B,C] becomes [C,A,B].
        for (int p = n - 2; p >= 0; --p)
            if (chosen[order[p]] && !chosen[order[p + 1]])
                std::swap(order[p], order[p + 1]);
    } else {
        for (int p = 1; p < n; ++p)
            if (chosen[order[p]] && !chosen[order[p - 1]])
                std::swap(order[p], order[p - 1]);
    }
    QList<Element> out;
    out.reserve(n);
    QList<int> newSelection;
    for (int p = 0; p < n; ++p) {
        out.append(list[order[p]]);
        if (chosen[order[p]])
            newSelection.append(p);
    }
    list = out;
    // The current element stays the last of the selection.
    if (!selected.isEmpty()) {
        // Finds where the old current element ended up and puts it back at the end of the new
        // selection, since newSelection is otherwise in drawing order.
        const int current = int(order.indexOf(selected.constLast()));
        newSelection.removeAll(current);
        newSelection.append(current);
    }
    return newSelection;
}

} // namespace

void TemplateDocument::bringForward()
{
    if (m_selection.isEmpty())
        return;
    const State before = state();
    // Changes the list and the selection together, so the step's after-state keeps the same
    // elements selected at their new indices.
    m_selection = restack(editable(), m_selection, true, false);
    push(before, QStringLiteral("Trazer para a frente"));
}

void TemplateDocument::sendBackward()
{
    if (m_selection.isEmpty())
        return;
    const State before = state();
    m_selection = restack(editable(), m_selection, false, false);
    push(before, QStringLiteral("Enviar para trás"));
}

void TemplateDocument::bringToFront()
{
    if (m_selection.isEmpty())
        return;
    const State before = state();
    m_selection = restack(editable(), m_selection, true, true);
    push(before, QStringLiteral("Trazer para o topo"));
}

void TemplateDocument::sendToBack()
{
    if (m_selection.isEmpty())
        return;
    const State before = state();
    m_selection = restack(editable(), m_selection, false, true);
    push(before, QStringLiteral("Enviar para o fundo"));
}

// Locked elements still count toward the reference bounds but are not moved. Aligning to the
// selection needs at least two selected elements.
void TemplateDocument::align(Align how, bool toCard)
{
    QList<int> movable;
    QList<QRect> boxes;
    for (int i : std::as_const(m_selection)) {
        boxes.append(element(i).box);
        if (!element(i).locked)
            movable.append(i);
    }
    // Alone, an element aligns to the card.
    if (movable.isEmpty() || (!toCard && m_selection.size() < 2))
        return;
    const QRect ref = toCard ? QRect(QPoint(0, 0), cardSize()) : boundsOf(boxes);
    const State before = state();
    for (int i : movable) {
        QRect &b = editable()[i].box;
        switch (how) {
        case Align::Left: b.moveLeft(ref.x()); break;
        // Integer division drops half units: with a reference at x 0 and width 100, a box of width
        // 30 goes to 35.
        case Align::Center: b.moveLeft(ref.x() + (ref.width() - b.width()) / 2); break;
        case Align::Right: b.moveLeft(ref.x() + ref.width() - b.width()); break;
        case Align::Top: b.moveTop(ref.y()); break;
        case Align::Middle: b.moveTop(ref.y() + (ref.height() - b.height()) / 2); break;
        case Align::Bottom: b.moveTop(ref.y() + ref.height() - b.height()); break;
        }
    }
    // Indexed by int(how), so these entries must stay in the order of Align's values.
    static const char *const names[] = {"Alinhar à esquerda", "Centralizar", "Alinhar à direita",
                                        "Alinhar ao topo",   "Centralizar na vertical", "Alinhar à base"};
    push(before, QString::fromUtf8(names[int(how)]));
}

// Needs three movable elements between themselves, or one against the card. Elements are sorted by
// position, stably, and then laid out with equal gaps, which may be negative when they overlap.
void TemplateDocument::distribute(Distribute how, bool toCard)
{
    QList<int> items;
    for (int i : std::as_const(m_selection))
        if (!element(i).locked)
            items.append(i);
    if (items.size() < (toCard ? 1 : 3))
        return;
    const bool horizontal = how == Distribute::Horizontally;
    auto start = [&](int i) { return horizontal ? element(i).box.x() : element(i).box.y(); };
    auto extent = [&](int i) { return horizontal ? element(i).box.width() : element(i).box.height(); };
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) { return start(a) < start(b); });
    // 64-bit values keep the sum of extents from overflowing int.
    qint64 from, to;
    if (toCard) {
        from = 0;
        to = horizontal ? cardSize().width() : cardSize().height();
    } else {
        from = start(items.first());
        to = 0;
        for (int i : items)
            to = std::max<qint64>(to, start(i) + extent(i));
    }
    qint64 total = 0;
    for (int i : items)
        total += extent(i);
    // Equal gaps between the elements (and, to the card, at its edges too).
    const int gaps = toCard ? int(items.size()) + 1 : int(items.size()) - 1;
    const double gap = double(to - from - total) / gaps;
    const State before = state();
    // Positions are kept as doubles and rounded one by one, so rounding does not build up. Three
    // boxes 10 wide from 0 to 100 get a gap of 35 and land at 0, 45 and 90. Two boxes 10 wide on a
    // card 100 wide get a gap of 26.67 and land at 27 and 63.
    double at = from + (toCard ? gap : 0);
    for (int i : items) {
        QRect &b = editable()[i].box;
        if (horizontal)
            b.moveLeft(int(std::lround(at)));
        else
            b.moveTop(int(std::lround(at)));
        at += extent(i) + gap;
    }
    push(before, horizontal ? QStringLiteral("Distribuir na horizontal") : QStringLiteral("Distribuir na vertical"));
}

// Serialises the template's settings together with the selected elements in drawing order, put in
// the front list whichever side they came from. Returns empty bytes when nothing is selected, and
// duplicate() checks for that.
QByteArray TemplateDocument::copySelection() const
{
    if (m_selection.isEmpty())
        return {};
    ReportDefinition clip = m_definition;
    clip.hasBack = false;
    clip.backElements.clear();
    clip.elements.clear();
    QList<int> order = m_selection;
    std::sort(order.begin(), order.end());
    for (int i : order) {
        Element e = element(i);
        if (!e.pipeline.isEmpty())
            e.pipeline = clip.pipeline;
        clip.elements.append(e);
    }
    return report::writeTemplate(clip);
}

// Bytes that do not parse, or a clip with no elements, return false and change nothing. Otherwise
// every pasted element goes on the current side and becomes the new selection, in one step.
bool TemplateDocument::paste(const QByteArray &bytes)
{
    ReportDefinition clip;
    try {
        clip = report::parseTemplate(bytes);
    } catch (const Failure &) {
        return false;
    }
    if (clip.elements.isEmpty())
        return false;
    const State before = state();
    QList<int> pasted;
    for (Element e : std::as_const(clip.elements)) {
        // Offsets each copy by 1000 on both axes so it does not land exactly on top of its source.
        e.box.translate(1000, 1000);
        if (!e.field.isEmpty() || e.kind == ElementKind::DataText || e.kind == ElementKind::DataPicture)
            e.pipeline = m_definition.pipeline;
        // Elements are appended one at a time, so a name is also checked against the elements
        // pasted before it.
        if (e.name.isEmpty() || nameInUse(e.name))
            e.name = freeName(kindName(e.kind));
        editable().append(e);
        pasted.append(count() - 1);
    }
    m_selection = pasted;
    push(before, pasted.size() == 1 ? QStringLiteral("Colar ") + element(pasted.first()).name
                                    : QStringLiteral("Colar %1 elementos").arg(pasted.size()));
    return true;
}

// Goes through the clipboard format, so the copies get the paste offset, new names and the current
// pipeline.
void TemplateDocument::duplicate()
{
    const QByteArray bytes = copySelection();
    if (!bytes.isEmpty())
        paste(bytes);
}

// For edits to the whole template. The change may shorten the current side's list, so indices past
// its end are dropped from the selection.
void TemplateDocument::changeTemplate(const QString &description, const std::function<void(ReportDefinition &)> &change)
{
    const State before = state();
    change(m_definition);
    // The selection still names elements that exist.
    QList<int> s;
    for (int i : std::as_const(m_selection))
        if (i < count())
            s.append(i);
    m_selection = s;
    push(before, description);
}

// Throws Failure with a message naming the file, and assigns the outputs only if every check
// passes. The size read from the header limits the pixel count before any decoding. Auto-transform
// applies the file's orientation. Large images are scaled to fit 4096 × 4096 and kept as 32-bit,
// and the PNG must stay within 8 MiB.
void TemplateDocument::readPictureFile(const QString &path, QByteArray &png, QImage &image)
{
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        throw Failure(QStringLiteral("O arquivo %1 não é uma imagem PNG ou JPEG que se possa ler").arg(shown));
    QImage read = reader.read();
    if (read.isNull())
        throw Failure(QStringLiteral("O arquivo %1 não é uma imagem PNG ou JPEG que se possa ler: %2")
                          .arg(shown, reader.errorString()));
    if (read.width() > 4096 || read.height() > 4096)
        read = read.scaled(4096, 4096, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    read = read.convertToFormat(read.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!read.save(&buffer, "PNG") || bytes.size() > 8 * 1024 * 1024)
        throw Failure(QStringLiteral("A imagem %1 é grande demais para um modelo (até 8 MB em PNG)").arg(shown));
    png = bytes;
    image = read;
}

// Builds an element with the default content and size for its kind. It is neither named nor added
// here: addElement() does both.
Element TemplateDocument::newElement(ElementKind kind, QPoint topLeft)
{
    Element e;
    e.kind = kind; // named when added
    e.font.family = QStringLiteral("Arial");
    e.font.pointSize = 10;
    QSize size(30000, 5000);
    switch (kind) {
    case ElementKind::Label:
        e.text = QStringLiteral("Texto");
        break;
    case ElementKind::DataText:
        e.field = QStringLiteral("NOME");
        size = QSize(50000, 5000);
        e.shrinkToFit = true;
        break;
    case ElementKind::Picture:
        size = QSize(20000, 20000);
        break;
    case ElementKind::DataPicture:
        e.field = QStringLiteral("FOTO");
        size = QSize(16018, 22382); // the installed cards' photo box, 3:4
        break;
    case ElementKind::QrCode:
        e.text = QStringLiteral("Quorvel");
        e.qr.level = report::QrLevel::Q;
        e.qr.moduleSize = 600;
        e.qr.quietZone = 600;
        e.qr.caption = false;
        e.font.pointSize = 6;
        size = QSize(16000, 16000);
        break;
    case ElementKind::Rectangle:
    case ElementKind::RoundedRectangle:
        size = QSize(30000, 15000);
        break;
    case ElementKind::Ellipse:
        size = QSize(20000, 20000);
        break;
    case ElementKind::Line:
        size = QSize(40000, 0);
        break;
    }
    e.box = QRect(topLeft, size);
    return e;
}

// --- drag ---------------------------------------------------------------------

void TemplateDocument::beginInteractive()
{
    m_before = state();
    m_interactive = true;
}

// Changes boxes with no undo step on every mouse move. It is ignored outside a drag, and indices
// that do not exist are skipped.
void TemplateDocument::setBoxesLive(const QHash<int, QRect> &boxes)
{
    if (!m_interactive)
        return;
    for (auto it = boxes.constBegin(); it != boxes.constEnd(); ++it)
        if (it.key() >= 0 && it.key() < count())
            editable()[it.key()].box = QRect(it.value().x(), it.value().y(), std::max(0, it.value().width()),
                                             std::max(0, it.value().height()));
    Q_EMIT changed();
}

// Pushes the whole drag as one step. If the boxes end where they started, push() adds no step.
void TemplateDocument::endInteractive(const QString &description)
{
    if (!m_interactive)
        return;
    m_interactive = false;
    push(m_before, description);
}

} // namespace quorvel::designer
