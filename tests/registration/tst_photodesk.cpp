// The photo desk of the registration window: "Ajustar Foto" framing a
// picture for the card's photo box, and "Capturar Foto" taking it from a
// camera (fed here with frames of the test's own: these machines have none).
#include "DialogAnswerer.h"
#include "PhotoFixtures.h"
#include "TempDataRoot.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "data/uDM.h"
#include "platform/ui/EvDateEdit.h"
#include "platform/ui/MaskEdit.h"
#include "printing/uFormImpressaoGeral.h"
#include "registration/uAjustarFoto.h"
#include "registration/uCadastro.h"
#include "registration/uCapturarFoto.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QImageCapture>
#include <QVideoFrame>
#include <QVideoSink>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using photofixtures::quadrantsSeen;

namespace {

// The photo box of the default single-badge template, in millimetres, and
// the most the stored photo may be: twice the box at 300 dpi.
const QSizeF kBoxMm(16.018, 22.382);
const QSize kMostStored(qRound(kBoxMm.width() / 25.4 * 600), qRound(kBoxMm.height() / 25.4 * 600));

QImage decoded(const QByteArray &jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QVideoFrame frameOf(const QImage &picture)
{
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(argb.size(), QVideoFrameFormat::Format_BGRA8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int y = 0; y < argb.height(); ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), argb.constScanLine(y), size_t(argb.width()) * 4);
    frame.unmap();
    return frame;
}

// The brightest and darkest grey in the picture.
QPair<int, int> greyRange(const QImage &image)
{
    int low = 255, high = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int g = qGray(image.pixel(x, y));
            low = std::min(low, g);
            high = std::max(high, g);
        }
    return {low, high};
}

} // namespace

class TestPhotoDesk : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<TDM> m_dm;
    QTemporaryDir m_files;
    TformCadastro *w = nullptr;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }

    // "Ajustar Foto" on a chosen file, the editor worked by `work` and left with "Usar".
    std::shared_ptr<dialogs::Seen> adjustFile(const QString &path, const std::function<void(TformAjustarFoto *)> &work)
    {
        auto chosen = dialogs::answer(dialogs::chooseFile(path));
        auto editor = dialogs::answer([work](QWidget *dialog) {
            auto *form = qobject_cast<TformAjustarFoto *>(dialog);
            QVERIFY(form);
            QVERIFY(QTest::qWaitForWindowExposed(form));
            work(form);
            QTest::mouseClick(form->btnUsar, Qt::LeftButton);
        });
        w->btnAjustarFoto->click();
        [&] { QVERIFY(chosen->appeared); }();
        return editor;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        QVERIFY(m_files.isValid());
    }
    void init()
    {
        m_root = std::make_unique<TempDataRoot>();
        m_dm = std::make_unique<TDM>(m_root->root());
        w = TAcoes::OpcaoClick(formCadastro);
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        quorvel::printing::forgetBatchPrinted();
        m_dm.reset();
        m_root.reset();
    }

    // The frame worked with the mouse, the wheel, the keys and the turn
    // buttons: the stored photo is what it covered, levels off.
    void frameGivesItsPixels_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<QString>("seen");
        QTest::newRow("as it opens") << "" << "RGBY";
        QTest::newRow("turned right") << "right" << "BRYG";
        QTest::newRow("turned left") << "left" << "GYRB";
        QTest::newRow("turned right twice") << "right right" << "YBGR";
        QTest::newRow("smaller, keys to the top left") << "wheel keys" << "RRRR";
        QTest::newRow("smaller, dragged to the bottom right") << "wheel drag" << "YYYY";
        QTest::newRow("tilted a few degrees") << "tilt" << "RGBY";
    }
    void frameGivesItsPixels()
    {
        QFETCH(QString, work);
        QFETCH(QString, seen);
        const QByteArray original = photofixtures::jpeg(photofixtures::quadrants({400, 500}));
        const QString path = writeFile(QStringLiteral("quadrantes.jpg"), original);
        QRectF frameBefore, frameAfter;
        auto editor = adjustFile(path, [&](TformAjustarFoto *form) {
            QTest::mouseClick(form->ckNiveis, Qt::LeftButton);
            QVERIFY(!form->ckNiveis->isChecked());
            auto *view = form->imgQuadro;
            for (const QString &step : work.split(u' ', Qt::SkipEmptyParts)) {
                if (step == QLatin1String("right"))
                    QTest::mouseClick(form->btnGirarDireita, Qt::LeftButton);
                else if (step == QLatin1String("left"))
                    QTest::mouseClick(form->btnGirarEsquerda, Qt::LeftButton);
                else if (step == QLatin1String("tilt")) {
                    form->sldInclinacao->setFocus();
                    for (int i = 0; i < 4; ++i)
                        QTest::keyClick(form->sldInclinacao, Qt::Key_Right);
                    QCOMPARE(form->lblInclinacao->text(), QStringLiteral("Inclinação: 4°"));
                } else if (step == QLatin1String("wheel")) {
                    frameBefore = view->frameOnScreen();
                    const QPoint at = view->rect().center();
                    for (int i = 0; i < 8; ++i) {
                        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                                          Qt::NoModifier, Qt::NoScrollPhase, false);
                        QApplication::sendEvent(view, &wheel);
                    }
                    frameAfter = view->frameOnScreen();
                    // Smaller, about its centre, in the box's proportions.
                    QVERIFY(frameAfter.width() < frameBefore.width() * 0.5);
                    QVERIFY(qAbs(frameAfter.center().x() - frameBefore.center().x()) < 1);
                    QVERIFY(qAbs(frameAfter.width() / frameAfter.height() - kBoxMm.width() / kBoxMm.height()) < 0.01);
                } else if (step == QLatin1String("keys")) {
                    view->setFocus();
                    for (int i = 0; i < 8; ++i) {
                        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
                        QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
                    }
                } else if (step == QLatin1String("drag")) {
                    const QPoint from = view->frameOnScreen().center().toPoint();
                    const QPoint to = from + QPoint(int(view->frameOnScreen().width()), int(view->frameOnScreen().height()) / 2);
                    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
                    QTest::mouseMove(view, from + (to - from) / 2);
                    QTest::mouseMove(view, to);
                    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
                }
            }
            // The live preview shows what will be stored.
            const QImage preview = form->imgPrevia->pixmap().toImage();
            QCOMPARE(quadrantsSeen(preview, preview.rect()), seen);
        });
        QVERIFY(editor->appeared);
        QCOMPARE(editor->title, QStringLiteral("Ajustar Foto"));
        const QByteArray stored = w->photo().toJpeg();
        const QImage result = decoded(stored);
        QCOMPARE(quadrantsSeen(result, result.rect()), seen);
        QCOMPARE(quadrantsSeen(w->imgFoto->grab().toImage(), w->imgFoto->contentsRect()), seen);
        // The operator's file is only read.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), original);
    }

    // What "Usar" stores: a JPEG in the box's proportions, never larger than
    // twice the box at 300 dpi, never more pixels than the frame covered, no
    // EXIF tag (a turned phone photo comes out upright and untagged).
    void storedSizeAndProportions_data()
    {
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QSize>("expected");
        // A camera-size picture: cut down to the most stored.
        QTest::newRow("12 megapixels") << photofixtures::jpeg(photofixtures::quadrants({3000, 4000}), 80) << kMostStored;
        // A small picture: the frame's own pixels, never enlarged (its height, 500, fits the frame).
        QTest::newRow("400 x 500") << photofixtures::jpeg(photofixtures::quadrants({400, 500}))
                                   << QSize(qRound(500 * kBoxMm.width() / kBoxMm.height()), 500);
        // A landscape phone photo stored turned and tagged to stand upright.
        QTest::newRow("tagged, turned") << photofixtures::taggedQuadrants({1200, 1600}, 6) << kMostStored;
    }
    void storedSizeAndProportions()
    {
        QFETCH(QByteArray, picture);
        QFETCH(QSize, expected);
        const QString path = writeFile(QStringLiteral("foto.jpg"), picture);
        auto editor = adjustFile(path, [](TformAjustarFoto *form) { QTest::mouseClick(form->ckNiveis, Qt::LeftButton); });
        QVERIFY(editor->appeared);
        const QByteArray stored = w->photo().toJpeg();
        QVERIFY(stored.startsWith("\xFF\xD8"));
        QVERIFY2(!stored.contains("Exif"), "the stored photo carries an EXIF segment");
        QBuffer buffer;
        buffer.setData(stored);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        QCOMPARE(reader.quality(), -1); // (Qt does not read it back; the writer is asked for 90)
        const QSize size = reader.size();
        QVERIFY2(qAbs(size.width() - expected.width()) <= 1 && qAbs(size.height() - expected.height()) <= 1,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        QVERIFY(qAbs(double(size.width()) / size.height() - kBoxMm.width() / kBoxMm.height()) < 0.005);
        QCOMPARE(quadrantsSeen(decoded(stored), QRect(QPoint(0, 0), size)), QStringLiteral("RGBY"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), picture);
    }

    // Automatic levels on a dark, flat picture: spread to nearly black and
    // white; switched off, the picture keeps its greys.
    void levelsOnADarkPicture()
    {
        QImage dark(300, 400, QImage::Format_RGB32);
        for (int y = 0; y < dark.height(); ++y)
            for (int x = 0; x < dark.width(); ++x) {
                const int g = 15 + 50 * x / dark.width();
                dark.setPixel(x, y, qRgb(g + 5, g, g));
            }
        const QString path = writeFile(QStringLiteral("escura.png"), QByteArray());
        QVERIFY(dark.save(path, "PNG"));
        for (const bool levels : {true, false}) {
            auto editor = adjustFile(path, [levels](TformAjustarFoto *form) {
                QVERIFY(form->ckNiveis->isChecked()); // on unless switched off
                if (!levels)
                    QTest::mouseClick(form->ckNiveis, Qt::LeftButton);
                const auto [low, high] = greyRange(form->imgPrevia->pixmap().toImage());
                QVERIFY2(levels ? (low < 10 && high > 240) : (low >= 12 && high <= 72),
                         qPrintable(QStringLiteral("preview %1..%2").arg(low).arg(high)));
            });
            QVERIFY(editor->appeared);
            const auto [low, high] = greyRange(decoded(w->photo().toJpeg()));
            QVERIFY2(levels ? (low < 10 && high > 240) : (low >= 12 && high <= 72),
                     qPrintable(QStringLiteral("stored %1..%2").arg(low).arg(high)));
            w->actIncluir->trigger(); // the box empty again: "Ajustar Foto" asks for a file
        }
    }

    // "Ajustar Foto" on the photo already in the box; "Cancelar" leaves it as it was.
    void adjustingThePhotoInTheBox()
    {
        const QByteArray original = photofixtures::jpeg(photofixtures::quadrants({400, 500}));
        auto chosen = dialogs::answer(dialogs::chooseFile(writeFile(QStringLiteral("q.jpg"), original)));
        w->btnBuscaFoto->click();
        QVERIFY(chosen->appeared);
        QCOMPARE(w->photo().toJpeg(), original); // "Busca Foto" alone: byte for byte

        auto cancelled = dialogs::answer([](QWidget *dialog) {
            QTest::mouseClick(qobject_cast<TformAjustarFoto *>(dialog)->btnGirarDireita, Qt::LeftButton);
            QTest::mouseClick(qobject_cast<TformAjustarFoto *>(dialog)->btnCancelar, Qt::LeftButton);
        });
        w->btnAjustarFoto->click();
        QVERIFY(cancelled->appeared);
        QCOMPARE(w->photo().toJpeg(), original);

        auto used = dialogs::answer([](QWidget *dialog) {
            auto *form = qobject_cast<TformAjustarFoto *>(dialog);
            QTest::mouseClick(form->ckNiveis, Qt::LeftButton);
            QTest::mouseClick(form->btnGirarDireita, Qt::LeftButton);
            QTest::mouseClick(form->btnUsar, Qt::LeftButton);
        });
        // From the photo box's own menu.
        w->actAjustarFoto->trigger();
        QVERIFY(used->appeared);
        QCOMPARE(quadrantsSeen(decoded(w->photo().toJpeg()), decoded(w->photo().toJpeg()).rect()), QStringLiteral("BRYG"));
    }

    // A file that is no picture, or too large a picture, chosen to adjust:
    // the error box says why, and the photo box stays as it was.
    void fileThatCannotBeAdjusted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        QTest::newRow("text") << QByteArray("CODIGO;NOME\n1;ANA\n") << QStringLiteral("não contém uma imagem que possa ser lida");
        // A PNG header declaring 9000 x 9000 pixels: refused before any pixel is decoded.
        QImage huge(9000, 9000, QImage::Format_Mono);
        huge.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        huge.save(&buffer, "PNG");
        QTest::newRow("81 megapixels") << png << QStringLiteral("tem 9000 × 9000 pixels, mais do que os 60 milhões");
    }
    void fileThatCannotBeAdjusted()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const QByteArray original = photofixtures::jpeg(photofixtures::quadrants({400, 500}));
        auto chosen = dialogs::answer(dialogs::chooseFile(writeFile(QStringLiteral("q.jpg"), original)));
        w->btnBuscaFoto->click();
        QVERIFY(chosen->appeared);
        const QString path = writeFile(QStringLiteral("planilha.jpg"), bytes);
        auto file = dialogs::answer(dialogs::chooseFile(path));
        auto error = dialogs::answerButton(QStringLiteral("OK"));
        w->actAjustarArquivo->trigger();
        QVERIFY(file->appeared);
        QVERIFY(error->appeared);
        QVERIFY2(error->text.contains(says), qPrintable(error->text));
        QCOMPARE(w->photo().toJpeg(), original);
    }

    // "Câmera" on a machine without one: the message, the window still
    // usable. Frames then arrive (as from a camera): Space takes the picture,
    // "Repetir" takes it again, Enter takes it, "Usar Foto" hands it to the
    // editor, whose "Usar" fills the photo box.
    void captureWithFramesOfOurOwn_data()
    {
        QTest::addColumn<bool>("fromTheCapture"); // the still from the capture's image signal
        QTest::newRow("frames into the sink") << false;
        QTest::newRow("the capture's image") << true;
    }
    void captureWithFramesOfOurOwn()
    {
        QFETCH(bool, fromTheCapture);
        QVERIFY(w->btnCamera->isVisible());
        const QImage first = photofixtures::quadrants({640, 480});
        const QImage second = photofixtures::quadrants({640, 480}).mirrored(true, false);
        QString notice, shownFirst, shownSecond, taken;
        bool retakeEnabled = false, usable = false;
        auto camera = dialogs::answer([&](QWidget *dialog) {
            auto *form = qobject_cast<TformCapturarFoto *>(dialog);
            QVERIFY(form);
            QVERIFY(QTest::qWaitForWindowExposed(form));
            notice = form->lblAviso->isVisible() ? form->lblAviso->text() : QString();
            QVERIFY(!form->btnUsarFoto->isEnabled());
            // Frames arrive: the live picture replaces the message.
            form->videoSink()->setVideoFrame(frameOf(first));
            QVERIFY(!form->lblAviso->isVisible());
            shownFirst = quadrantsSeen(form->imgCamera->picture(), form->imgCamera->picture().rect());
            QTest::keyClick(form->imgCamera, Qt::Key_Space);
            retakeEnabled = form->btnRepetir->isEnabled() && form->btnUsarFoto->isEnabled();
            // A new frame does not replace the picture taken.
            form->videoSink()->setVideoFrame(frameOf(second));
            taken = quadrantsSeen(form->imgCamera->picture(), form->imgCamera->picture().rect());
            QTest::mouseClick(form->btnRepetir, Qt::LeftButton);
            shownSecond = quadrantsSeen(form->imgCamera->picture(), form->imgCamera->picture().rect());
            if (fromTheCapture)
                Q_EMIT form->imageCapture()->imageCaptured(1, second);
            else
                QTest::keyClick(form->imgCamera, Qt::Key_Return);
            usable = form->btnUsarFoto->isEnabled();
            QTest::mouseClick(form->btnUsarFoto, Qt::LeftButton);
        });
        auto editor = dialogs::answer([](QWidget *dialog) {
            auto *form = qobject_cast<TformAjustarFoto *>(dialog);
            QVERIFY(form);
            QTest::mouseClick(form->ckNiveis, Qt::LeftButton);
            QTest::mouseClick(form->btnUsar, Qt::LeftButton);
        });
        w->btnCamera->click();
        QVERIFY(camera->appeared);
        QCOMPARE(camera->title, QStringLiteral("Capturar Foto"));
        QCOMPARE(notice, TformCapturarFoto::noCameraMessage());
        QCOMPARE(shownFirst, QStringLiteral("RGBY"));
        QVERIFY(retakeEnabled);
        QCOMPARE(taken, QStringLiteral("RGBY"));
        QCOMPARE(shownSecond, QStringLiteral("GRYB"));
        QVERIFY(usable);
        QVERIFY(editor->appeared);
        QCOMPARE(editor->title, QStringLiteral("Ajustar Foto"));
        const QImage stored = decoded(w->photo().toJpeg());
        // The 640 x 480 picture framed to the box: its height, in the box's proportions.
        QVERIFY(qAbs(stored.height() - 480) <= 1);
        QVERIFY(qAbs(double(stored.width()) / stored.height() - kBoxMm.width() / kBoxMm.height()) < 0.005);
        QCOMPARE(quadrantsSeen(stored, stored.rect()), QStringLiteral("GRYB"));
    }

    // Cancelled, the camera leaves the photo box as it was.
    void cameraCancelled()
    {
        auto camera = dialogs::answer([](QWidget *dialog) {
            auto *form = qobject_cast<TformCapturarFoto *>(dialog);
            form->videoSink()->setVideoFrame(frameOf(photofixtures::quadrants({320, 240})));
            QTest::keyClick(form->imgCamera, Qt::Key_Space);
            QTest::keyClick(form, Qt::Key_Escape);
        });
        w->actCamera->trigger();
        QVERIFY(camera->appeared);
        QVERIFY(w->photo().isEmpty());
    }
};

QTEST_MAIN(TestPhotoDesk)
#include "tst_photodesk.moc"
