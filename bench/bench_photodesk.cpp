// The photo desk's speed: the framing editor's live preview following the
// operator's hand on a 12-megapixel photo (target: under 16 ms a frame), and
// a picture taken with the camera made into the stored photo (target: under
// 300 ms), for a webcam's 1920 x 1080 frame and a 12-megapixel still.
#include "data/Photo.h"
#include "registration/PhotoFraming.h"
#include "registration/uAjustarFoto.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QTextStream>
#include <algorithm>

using quorvel::registration::PhotoFraming;

namespace {

const QSizeF kBoxMm(16.018, 22.382);

// Gradients and noise: decodes and scales like a camera's picture.
QImage cameraPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng{7};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x / 16 + n) & 255, (y / 12 + n) & 255, ((x + y) / 24 + n) & 255);
        }
    }
    return image;
}

QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

struct Figures
{
    double mean = 0, worst = 0, p95 = 0;
};

Figures figures(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Figures f;
    for (double v : ms)
        f.mean += v / ms.size();
    f.worst = ms.last();
    f.p95 = ms.at(int(ms.size() * 0.95));
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int frames = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 300;

    const QImage twelve = cameraPicture({4000, 3000});
    const QByteArray twelveJpeg = jpeg(twelve);
    out << "12-megapixel photo: 4000 x 3000, " << twelveJpeg.size() / 1024 << " KB as JPEG\n";

    QElapsedTimer t;
    t.start();
    const QImage opened = TformAjustarFoto::readPicture(twelveJpeg, QStringLiteral("A foto"));
    const double decodeMs = t.nsecsElapsed() / 1e6;
    t.restart();
    TformAjustarFoto editor(opened, kBoxMm);
    editor.show();
    QCoreApplication::processEvents();
    const double openMs = t.nsecsElapsed() / 1e6;
    out << QStringLiteral("opening \"Ajustar Foto\": decode %1 ms, window up %2 ms\n")
               .arg(decodeMs, 0, 'f', 1)
               .arg(openMs, 0, 'f', 1);

    // The frame moved by the arrow keys and scaled by the wheel, as the
    // operator does: each step paints the frame and the live preview.
    for (const bool levels : {true, false}) {
        editor.framing().setAutoLevels(levels);
        QList<double> engine, window;
        for (int i = 0; i < frames; ++i) {
            const int key = (i / 20) % 2 ? Qt::Key_Left : Qt::Key_Right;
            QKeyEvent press(QEvent::KeyPress, i % 7 == 0 ? (i % 14 ? Qt::Key_Minus : Qt::Key_Plus) : key,
                            Qt::NoModifier);
            t.restart();
            QApplication::sendEvent(editor.imgQuadro, &press);
            editor.imgQuadro->repaint();
            editor.imgPrevia->repaint();
            window << t.nsecsElapsed() / 1e6;
            t.restart();
            const QImage preview = editor.framing().preview(editor.imgPrevia->size());
            engine << t.nsecsElapsed() / 1e6;
            Q_UNUSED(preview);
        }
        const Figures e = figures(engine), w = figures(window);
        out << QStringLiteral("live preview, levels %1: the preview alone %2 ms a frame (95%: %3, worst %4); "
                              "key to frame and preview painted %5 ms (95%: %6, worst %7)\n")
                   .arg(levels ? QStringLiteral("on ") : QStringLiteral("off"))
                   .arg(e.mean, 0, 'f', 2)
                   .arg(e.p95, 0, 'f', 2)
                   .arg(e.worst, 0, 'f', 2)
                   .arg(w.mean, 0, 'f', 2)
                   .arg(w.p95, 0, 'f', 2)
                   .arg(w.worst, 0, 'f', 2);
    }

    // Capture to stored photo: the picture handed over by "Usar Foto" made
    // into the editor's framing, "Usar" (cut, levels, JPEG of quality 90) and
    // the photo box's picture.
    for (const QSize size : {QSize(1920, 1080), QSize(4000, 3000)}) {
        const QImage taken = size == twelve.size() ? twelve : cameraPicture(size);
        QList<double> runs;
        qsizetype bytes = 0;
        for (int i = 0; i < 10; ++i) {
            t.restart();
            PhotoFraming framing(taken, kBoxMm);
            const QByteArray stored = framing.resultJpeg();
            const auto photo = quorvel::data::Photo::fromBytes(stored, QSize(193, 241));
            runs << t.nsecsElapsed() / 1e6;
            bytes = stored.size();
            Q_UNUSED(photo);
        }
        const Figures f = figures(runs);
        out << QStringLiteral("capture %1 x %2 to stored photo: %3 ms (worst %4), %5 KB stored\n")
                   .arg(size.width())
                   .arg(size.height())
                   .arg(f.mean, 0, 'f', 1)
                   .arg(f.worst, 0, 'f', 1)
                   .arg(bytes / 1024);
    }
    return 0;
}
