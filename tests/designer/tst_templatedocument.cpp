// The designer's model on its own: the edits the panels and keys make,
// each one undo step that restores the template and the selection, runs of
// arrow presses merged, and names that stay unique across both sides.
#include "designer/TemplateDocument.h"

#include <QTest>
#include <QUndoStack>

using namespace quorvel;
using designer::Align;
using designer::Distribute;
using designer::TemplateDocument;
using report::CardSide;
using report::Element;
using report::ElementKind;

namespace {

// Three rectangles: 10 mm wide at x = 5, 20 and 60 mm; 4, 6 and 8 mm high.
void threeBoxes(TemplateDocument &d)
{
    d.reset(TemplateDocument::blankCard());
    const QRect boxes[] = {{5000, 10000, 10000, 4000}, {20000, 20000, 10000, 6000}, {60000, 30000, 10000, 8000}};
    // Each rectangle is added at its top-left, and setBox then gives it the full box above.
    // Clearing the stack keeps this setup out of the undo counts.
    for (const QRect &b : boxes)
        d.addElement(TemplateDocument::newElement(ElementKind::Rectangle, b.topLeft()));
    for (int i = 0; i < 3; ++i)
        d.setBox(i, boxes[i]);
    d.undoStack()->clear();
}

// The x of every element in drawing order. ys below does the same for y.
QList<int> xs(const TemplateDocument &d)
{
    QList<int> out;
    for (int i = 0; i < d.count(); ++i)
        out.append(d.element(i).box.x());
    return out;
}

QList<int> ys(const TemplateDocument &d)
{
    QList<int> out;
    for (int i = 0; i < d.count(); ++i)
        out.append(d.element(i).box.y());
    return out;
}

} // namespace

class TestTemplateDocument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void alignAndDistribute_data()
    {
        QTest::addColumn<int>("how");       // 0..5 Align, 10 horizontally, 11 vertically
        QTest::addColumn<bool>("toCard");
        QTest::addColumn<QList<int>>("x");
        QTest::addColumn<QList<int>>("y");
        QTest::newRow("left") << 0 << false << QList<int>{5000, 5000, 5000} << QList<int>{10000, 20000, 30000};
        // The selection spans 5 to 70 mm, so its centre is 37.5 mm. Minus half of the 10 mm width,
        // that gives 32500 for each.
        QTest::newRow("centre") << 1 << false << QList<int>{32500, 32500, 32500} << QList<int>{10000, 20000, 30000};
        QTest::newRow("right") << 2 << false << QList<int>{60000, 60000, 60000} << QList<int>{10000, 20000, 30000};
        QTest::newRow("top") << 3 << false << QList<int>{5000, 20000, 60000} << QList<int>{10000, 10000, 10000};
        // The selection spans 10 to 38 mm, centre 24 mm, so heights 4, 6 and 8 give y 22000, 21000
        // and 20000. Bottom puts every bottom edge at 38000.
        QTest::newRow("middle") << 4 << false << QList<int>{5000, 20000, 60000} << QList<int>{22000, 21000, 20000};
        QTest::newRow("bottom") << 5 << false << QList<int>{5000, 20000, 60000} << QList<int>{34000, 32000, 30000};
        // The card is 85 × 54 mm. Its right edge gives x = 85000 - 10000, and its middle at 27 mm
        // gives 27000 minus half of each height.
        QTest::newRow("right of the card") << 2 << true << QList<int>{75000, 75000, 75000} << QList<int>{10000, 20000, 30000};
        QTest::newRow("middle of the card") << 4 << true << QList<int>{5000, 20000, 60000} << QList<int>{25000, 24000, 23000};
        // Equal gaps: 5..15, 32.5..42.5, 60..70 (gaps of 17.5 mm).
        QTest::newRow("distributed") << 10 << false << QList<int>{5000, 32500, 60000} << QList<int>{10000, 20000, 30000};
        // Across the card: gaps of (85 - 30) / 4 = 13.75 mm.
        QTest::newRow("distributed on the card") << 10 << true << QList<int>{13750, 37500, 61250}
                                                 << QList<int>{10000, 20000, 30000};
        // Vertically the free space is 28 - 18 = 10 mm, split into two gaps of 5 mm, so the middle
        // box starts at 14 + 5 = 19 mm.
        QTest::newRow("distributed downwards") << 11 << false << QList<int>{5000, 20000, 60000}
                                               << QList<int>{10000, 19000, 30000};
    }

    void alignAndDistribute()
    {
        QFETCH(int, how);
        QFETCH(bool, toCard);
        QFETCH(QList<int>, x);
        QFETCH(QList<int>, y);
        TemplateDocument d;
        threeBoxes(d);
        const QList<int> x0 = xs(d), y0 = ys(d);
        d.select({0, 1, 2});
        // Values 0..5 are cast straight to Align, so the rows follow that enum's order.
        if (how < 10)
            d.align(Align(how), toCard);
        else
            d.distribute(how == 10 ? Distribute::Horizontally : Distribute::Vertically, toCard);
        QCOMPARE(xs(d), x);
        QCOMPARE(ys(d), y);
        QCOMPARE(d.undoStack()->count(), 1);
        // One step whose undo restores every position and the selection.
        d.undoStack()->undo();
        QCOMPARE(xs(d), x0);
        QCOMPARE(ys(d), y0);
        QCOMPARE(d.selection(), (QList<int>{0, 1, 2}));
    }

    // A locked element stays where it is for the keys and the alignment,
    // though its properties still change.
    void lockedStaysPut()
    {
        TemplateDocument d;
        threeBoxes(d);
        d.select({1});
        d.setLocked(true);
        d.select({0, 1});
        // Element 1 was locked before both were selected, so a 100 step moves only element 0, to
        // 5100.
        d.moveSelected(QPoint(100, 0), true);
        QCOMPARE(xs(d), (QList<int>{5100, 20000, 60000}));
        // The selection's right edge is element 1's 30000. Element 0 moves to 20000 while the
        // locked one stays.
        d.align(Align::Right, false);
        QCOMPARE(xs(d), (QList<int>{20000, 20000, 60000}));
        d.changeSelected(QStringLiteral("Cor"), [](Element &e) { e.shape.fill = Qt::red; });
        QCOMPARE(d.element(1).shape.fill, QColor(Qt::red));
    }

    // Arrow presses on one selection are one step; another selection or
    // another kind of edit starts the next.
    void arrowRunsMerge()
    {
        TemplateDocument d;
        threeBoxes(d);
        d.select({0});
        // 25 presses of 100 plus one of 1000 downwards merge into one step named after the
        // element: x = 5000 + 2500 = 7500 and y = 11000.
        for (int i = 0; i < 25; ++i)
            d.moveSelected(QPoint(100, 0), true);
        d.moveSelected(QPoint(0, 1000), true);
        QCOMPARE(d.undoStack()->count(), 1);
        QCOMPARE(d.undoStack()->undoText(), QStringLiteral("Mover Retangulo1"));
        QCOMPARE(d.element(0).box.topLeft(), QPoint(7500, 11000));
        // A new selection starts a new run, and its two presses merge into step 2.
        d.select({1});
        d.moveSelected(QPoint(-100, 0), true);
        d.moveSelected(QPoint(-100, 0), true);
        QCOMPARE(d.undoStack()->count(), 2);
        d.moveSelected(QPoint(5000, 0), false); // a drag is a step of its own
        QCOMPARE(d.undoStack()->count(), 3);
        // Two undos put element 1 back at 20000 and restore its selection. The third restores
        // element 0 and returns the stack to where threeBoxes cleared it, which must read as
        // unmodified.
        d.undoStack()->undo();
        d.undoStack()->undo();
        QCOMPARE(d.element(1).box.x(), 20000);
        QCOMPARE(d.selection(), QList<int>{1});
        d.undoStack()->undo();
        QCOMPARE(d.element(0).box.topLeft(), QPoint(5000, 10000));
        QVERIFY(!d.isModified());
    }

    void restacking_data()
    {
        QTest::addColumn<int>("what"); // 0 forward, 1 backward, 2 to front, 3 to back
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QList<int>>("selection");
        // Starting from A, B, C, D, A moves forward past B, while D, already on top, stays put.
        QTest::newRow("forward") << 0 << QList<int>{0} << QStringList{"B", "A", "C", "D"} << QList<int>{1};
        QTest::newRow("forward at the top") << 0 << QList<int>{3} << QStringList{"A", "B", "C", "D"} << QList<int>{3};
        // B goes below A and D below C, giving B A D C, with the selection following to 0 and 2.
        QTest::newRow("backward two") << 1 << QList<int>{1, 3} << QStringList{"B", "A", "D", "C"} << QList<int>{0, 2};
        // A and C go to the top keeping their order, giving B D A C, and are now at 2 and 3.
        QTest::newRow("to front") << 2 << QList<int>{0, 2} << QStringList{"B", "D", "A", "C"} << QList<int>{2, 3};
        // D and B go to the bottom in drawing order, giving B D A C. The selection keeps the order
        // it was given: 3 becomes 1 and 1 becomes 0.
        QTest::newRow("to back") << 3 << QList<int>{3, 1} << QStringList{"B", "D", "A", "C"} << QList<int>{1, 0};
    }

    void restacking()
    {
        QFETCH(int, what);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, order);
        QFETCH(QList<int>, selection);
        TemplateDocument d;
        d.reset(TemplateDocument::blankCard());
        for (const char *name : {"A", "B", "C", "D"}) {
            Element e = TemplateDocument::newElement(ElementKind::Label, QPoint(1000, 1000));
            e.name = QLatin1String(name);
            d.addElement(e);
        }
        d.select(selected);
        switch (what) {
        case 0: d.bringForward(); break;
        case 1: d.sendBackward(); break;
        case 2: d.bringToFront(); break;
        default: d.sendToBack(); break;
        }
        QStringList names;
        for (int i = 0; i < d.count(); ++i)
            names.append(d.element(i).name);
        QCOMPARE(names, order);
        QCOMPARE(d.selection(), selection);
    }

    // Names stay unique over both sides; a paste lands 1 mm off, renamed,
    // reading this template's data; the back exists while it has elements.
    void namesPasteAndTheBack()
    {
        TemplateDocument d;
        d.reset(TemplateDocument::blankCard());
        // A new data element is named Campo1 and takes "UnicoImprime" as its pipeline.
        d.addElement(TemplateDocument::newElement(ElementKind::DataText, QPoint(2000, 3000)));
        QCOMPARE(d.element(0).name, QStringLiteral("Campo1"));
        QCOMPARE(d.element(0).pipeline, QStringLiteral("UnicoImprime"));
        d.select({0});
        const QByteArray clip = d.copySelection();
        QVERIFY(!clip.isEmpty());

        // Switching side clears the selection.
        d.setSide(CardSide::Back);
        QVERIFY(d.selection().isEmpty());
        // Campo1 is taken on the front, so the pasted copy on the back becomes Campo2. It lands 1
        // mm right and down, at 3000, 4000, and the template gains a back.
        QVERIFY(d.paste(clip));
        QCOMPARE(d.count(), 1);
        QCOMPARE(d.element(0).name, QStringLiteral("Campo2"));
        QCOMPARE(d.element(0).box.topLeft(), QPoint(3000, 4000));
        QVERIFY(d.definition().hasBack);
        // Bytes that are not copied elements are refused.
        QVERIFY(!d.paste("not elements"));

        // Once the template's pipeline is "SelecaoImprime", a duplicate takes that pipeline and
        // the next free name.
        d.changeTemplate(QStringLiteral("Dados"), [](report::ReportDefinition &t) { t.pipeline = QStringLiteral("SelecaoImprime"); });
        d.select({0});
        d.duplicate();
        QCOMPARE(d.element(1).name, QStringLiteral("Campo3"));
        QCOMPARE(d.element(1).pipeline, QStringLiteral("SelecaoImprime"));

        // Removing every back element clears hasBack. Undo brings it back and shows the back.
        d.selectAll();
        d.removeSelected();
        QVERIFY(!d.definition().hasBack);
        d.undoStack()->undo();
        QVERIFY(d.definition().hasBack);
        QCOMPARE(d.side(), CardSide::Back);
        d.setSide(CardSide::Front);
        d.undoStack()->undo(); // the duplicate, made on the back: the undo shows the back again
        QCOMPARE(d.side(), CardSide::Back);
        QCOMPARE(d.count(), 1);
    }

    // Tab walks the elements in drawing order and wraps; hits find the
    // topmost, and a slanted line only near itself.
    void walkingAndHitting()
    {
        TemplateDocument d;
        threeBoxes(d);
        Element line = TemplateDocument::newElement(ElementKind::Line, QPoint(0, 0));
        // The line's box runs from (40000, 0) to (80000, 40000), a diagonal on which y = x -
        // 40000.
        line.box = QRect(40000, 0, 40000, 40000);
        d.addElement(line);
        d.clearSelection();
        QList<int> walked;
        // Five forward steps over four elements wrap to 0. A backward step from 0 goes to 3.
        for (int i = 0; i < 5; ++i) {
            d.selectNext();
            walked.append(d.current());
        }
        QCOMPARE(walked, (QList<int>{0, 1, 2, 3, 0}));
        d.selectNext(true);
        QCOMPARE(d.current(), 3);
        // This point lies in box 2 and inside the line's box, but the line is at y 25000 for that
        // x, so box 2 is the hit.
        QCOMPARE(d.elementAt(QPointF(65000, 34000)), 2);   // the box under the line
        // This point is on the diagonal, within the 300 tolerance, and the line is drawn on top.
        QCOMPARE(d.elementAt(QPointF(60000, 20000), 300), 3); // on the line
        // This point is inside the line's box but far from the diagonal, so nothing is hit.
        QCOMPARE(d.elementAt(QPointF(75000, 10000), 300), -1);
        // Box 1 reaches x 30000, past the 25 mm edge, yet it counts, so a partial overlap is
        // enough. The line's box starts at 40 mm and is left out.
        QCOMPARE(d.elementsIn(QRectF(0, 0, 25000, 25000)), (QList<int>{0, 1}));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed for the Q_OBJECT class defined in this
// .cpp.
QTEST_MAIN(TestTemplateDocument)
#include "tst_templatedocument.moc"
