/*
 * Tests that the design canvas turns the operator's clicks, drags, keys and wheel into changes on
 * a TemplateDocument. Each test builds a fresh `Designer` fixture and drives the canvas's viewport
 * with QTest events. It then checks the document's selection, element boxes, undo-stack count and
 * undo text. Card positions are micrometres in the document and millimetres in the helpers, and
 * `at` and `travel` convert between card and screen through the canvas's own mapping. Because of
 * that, expected values follow whatever zoom the canvas applies.
 */
#include "designer/DesignCanvas.h"
#include "designer/TemplateDocument.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using quorvel::designer::DesignCanvas;
using quorvel::designer::TemplateDocument;
using quorvel::report::Element;
using quorvel::report::ElementKind;

namespace {

// Builds an element from a box in whole millimetres, scaling each field by 1000 to the micrometres
// the document stores; {10, 10, 30, 6} becomes 10000, 10000, 30000, 6000. Only rectangles get a
// fill.
Element element(ElementKind kind, const QString &name, const QRect &mm, const QString &text = {})
{
    Element e;
    e.kind = kind;
    e.name = name;
    e.box = QRect(mm.x() * 1000, mm.y() * 1000, mm.width() * 1000, mm.height() * 1000);
    e.text = text;
    if (kind == ElementKind::Rectangle)
        e.shape.fill = Qt::gray;
    return e;
}

// A card of three: a label, a filled rectangle beside it, and a locked label
// under the first; the canvas at 200 %, in a window with an edit after it in
// the tab order.
struct Designer
{
    // Declared before `window`, so it is destroyed after it, and the canvas holding its address
    // never outlives it.
    TemplateDocument document;
    QWidget window;
    // Parented to `window` through the layout, which deletes it; the fixture only keeps the
    // pointer.
    DesignCanvas *canvas = nullptr;
    QLineEdit *after = nullptr;

    Designer()
    {
        auto definition = TemplateDocument::blankCard();
        definition.elements = {element(ElementKind::Label, QStringLiteral("Label1"), {10, 10, 30, 6}, QStringLiteral("Nome")),
                               element(ElementKind::Rectangle, QStringLiteral("Shape1"), {50, 10, 20, 10}),
                               element(ElementKind::Label, QStringLiteral("Label2"), {10, 30, 30, 6}, QStringLiteral("Fixo"))};
        // The third element is locked; the tests below expect keys and drags to leave it in place
        // while it can still be selected.
        definition.elements[2].locked = true;
        document.reset(definition);
        auto *layout = new QVBoxLayout(&window);
        canvas = new DesignCanvas(&document);
        after = new QLineEdit;
        layout->addWidget(canvas);
        layout->addWidget(after);
        window.resize(900, 700);
        window.show();
        // Key events sent to the canvas need the window active and the canvas focused, so both are
        // set here rather than left to the platform.
        QApplication::setActiveWindow(&window);
        canvas->setZoom(200);
        canvas->setFocus();
    }

    QWidget *viewport() const { return canvas->viewport(); }
    QRect box(int index) const { return document.element(index).box; }
    int steps() const { return document.undoStack()->count(); }
    // Where a point of the card, in millimetres, lies on the screen.
    QPoint at(double xMm, double yMm) const { return canvas->toViewport(QPointF(xMm * 1000, yMm * 1000)).toPoint(); }
    // Micrometres the pointer travels from `from` to `to`.
    QPointF travel(const QPoint &from, const QPoint &to) const { return canvas->toCard(to) - canvas->toCard(from); }

    // Presses and releases at one viewport point, so it never crosses the drag threshold a real
    // drag needs.
    void click(const QPoint &pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, mods, pos);
    }
    // The operator's drag: pressed, moved in steps with the button down, released.
    void drag(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers mods = Qt::NoModifier, bool escape = false)
    {
        // Four equal moves; from (0,0) to (40,20) they land at (10,5), (20,10), (30,15) and
        // (40,20). Each reports no changed button but the left one held, as a real drag does.
        QTest::mousePress(viewport(), Qt::LeftButton, mods, from);
        for (int i = 1; i <= 4; ++i) {
            const QPoint pos = from + (to - from) * i / 4;
            QMouseEvent move(QEvent::MouseMove, pos, viewport()->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(viewport(), &move);
        }
        // Escape arrives while the button is still down, so the drag is cancelled before the
        // release reaches the canvas.
        if (escape)
            QTest::keyClick(canvas, Qt::Key_Escape);
        QTest::mouseRelease(viewport(), Qt::LeftButton, mods, to);
    }
};

int snapped(double micrometres)
{
    // Rounds to the nearest whole millimetre, halves away from zero: 12480 gives 12000, 12500
    // gives 13000, -5200 gives -5000.
    return int(std::lround(micrometres / 1000)) * 1000;
}

// Types as the operator does; QTest::keyClicks cannot type accented letters.
void type(QWidget *w, const QString &text)
{
    // ASCII goes through keyClick; any other character is sent as a key event that carries only
    // its text.
    for (QChar ch : text) {
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

} // namespace

class TestDesignCanvas : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Selecting by click and by band never adds an undo step.
    void clicksAndBandSelect()
    {
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.click(d.at(20, 12));
        QCOMPARE(d.document.selection(), QList<int>{0});
        d.click(d.at(60, 15), Qt::ShiftModifier);
        QCOMPARE(d.document.selection(), (QList<int>{0, 1}));
        d.click(d.at(20, 12), Qt::ShiftModifier);
        QCOMPARE(d.document.selection(), QList<int>{1});
        d.click(d.at(80, 50));
        QVERIFY(d.document.selection().isEmpty());

        // A band from the empty corner over both labels, not the rectangle.
        d.drag(d.at(5, 5), d.at(45, 40));
        // The band covers both labels but not the rectangle; the locked label is still selected.
        QCOMPARE(d.document.selection(), (QList<int>{0, 2}));
        // Shift+band adds to what is selected.
        d.click(d.at(60, 15));
        // This band overlaps only part of Label1, from 5 to 15 mm across a label spanning 10 to
        // 40, and still picks it. Shift appends it after the rectangle already selected, hence {1,
        // 0}.
        d.drag(d.at(5, 8), d.at(15, 14), Qt::ShiftModifier);
        QCOMPARE(d.document.selection(), (QList<int>{1, 0}));
        QCOMPARE(d.steps(), 0);
    }

    void dragMovesSnappedInOneStep()
    {
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        // A pixel offset that does not fall on the millimetre grid, so snapping changes the
        // result.
        const QPoint from = d.at(20, 12), to = from + QPoint(37, 23);
        const QPointF moved = d.travel(from, to);
        d.drag(from, to);
        // The new corner is the old one plus the pointer's travel, snapped; a travel of 6.3 by 4.1
        // mm puts it at 16000, 14000.
        QCOMPARE(d.box(0), QRect(snapped(10000 + moved.x()), snapped(10000 + moved.y()), 30000, 6000));
        QCOMPARE(d.steps(), 1);
        QCOMPARE(d.document.undoStack()->undoText(), QStringLiteral("Mover Label1"));

        // Several move together, by the current one's snapped corner;
        // the locked one stays.
        d.click(d.at(60, 15), Qt::ShiftModifier);
        // All three are now selected, the locked label included.
        d.click(d.at(20, 32), Qt::ShiftModifier);
        const QRect label = d.box(0), shape = d.box(1), locked = d.box(2);
        const QPoint grip = d.at(60, 15);
        const QPointF travelled = d.travel(grip, grip + QPoint(-41, 30));
        d.drag(grip, grip + QPoint(-41, 30));
        // The whole selection moves by the grabbed rectangle's own snapped shift, not by the raw
        // travel.
        const QPoint delta =
            QPoint(snapped(shape.x() + travelled.x()), snapped(shape.y() + travelled.y())) - shape.topLeft();
        QVERIFY(!delta.isNull());
        QCOMPARE(d.box(1), shape.translated(delta));
        QCOMPARE(d.box(0), label.translated(delta));
        QCOMPARE(d.box(2), locked);
        // The text counts the two elements that moved, not the three selected.
        QCOMPARE(d.document.undoStack()->undoText(), QStringLiteral("Mover 2 elementos"));
        QCOMPARE(d.steps(), 2);

        // Escape puts them back and leaves no step.
        const QRect before = d.box(1);
        // A point 5 mm inside the rectangle's current box, so the press grabs it wherever the
        // previous drag left it.
        const QPoint inside = d.at(before.x() / 1000.0 + 5, before.y() / 1000.0 + 5);
        d.drag(inside, inside + QPoint(60, 30), Qt::NoModifier, true);
        QCOMPARE(d.box(1), before);
        QCOMPARE(d.box(0), label.translated(delta));
        QCOMPARE(d.steps(), 2);
        QVERIFY(!d.document.isInteractive());
    }

    void handleResizes_data()
    {
        // 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left, 7
        // left, matching `corners` below.
        QTest::addColumn<int>("handle"); // clockwise from the top-left corner
        QTest::addColumn<QPointF>("byMm");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QRect>("expected");
        // Label1 is 10,10 30 x 6 mm; the dragged edges land on the grid.
        QTest::newRow("bottom-right") << 4 << QPointF(10.4, 4.3) << false << QRect(10000, 10000, 40000, 10000);
        // The right edge goes to 55.2 and snaps to 55, so the width is 45. The 30:6 ratio then
        // makes the height 45 * 6 / 30 = 9.
        QTest::newRow("bottom-right, Shift keeps proportions") << 4 << QPointF(15.2, 0.8) << true << QRect(10000, 10000, 45000, 9000);
        // The left edge snaps from -4.8 to -5, giving a width of 45 and a height of 9. The
        // bottom-right corner stays fixed, so the top lands at 16 - 9 = 7.
        QTest::newRow("top-left, Shift") << 0 << QPointF(-14.8, 0.2) << true << QRect(-5000, 7000, 45000, 9000);
        // The vertical part of the drag is ignored on a side handle; the left edge snaps from 6.7
        // to 7.
        QTest::newRow("left edge") << 7 << QPointF(-3.3, 2.0) << false << QRect(7000, 10000, 33000, 6000);
        // Dragging the top to 22.2 mm would pass the bottom at 16, so the height clamps to 0 with
        // the top at the bottom edge.
        QTest::newRow("top past the bottom stops at zero") << 1 << QPointF(0, 12.2) << false << QRect(10000, 16000, 30000, 0);
    }
    void handleResizes()
    {
        QFETCH(int, handle);
        QFETCH(QPointF, byMm);
        QFETCH(bool, shift);
        QFETCH(QRect, expected);
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.click(d.at(20, 12));
        // The handle points on Label1's box, in millimetres, indexed as the `handle` column.
        const QPointF corners[] = {{10, 10}, {25, 10}, {40, 10}, {40, 13}, {40, 16}, {25, 16}, {10, 16}, {10, 13}};
        const QPointF grip = corners[handle];
        d.drag(d.at(grip.x(), grip.y()), d.at(grip.x() + byMm.x(), grip.y() + byMm.y()),
               shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(d.box(0), expected);
        QCOMPARE(d.steps(), 1);
        QCOMPARE(d.document.undoStack()->undoText(), QStringLiteral("Redimensionar Label1"));
    }

    void keysMoveExactlyAndWalk()
    {
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.click(d.at(20, 12));
        QTest::keyClick(d.canvas, Qt::Key_Right);
        QTest::keyClick(d.canvas, Qt::Key_Right);
        QTest::keyClick(d.canvas, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(d.canvas, Qt::Key_Left, Qt::ShiftModifier);
        // An arrow moves 0.1 mm and Shift+arrow 1 mm, with no snapping: x = 10000 + 2 * 100 - 1000
        // = 9200, y = 10000 + 1000 = 11000.
        QCOMPARE(d.box(0).topLeft(), QPoint(10000 + 200 - 1000, 10000 + 1000));
        // Four key presses in a row make a single undo step, which the undo below reverts whole.
        QCOMPARE(d.steps(), 1);
        d.document.undoStack()->undo();
        QCOMPARE(d.box(0).topLeft(), QPoint(10000, 10000));

        // The locked label does not move.
        d.click(d.at(20, 32));
        QTest::keyClick(d.canvas, Qt::Key_Up);
        QTest::keyClick(d.canvas, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(d.box(2).topLeft(), QPoint(10000, 30000));
        d.drag(d.at(20, 32), d.at(30, 40));
        QCOMPARE(d.box(2).topLeft(), QPoint(10000, 30000));

        // Tab walks the elements and keeps the focus; Escape clears.
        QTest::keyClick(d.canvas, Qt::Key_Escape);
        QVERIFY(d.document.selection().isEmpty());
        QTest::keyClick(d.canvas, Qt::Key_Tab);
        QCOMPARE(d.document.selection(), QList<int>{0});
        QTest::keyClick(d.canvas, Qt::Key_Tab);
        QCOMPARE(d.document.selection(), QList<int>{1});
        QTest::keyClick(d.canvas, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(d.document.selection(), QList<int>{0});
        // Tab walks elements instead of moving focus to the line edit placed after the canvas.
        QCOMPARE(QApplication::focusWidget(), d.canvas);

        // Only the selected Label1 is removed.
        QTest::keyClick(d.canvas, Qt::Key_Delete);
        QCOMPARE(d.document.count(), 2);
    }

    void editsInPlace_data()
    {
        QTest::addColumn<QString>("open");  // F2, Return or double-click
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("close"); // Return, Escape or a click elsewhere
        QTest::addColumn<QString>("expected");
        QTest::newRow("F2, Enter commits") << "F2" << "Cracha 2" << "Return" << "Cracha 2";
        QTest::newRow("double-click, accents") << "double-click" << "João Ávila" << "Return" << "João Ávila";
        // Escape restores the text the edit started from.
        QTest::newRow("Return, Escape cancels") << "Return" << "xyz" << "Escape" << "Nome";
        QTest::newRow("leaving commits") << "F2" << "Outro" << "click" << "Outro";
    }
    void editsInPlace()
    {
        QFETCH(QString, open);
        QFETCH(QString, typed);
        QFETCH(QString, close);
        QFETCH(QString, expected);
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.click(d.at(20, 12));
        if (open == QLatin1String("double-click"))
            QTest::mouseDClick(d.viewport(), Qt::LeftButton, Qt::NoModifier, d.at(20, 12));
        else
            QTest::keyClick(d.canvas, open == QLatin1String("F2") ? Qt::Key_F2 : Qt::Key_Return);
        QVERIFY(d.canvas->isEditingInPlace());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The editor is placed over the label on screen, so it covers a point just inside the
        // label's corner.
        QVERIFY(editor->geometry().contains(d.at(10.5, 10.5)));
        // The current text starts selected, so typing replaces it.
        QCOMPARE(editor->selectedText(), QStringLiteral("Nome"));
        type(editor, typed);
        if (close == QLatin1String("click"))
            d.click(d.at(80, 50));
        else
            QTest::keyClick(editor, close == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
        QVERIFY(!d.canvas->isEditingInPlace());
        QCOMPARE(d.document.element(0).text, expected);
        // A cancelled edit leaves no step; a committed one leaves exactly one.
        QCOMPARE(d.steps(), expected == QLatin1String("Nome") ? 0 : 1);
        if (d.steps())
            QCOMPARE(d.document.undoStack()->undoText(), QStringLiteral("Editar Label1"));

        // Not the rectangle: it has no text.
        d.click(d.at(60, 15));
        QTest::keyClick(d.canvas, Qt::Key_F2);
        QVERIFY(!d.canvas->isEditingInPlace());
    }

    void ctrlWheelZoomsAroundPointer()
    {
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        // Fitting is a mode: the resize below must shrink the zoom with the window.
        d.canvas->zoomToFit();
        QVERIFY(d.canvas->fitsWindow());
        const double fitted = d.canvas->zoom();
        d.window.resize(700, 500);
        // Retried until the resize has reached the canvas.
        QTRY_VERIFY(d.canvas->zoom() < fitted); // stays fitted

        QSignalSpy zoomed(d.canvas, &DesignCanvas::zoomChanged);
        const QPoint pointer = d.at(20, 12);
        const QPointF under = d.canvas->toCard(pointer);
        for (int i = 0; i < 3; ++i) {
            const double before = d.canvas->zoom();
            // 120 units of angle delta is one wheel notch; Control turns it into a zoom instead of
            // a scroll.
            QWheelEvent wheel(pointer, d.viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(d.viewport(), &wheel);
            QVERIFY(d.canvas->zoom() > before);
        }
        QCOMPARE(zoomed.count(), 3);
        // Zooming by the wheel leaves fit mode.
        QVERIFY(!d.canvas->fitsWindow());
        // The card's point under the pointer is still there, to a pixel or so.
        const QPointF off = d.canvas->toViewport(under) - QPointF(pointer);
        QVERIFY2(std::abs(off.x()) <= 2.5 && std::abs(off.y()) <= 2.5,
                 qPrintable(QStringLiteral("%1, %2").arg(off.x()).arg(off.y())));
        // Zoomed past the window, the card needs horizontal scrolling.
        QVERIFY(d.canvas->horizontalScrollBar()->maximum() > 0);

        const double chosen = d.canvas->zoom();
        d.window.resize(800, 600);
        // Gives the resize time to land; the zoom chosen by the wheel must then stay as it was.
        QTest::qWait(20);
        QCOMPARE(d.canvas->zoom(), chosen);
    }

    void proofShowsTheCardOnly()
    {
        Designer d;
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        d.click(d.at(20, 12));
        const QImage design = d.viewport()->grab().toImage();
        d.canvas->setProof(true);
        const QImage proof = d.viewport()->grab().toImage();
        const auto pixel = [&](const QImage &image, const QPoint &p) {
            // The grab holds device pixels, so logical points scale by the device pixel ratio
            // first.
            return image.pixelColor(p * image.devicePixelRatio());
        };
        // The selection's handle at the label's corner, gone in the proof.
        const QColor blue(0x00, 0x69, 0x9b);
        const auto hasBlue = [&](const QImage &image) {
            // A 9 by 9 pixel square centred on Label1's bottom-right corner, where its selection
            // handle is drawn.
            const QRect around(d.at(40, 16) - QPoint(4, 4), QSize(9, 9));
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (pixel(image, QPoint(x, y)) == blue)
                        return true;
            return false;
        };
        QVERIFY(hasBlue(design));
        QVERIFY(!hasBlue(proof));
        // The card is white inside the edge, and the printer's edge tinted outside the proof.
        QCOMPARE(pixel(proof, d.at(80.5, 50.5)), QColor(Qt::white));
        // Half a millimetre inside the card's left edge: tinted in the design view, plain white in
        // the proof.
        QVERIFY(pixel(design, d.at(0.5, 27.5)) != QColor(Qt::white));
        QCOMPARE(pixel(proof, d.at(0.5, 27.5)), QColor(Qt::white));

        // Clicks select nothing and keys edit nothing.
        d.click(d.at(60, 15));
        // Clicking the rectangle in proof leaves the earlier selection as it was.
        QCOMPARE(d.document.selection(), QList<int>{0});
        QTest::keyClick(d.canvas, Qt::Key_Right);
        QTest::keyClick(d.canvas, Qt::Key_F2);
        QCOMPARE(d.box(0).topLeft(), QPoint(10000, 10000));
        QVERIFY(!d.canvas->isEditingInPlace());
    }
};

// Creates the QApplication that the widgets and events need, then runs every slot above.
QTEST_MAIN(TestDesignCanvas)
#include "tst_designcanvas.moc"
