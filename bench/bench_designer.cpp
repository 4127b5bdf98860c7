// The card designer's speed: a drag on a card of 30 elements with a
// 1600 x 1200 photo (target: each frame repainted within 16 ms), opening a
// template (target: within 100 ms, the installed ones with their artwork),
// and 1,000 undo steps made, undone and redone.
#include "designer/DesignCanvas.h"
#include "designer/ProofHolder.h"
#include "designer/TemplateDocument.h"
#include "platform/report/TemplateFile.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using namespace quorvel;
using designer::TemplateDocument;
using report::Element;
using report::ElementKind;

namespace {

// All three measures share this stream, and each flushes after printing so its lines appear in
// order.
QTextStream out(stdout);

QByteArray cameraJpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The fixed seed makes the photo identical on every run.
    QRandomGenerator rng{11};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x / 16 + n) & 255, (y / 12 + n) & 255, ((x + y) / 24 + n) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Thirty elements of every kind over a full-card background picture.
report::ReportDefinition busyCard()
{
    report::ReportDefinition d = TemplateDocument::blankCard();
    // The artwork has the same pixel size as the card image in bench_cards, and a translucent
    // fill.
    QImage art(1004, 638, QImage::Format_ARGB32);
    art.fill(QColor(0, 105, 155, 200));
    {
        QPainter p(&art);
        p.setBrush(QColor(255, 255, 255, 120));
        // Forty translucent circles follow a sine curve, so the background is not a flat colour
        // that would be cheap to draw.
        for (int i = 0; i < 40; ++i)
            p.drawEllipse(QPointF(i * 25, 300 + 200 * std::sin(i)), 60, 60);
    }
    Element background = TemplateDocument::newElement(ElementKind::Picture, QPoint(0, 0));
    background.name = QStringLiteral("Fundo");
    background.picture = art;
    // The element carries both the decoded image and its encoded PNG bytes.
    QBuffer buffer(&background.pictureData);
    buffer.open(QIODevice::WriteOnly);
    art.save(&buffer, "PNG");
    // The background's box is set to 85000 x 54000 in the element's box units, with its origin at
    // 0, 0.
    background.box = QRect(0, 0, 85000, 54000);
    d.elements.append(background);
    const ElementKind kinds[] = {ElementKind::Label,     ElementKind::DataText, ElementKind::Rectangle,
                                 ElementKind::Ellipse,   ElementKind::Line,     ElementKind::RoundedRectangle,
                                 ElementKind::DataText,  ElementKind::Label,    ElementKind::QrCode};
    // The loop adds elements until there are 29, whatever blankCard already held. With the photo
    // added after it, the card has 30 elements.
    for (int i = 0; d.elements.size() < 29; ++i) {
        // Elements are laid out six to a row, 13000 apart across and 10000 down. For i = 7 that
        // gives (15000, 12000).
        Element e = TemplateDocument::newElement(kinds[i % std::size(kinds)], QPoint(2000 + (i % 6) * 13000, 2000 + (i / 6) * 10000));
        e.name = TemplateDocument::kindName(e.kind) + QString::number(i + 1);
        // Data texts alternate between the two fields by whether i is odd or even.
        if (e.kind == ElementKind::DataText)
            e.field = i % 2 ? QStringLiteral("NOME") : QStringLiteral("CARGO_FUNCAO");
        if (e.isText())
            e.box.setWidth(12000);
        if (e.kind == ElementKind::QrCode)
            e.box.setSize(QSize(9000, 9000));
        // Each element shares the definition's pipeline so it reads the same data.
        e.pipeline = d.pipeline;
        d.elements.append(e);
    }
    // The photo is appended last, so drag finds it at index count() - 1.
    Element photo = TemplateDocument::newElement(ElementKind::DataPicture, QPoint(62000, 20000));
    photo.pipeline = d.pipeline;
    d.elements.append(photo);
    return d;
}

struct Figures
{
    double mean = 0, p95 = 0, worst = 0;
};

// The list is taken by value because it is sorted in place. p95 is the element at index int(n *
// 0.95): for the drag's 180 frames that is index 171. worst is the last element after sorting.
Figures figures(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    for (double v : ms)
        f.mean += v / ms.size();
    f.p95 = ms.at(int(ms.size() * 0.95));
    f.worst = ms.last();
    return f;
}

void drag(int zoom)
{
    TemplateDocument document;
    document.reset(busyCard());
    designer::DesignCanvas canvas(&document);
    QVariantMap holder = designer::sampleHolder();
    // Starts from the sample holder and replaces its FOTO value with a 1600 x 1200 JPEG, so the
    // photo is decoded and scaled on each frame.
    holder.insert(QStringLiteral("FOTO"), cameraJpeg(QSize(1600, 1200)));
    canvas.setData(std::make_shared<designer::HolderPipeline>(holder));
    canvas.resize(1000, 700);
    canvas.setZoom(zoom);
    canvas.show();
    // Processing events lets the window show and paint once before any frame is timed.
    QApplication::processEvents();

    // Press on the photo and move it 40 pixels in 2-pixel steps, a frame each.
    const int photo = document.count() - 1;
    QWidget *view = canvas.viewport();
    // The press lands on the centre of the photo's box, mapped into viewport coordinates.
    const QPointF start = canvas.toViewport(QRectF(document.element(photo).box).center());
    QList<double> ms;
    QMouseEvent press(QEvent::MouseButtonPress, start, view->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The button is pressed once and held through all 180 moves, then released, so the whole drag
    // is a single gesture.
    QApplication::sendEvent(view, &press);
    for (int round = 0; round < 3; ++round) {
        for (int step = 1; step <= 60; ++step) {
            // Rounds 0 and 2 move right from 2 to 120 pixels. Round 1 comes back from 118 to 0.
            // step % 7 adds a vertical wobble of 0 to 6 pixels.
            const int dx = round % 2 ? 120 - 2 * step : 2 * step;
            const QPointF at = start + QPointF(dx, step % 7);
            QElapsedTimer timer;
            timer.start();
            // The event's own button is NoButton while the held buttons include LeftButton, which
            // is how a move with the button down is reported.
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            // repaint paints immediately, unlike update, so each timed frame includes the
            // painting.
            view->repaint();
            ms.append(timer.nsecsElapsed() / 1e6);
        }
    }
    QMouseEvent release(QEvent::MouseButtonRelease, start, view->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(view, &release);
    const Figures f = figures(ms);
    out << QStringLiteral("drag, %1 elements, 1600 x 1200 photo, zoom %2 %: %3 frames, mean %4 ms, 95 % %5 ms, worst %6 ms (target 16 ms)\n")
               .arg(document.count())
               .arg(zoom)
               .arg(ms.size())
               .arg(f.mean, 0, 'f', 2)
               .arg(f.p95, 0, 'f', 2)
               .arg(f.worst, 0, 'f', 2);
    // Checks that the whole drag produced exactly one undo command on the stack.
    out << QStringLiteral("  one undo step for the drag: %1\n").arg(document.undoStack()->count() == 1 ? "yes" : "no");
    out.flush();
}

void open(const QString &path)
{
    QList<double> ms;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Each timed open builds a new document, so the time covers reading the file and resetting
        // the document with it.
        TemplateDocument document;
        document.reset(report::readTemplateFile(path), path);
        ms.append(timer.nsecsElapsed() / 1e6);
    }
    const Figures f = figures(ms);
    out << QStringLiteral("open %1 (%2 KB): mean %3 ms, worst %4 ms (target 100 ms)\n")
               .arg(QFileInfo(path).fileName())
               .arg(QFileInfo(path).size() / 1024)
               .arg(f.mean, 0, 'f', 2)
               .arg(f.worst, 0, 'f', 2);
    out.flush();
}

void undo()
{
    TemplateDocument document;
    document.reset(busyCard());
    // Element 5 is selected and then moved 1000 times.
    document.select({5});
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 1000; ++i)
        document.moveSelected(QPoint(100 * ((i % 2) * 2 - 1) * (i % 5 + 1), 0), false);
    const double made = timer.nsecsElapsed() / 1e6;
    // The step count is read from the stack rather than assumed to be 1000.
    const int steps = document.undoStack()->count();
    timer.restart();
    // Undoes until nothing is left, then redoes until nothing is left, timing each whole pass.
    while (document.undoStack()->canUndo())
        document.undoStack()->undo();
    const double undone = timer.nsecsElapsed() / 1e6;
    timer.restart();
    while (document.undoStack()->canRedo())
        document.undoStack()->redo();
    const double redone = timer.nsecsElapsed() / 1e6;
    out << QStringLiteral("undo: %1 steps made in %2 ms, all undone in %3 ms, all redone in %4 ms\n")
               .arg(steps)
               .arg(made, 0, 'f', 1)
               .arg(undone, 0, 'f', 1)
               .arg(redone, 0, 'f', 1);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QUORVEL_SOURCE_DIR is joined to the literal at compile time. The two installed templates are
    // opened from that folder.
    const QString modelos = QStringLiteral(QUORVEL_SOURCE_DIR "/printing/modelos");
    for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"})
        open(QDir(modelos).filePath(QLatin1String(name)));
    for (int zoom : {100, 200, 400})
        drag(zoom);
    undo();
    return 0;
}
