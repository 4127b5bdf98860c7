// The print preview on the real dialog: paging, outline, thumbnails, search,
// zoom, its placement in the ini file, and printing to a PDF printer.
#include "DialogAnswerer.h"
#include "PdfCheck.h"
#include "SystemDifferences.h"
#include "TestPages.h"
#include "platform/Failure.h"
#include "platform/report/PagePrinter.h"
#include "platform/report/PreviewPageView.h"
#include "platform/report/PreviewThumbnails.h"
#include "platform/report/PrintPreview.h"

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace quorvel::report;

// Each test opens a TPrintPreview on a TestPages run. initTestCase leaves the process with no
// reachable print server, and cleanup fails a test if a dialog it expected never appeared.
class TstPrintPreview : public QObject
{
    Q_OBJECT

    std::unique_ptr<TPrintPreview> open(const PageSource &pages, const QString &ini = {})
    {
        // The preview is shown and activated, then the test waits until it is the active window so
        // that key() clicks reach it; a preview that never becomes active only logs a warning and
        // is still returned.
        auto preview = std::make_unique<TPrintPreview>(pages, ini);
        preview->show();
        preview->activateWindow();
        if (!QTest::qWaitForWindowActive(preview.get()))
            qWarning("preview did not become active");
        return preview;
    }

    static TPreviewPageView *view(TPrintPreview &p) { return p.findChild<TPreviewPageView *>(); }
    static QAction *action(TPrintPreview &p, const char *name)
    {
        return p.findChild<QAction *>(QString::fromLatin1(name));
    }
    static void key(TPrintPreview &p, int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Keys go to the focused widget so they follow the same route as typed keys; if nothing
        // has focus, they go to the preview itself.
        QWidget *target = p.focusWidget() ? p.focusWidget() : &p;
        QTest::keyClick(target, Qt::Key(k), mods);
    }

private Q_SLOTS:
    // CUPS_SERVER is set to a socket that does not exist, so CUPS-based printer lookups find
    // nothing; noPrinterSaysSo relies on availablePrinters() being empty.
    void initTestCase()
    {
        // No print server here: these tests see a machine without printers.
        qputenv("CUPS_SERVER", "/nonexistent/quorvel-tests/cups.sock");
    }

    void cleanup()
    {
        // An answer still pending here means its dialog never showed, which fails the test before
        // the answers are cleared.
        QVERIFY2(dialogs::allAnswered(), "a dialog that was expected did not appear");
        dialogs::reset();
    }

    void opensAtOnceAndPaintsOnlyWhatItShows()
    {
        // With 1000 pages, painting the whole run would far exceed the paint limits checked below.
        TestPages pages(1000);
        auto p = open(pages);
        // The short wait lets the first thumbnails and the first page paint.
        QTest::qWait(50);
        QCOMPARE(p->findChild<QLabel *>("lblTotalPaginas")->text().trimmed(), QString("de 1000"));
        QCOMPARE(p->findChild<QLineEdit *>("edtPagina")->text(), QString("1"));
        auto *thumbs = p->findChild<TPreviewThumbnails *>();
        // pages.painted counts page paints, so staying under 60 of 1000 shows that only the
        // visible items were rendered.
        QVERIFY(thumbs->renderedCount() > 0);
        // A screenful of thumbnails and the page, never the whole run.
        QVERIFY2(pages.painted < 60, qPrintable(QString::number(pages.painted)));
        // Paging through many pages keeps only a few renderings.
        for (int i = 0; i < 40; ++i) {
            // Forty PageDown presses from index 0 end on index 40; processing events after each
            // press lets the view and thumbnails repaint as they would in use.
            key(*p, Qt::Key_PageDown);
            QCoreApplication::processEvents();
        }
        QCOMPARE(p->currentPage(), 40);
        // Both caches stay within their byte budgets, and total paints stay under 200 after
        // visiting 41 pages.
        QVERIFY(view(*p)->cachedBytes() <= TPreviewPageView::kCachedBytes);
        QVERIFY(thumbs->cachedBytes() <= TPreviewThumbnails::kCachedBytes);
        QVERIFY(pages.painted < 200);
    }

    // At the largest zoom a few renderings would already pass the budget:
    // paging on keeps what fits, and always the page in sight.
    void largeZoomKeepsNoMoreBytesThanTheBudget()
    {
        TestPages pages(8);
        auto p = open(pages);
        TPreviewPageView *v = view(*p);
        v->setZoomPercent(TPreviewPageView::kMaxZoom);
        // grab() forces the canvas to paint, which renders the current page into the cache.
        v->canvas()->grab();
        const qsizetype onePage = v->cachedBytes();
        // At maximum zoom, three renderings already exceed the budget, so the cache cannot simply
        // keep every page it has seen.
        QVERIFY2(onePage * 3 > TPreviewPageView::kCachedBytes, qPrintable(QString::number(onePage)));
        for (int i = 1; i < 6; ++i) {
            key(*p, Qt::Key_PageDown);
            v->canvas()->grab();
            QCOMPARE(p->currentPage(), i);
            // After each move the cache is still within budget and still holds at least one page,
            // the one in sight.
            QVERIFY2(v->cachedBytes() <= TPreviewPageView::kCachedBytes, qPrintable(QString::number(v->cachedBytes())));
            QVERIFY(v->cachedPages() >= 1);
            // The page in sight is shown again without painting it again.
            QCoreApplication::processEvents();
            // A second grab of the same page must leave the paint count unchanged, because the
            // page in sight is drawn from the cache.
            const int painted = pages.painted;
            v->canvas()->grab();
            QCOMPARE(int(pages.painted), painted);
        }
    }

    void outlineHasANodePerPage()
    {
        TestPages pages(7);
        // The document name becomes the outline's single root node, with one child per page named
        // by TestPages::nameOf.
        pages.m_documentName = QStringLiteral("Crachás");
        auto p = open(pages);
        auto *tree = p->findChild<QTreeWidget *>("tvEstrutura");
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QString("Crachás"));
        QCOMPARE(root->childCount(), 7);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(root->child(i)->text(0), TestPages::nameOf(i));

        // Clicking a node shows its page.
        const QRect r = tree->visualItemRect(root->child(4));
        // Clicking child 4 shows page index 4, which the page field displays as 5.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(p->currentPage(), 4);
        QCOMPARE(p->findChild<QLineEdit *>("edtPagina")->text(), QString("5"));
        // Paging elsewhere moves the outline's selection with it.
        key(*p, Qt::Key_End);
        // End goes to index 6, the last of 7 pages, and the outline's current item follows.
        QCOMPARE(tree->currentItem(), root->child(6));
    }

    void navigatesWithButtonsKeysAndField()
    {
        TestPages pages(10);
        auto p = open(pages);
        auto *field = p->findChild<QLineEdit *>("edtPagina");
        auto *status = p->findChild<QLabel *>("lblStatus");
        QCOMPARE(p->currentPage(), 0);
        // The status label counts pages from 1.
        QCOMPARE(status->text(), QString("Página 1 de 10"));

        action(*p, "actProxima")->trigger();
        action(*p, "actProxima")->trigger();
        QCOMPARE(p->currentPage(), 2);
        action(*p, "actAnterior")->trigger();
        QCOMPARE(p->currentPage(), 1);
        action(*p, "actUltima")->trigger();
        QCOMPARE(p->currentPage(), 9);
        action(*p, "actProxima")->trigger(); // stays on the last page
        QCOMPARE(p->currentPage(), 9);
        action(*p, "actPrimeira")->trigger();
        QCOMPARE(p->currentPage(), 0);
        // Previous on the first page stays at index 0, just as Next on the last page stays at
        // index 9.
        action(*p, "actAnterior")->trigger();
        QCOMPARE(p->currentPage(), 0);

        key(*p, Qt::Key_PageDown);
        key(*p, Qt::Key_PageDown);
        QCOMPARE(p->currentPage(), 2);
        key(*p, Qt::Key_PageUp);
        QCOMPARE(p->currentPage(), 1);
        key(*p, Qt::Key_End);
        QCOMPARE(p->currentPage(), 9);
        key(*p, Qt::Key_Home);
        QCOMPARE(p->currentPage(), 0);
        QCOMPARE(field->text(), QString("1"));

        // The page number field: type a number and press Enter.
        field->setFocus();
        // Selecting all means the typed number replaces the old one instead of being appended.
        field->selectAll();
        QTest::keyClicks(field, "7");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(p->currentPage(), 6);
        QCOMPARE(status->text(), QString("Página 7 de 10"));
        // Out of range is refused by the field; the page stays.
        field->setFocus();
        field->selectAll();
        // 99 is beyond the 10 pages, so Enter leaves the page at index 6 and the field shows "7"
        // again.
        QTest::keyClicks(field, "99");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(p->currentPage(), 6);
        QCOMPARE(field->text(), QString("7"));
        // The field accepts "0" while it is being typed, but leaving it with Tab puts back the
        // current page's number.
        QTest::keyClicks(field, "0");
        QCOMPARE(field->text(), QString("0"));
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->text(), QString("7"));

        // The wheel leafs through the pages when the page fits the view.
        const auto wheel = [&](int dy) {
            // The event is aimed at the centre of the viewport, with a vertical angle delta of dy;
            // negative values move forward through the pages.
            QWidget *vp = view(*p)->viewport();
            const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
            QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(vp, &e);
        };
        // One notch of 120 turns one page; two half notches of 60 add up and turn one page only on
        // the second.
        wheel(-120);
        QCOMPARE(p->currentPage(), 7);
        wheel(-60); // half a notch: not yet
        QCOMPARE(p->currentPage(), 7);
        wheel(-60);
        QCOMPARE(p->currentPage(), 8);
        wheel(120);
        QCOMPARE(p->currentPage(), 7);

        // A thumbnail click shows its page.
        auto *thumbs = p->findChild<TPreviewThumbnails *>();
        // Clicks the thumbnail at row 2, which is page index 2.
        const QRect r = thumbs->visualRect(thumbs->model()->index(2, 0));
        QTest::mouseClick(thumbs->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(p->currentPage(), 2);
    }

    void zooms()
    {
        TestPages pages(2);
        auto p = open(pages);
        TPreviewPageView *v = view(*p);
        // The preview opens in whole-page mode; its percentage is saved to check that returning to
        // this mode gives the same value.
        QCOMPARE(v->zoomMode(), TPreviewPageView::ZoomMode::WholePage);
        const int whole = v->zoomPercent();
        action(*p, "actZoom100")->trigger();
        QCOMPARE(v->zoomPercent(), 100);
        // Plus steps from 100 to 125; Minus from the main keys and Minus from the keypad each step
        // 25 down, ending at 75.
        key(*p, Qt::Key_Plus);
        QCOMPARE(v->zoomPercent(), 125);
        key(*p, Qt::Key_Minus);
        key(*p, Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(v->zoomPercent(), 75);
        action(*p, "actLarguraPagina")->trigger();
        // Fitting only the width ignores the height limit, so its zoom is at least the whole-page
        // zoom.
        QVERIFY(v->zoomPercent() >= whole);
        action(*p, "actPaginaInteira")->trigger();
        QCOMPARE(v->zoomPercent(), whole);
        // The page fits in the view.
        QVERIFY(v->pageRect().width() <= v->viewport()->width());
        QVERIFY(v->pageRect().height() <= v->viewport()->height());
        // The zoom label shows the same whole-page percentage.
        QCOMPARE(p->findChild<QLabel *>("lblZoom")->text(), QString("Zoom: %1 %").arg(whole));

        // Larger than the view, the page is moved with the mouse.
        v->setZoomPercent(800);
        // At 800% the page overflows the view, so the vertical scroll bar has a positive range.
        QCOMPARE(v->zoomPercent(), 800);
        QVERIFY(v->verticalScrollBar()->maximum() > 0);
        QWidget *canvas = v->canvas();
        // The drag starts at the viewport centre, mapped to canvas coordinates; moving the mouse
        // 60 left and 40 up scrolls the view 60 right and 40 down.
        const QPoint from = canvas->mapFrom(v->viewport(), v->viewport()->rect().center());
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QTest::mouseMove(canvas, from - QPoint(60, 40));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from - QPoint(60, 40));
        // The horizontal value is polled because the scroll update may land after the release
        // event.
        QTRY_COMPARE(v->horizontalScrollBar()->value(), 60);
        QCOMPARE(v->verticalScrollBar()->value(), 40);
    }

    void searchFindsAndHighlights()
    {
        TestPages pages(12);
        auto p = open(pages);
        auto *search = p->findChild<QLineEdit *>("edtLocalizar");
        // The box starts with this default text as its value; searchNotFoundOrDefaultText shows
        // that this text is never searched for.
        QCOMPARE(search->text(), QString("<Texto a localizar>"));

        // Ctrl+F puts the cursor in the box with its text selected: typing replaces it.
        key(*p, Qt::Key_F, Qt::ControlModifier);
        // Ctrl+F gives the box focus with its text selected, so the typed text replaces it.
        QCOMPARE(p->focusWidget(), search);
        QTest::keyClicks(search, "pessoa 0009");
        QCOMPARE(search->text(), QString("pessoa 0009"));
        QTest::keyClick(search, Qt::Key_Return);
        // "pessoa 0009" is on page index 8; one highlight is set, equal to that page's first text
        // box in millimetres, and it is the current highlight.
        QCOMPARE(p->currentPage(), 8);
        TPreviewPageView *v = view(*p);
        QCOMPARE(v->highlights().size(), 1);
        QCOMPARE(v->highlights().first(), pages.pageTexts(8).first().boxMm);
        QCOMPARE(v->currentHighlight(), 0);

        // The hit is marked on the page as painted.
        QCoreApplication::processEvents();
        const QImage shot = v->canvas()->grab().toImage();
        const QRect page = v->pageRect();
        const QRectF box = pages.pageTexts(8).first().boxMm;
        // Millimetres are mapped to pixels on the 85 by 54 mm card: one point 2 mm inside the
        // box's right edge at its vertical centre, and a reference point at 80 mm on the same row.
        // Both are scaled by devicePixelRatio for high-density grabs.
        const QPoint inBox(page.left() + int((box.right() - 2) / 85.0 * page.width()),
                           page.top() + int(box.center().y() / 54.0 * page.height()));
        const QPoint outside(page.left() + int(80 / 85.0 * page.width()), inBox.y());
        const QColor hit = shot.pixelColor(inBox * shot.devicePixelRatio());
        const QColor plain = shot.pixelColor(outside * shot.devicePixelRatio());
        // The highlighted pixel must be redder than blue by more than 60, while the plain pixel is
        // not reddish.
        QVERIFY2(hit.red() - hit.blue() > 60, qPrintable(hit.name()));
        QVERIFY2(plain.blue() >= plain.red(), qPrintable(plain.name()));

        // "Cartão" is on every page: next and previous walk through them, wrapping round.
        search->selectAll();
        // "C" and "ã" are sent as key events that carry only text, with no key code, and the rest
        // is typed normally, giving "Cartão 1".
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString("C"), Qt::NoModifier);
        QTest::keyClicks(search, "art");
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString(u'ã'), Qt::NoModifier);
        QTest::keyClicks(search, "o 1");
        QCOMPARE(search->text(), QString("Cartão 1"));
        // A new text is looked for from the page shown: page 9 has none, 10, 11 and 12 have it.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(p->currentPage(), 9);
        // F3 walks forward through the pages that contain the text and wraps from the last match
        // to index 0; Shift+F3 and actLocalizarAnterior walk backward.
        key(*p, Qt::Key_F3);
        QCOMPARE(p->currentPage(), 10);
        key(*p, Qt::Key_F3);
        QCOMPARE(p->currentPage(), 11);
        key(*p, Qt::Key_F3);
        QCOMPARE(p->currentPage(), 0); // round to the start
        key(*p, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(p->currentPage(), 11);
        action(*p, "actLocalizarAnterior")->trigger();
        QCOMPARE(p->currentPage(), 10);

        // Moving to a page without the text shows no marks.
        action(*p, "actAnterior")->trigger();
        action(*p, "actAnterior")->trigger();
        QCOMPARE(p->currentPage(), 8);
        // Moving to index 8, which lacks the text, clears the highlights.
        QVERIFY(v->highlights().isEmpty());
    }

    void searchNotFoundOrDefaultText()
    {
        TestPages pages(3);
        auto p = open(pages);
        auto *search = p->findChild<QLineEdit *>("edtLocalizar");
        auto *status = p->findChild<QLabel *>("lblStatus");
        // The default text is not searched for.
        action(*p, "actLocalizarProxima")->trigger();
        // Searching while the box holds its default text neither moves the page nor searches; the
        // status label asks for a text instead.
        QCOMPARE(p->currentPage(), 0);
        QCOMPARE(status->text(), QString("Digite o texto a localizar."));

        action(*p, "actProxima")->trigger();
        search->setText("Ninguém");
        action(*p, "actLocalizarProxima")->trigger();
        // A text found nowhere leaves the page at index 1, reports the text in the status label,
        // and shows no highlights.
        QCOMPARE(p->currentPage(), 1);
        QCOMPARE(status->text(), QString("Texto não encontrado: \"Ninguém\""));
        QVERIFY(view(*p)->highlights().isEmpty());
    }

    void escClosesAndShowPreviewReturns()
    {
        TestPages pages(2);
        // The Escape answer is registered before showPreview, which does not return until the
        // preview is closed; the window title is checked on the answered dialog.
        auto seen = dialogs::answerKey(Qt::Key_Escape);
        showPreview(pages, QString());
        QVERIFY(seen->appeared);
        QCOMPARE(seen->title, QString("Visualização de impressão"));
    }

    void emptyRunShowsNoPage()
    {
        TestPages pages(0);
        auto p = open(pages);
        // An empty run shows a total of 0 and disables printing; paging and searching leave the
        // current page at 0.
        QCOMPARE(p->findChild<QLabel *>("lblTotalPaginas")->text().trimmed(), QString("de 0"));
        QVERIFY(!action(*p, "actImprimir")->isEnabled());
        key(*p, Qt::Key_PageDown);
        action(*p, "actLocalizarProxima")->trigger();
        QCOMPARE(p->currentPage(), 0);
    }

    void placementWrittenAndReadBack()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Quorvel.ini");
        TestPages pages(2);
        {
            // With no ini file yet, the preview opens maximised.
            auto p = open(pages, ini); // no file yet: the default, maximised
            QVERIFY(p->windowState() & Qt::WindowMaximized);
            p->showNormal();
            p->setGeometry(60, 50, 640, 420);
            QTest::qWait(20);
            // Escape closes the preview, and its normal placement is written to the file.
            key(*p, Qt::Key_Escape);
            QVERIFY(!p->isVisible());
        }
        {
            QSettings s(ini, QSettings::IniFormat);
            // The section holds the show command and the four geometry values exactly as set.
            QCOMPARE(s.value("PreviewForm/ShowCmd").toInt(), TPrintPreview::kShowNormal);
            QCOMPARE(s.value("PreviewForm/Left").toInt(), 60);
            QCOMPARE(s.value("PreviewForm/Top").toInt(), 50);
            QCOMPARE(s.value("PreviewForm/Width").toInt(), 640);
            QCOMPARE(s.value("PreviewForm/Height").toInt(), 420);
        }
        {
            auto p = open(pages, ini);
            QVERIFY(!(p->windowState() & Qt::WindowMaximized));
            QCOMPARE(p->geometry(), QRect(60, 50, 640, 420));
            // Closing while maximised records the maximised show command, but Width keeps 640, the
            // normal size the window returns to.
            p->showMaximized();
            QTest::qWait(20);
            p->reject();
        }
        {
            QSettings s(ini, QSettings::IniFormat);
            QCOMPARE(s.value("PreviewForm/ShowCmd").toInt(), TPrintPreview::kShowMaximized);
            QCOMPARE(s.value("PreviewForm/Width").toInt(), 640); // the size it goes back to
        }
        auto p = open(pages, ini);
        // The third opening reads the maximised show command and opens maximised.
        QVERIFY(p->windowState() & Qt::WindowMaximized);
    }

    void placementNotSavedWhileMinimised()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Quorvel.ini");
        // The exact bytes are kept so the test can prove that closing while minimised leaves the
        // file unchanged, including the other section.
        const QByteArray before = "[Preview AccessoryToolbar]\nWidth=120\n\n[PreviewForm]\nShowCmd=1\nLeft=10\nTop=20\n"
                                  "Width=500\nHeight=300\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        TestPages pages(1);
        auto p = open(pages, ini);
        QCOMPARE(p->geometry(), QRect(10, 20, 500, 300));
        p->showMinimized();
        QTest::qWait(20);
        p->reject();
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }

    void otherSettingsInTheIniKeptAsTheyWere()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath("Quorvel.ini");
        // The file uses CRLF line endings, a comment line, lower-case and upper-case section and
        // key names, and another section with accented text; with Height missing, the placement is
        // incomplete.
        const QByteArray before = "; preferências\r\n[Preview AccessoryToolbar]\r\nWidth=120\r\n\r\n"
                                  "[previewform]\r\nshowcmd=1\r\nLEFT=10\r\nTop=20\r\nWidth=500\r\n\r\n"
                                  "[Outra Seção]\r\nChave=valor com espaços\r\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        TestPages pages(1);
        {
            auto p = open(pages, ini); // no height: the default place
            QVERIFY(p->windowState() & Qt::WindowMaximized);
            p->showNormal();
            p->setGeometry(30, 40, 600, 400);
            QTest::qWait(20);
            p->reject();
        }
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        // Existing keys are rewritten in place with their own spelling and case, the missing
        // Height is added at the end of its section, and every other line and all CRLF endings
        // stay as they were.
        QCOMPARE(after, QByteArray("; preferências\r\n[Preview AccessoryToolbar]\r\nWidth=120\r\n\r\n"
                                   "[previewform]\r\nshowcmd=1\r\nLEFT=30\r\nTop=40\r\nWidth=600\r\n"
                                   "Height=400\r\n\r\n"
                                   "[Outra Seção]\r\nChave=valor com espaços\r\n"));
        auto p = open(pages, ini);
        QCOMPARE(p->geometry(), QRect(30, 40, 600, 400));
    }

    void badIniOpensAtDefaultPlace_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readOnly"); // also: the file is left as it was
        // Every row, including the read-only one with a valid placement, expects the preview to
        // open maximised; the first row contains a NUL byte, which the final check treats as a
        // file to leave alone.
        QTest::newRow("binary garbage") << QByteArray::fromHex("00fffe5b5b5b3d01020a7f3d003d") << false;
        QTest::newRow("not numbers") << QByteArray("[PreviewForm]\nShowCmd=x\nLeft=a\nTop=b\nWidth=c\nHeight=d\n")
                                     << false;
        // These rows hold placements that are off screen, too small, or have an unknown show
        // command.
        QTest::newRow("off every screen")
            << QByteArray("[PreviewForm]\nShowCmd=1\nLeft=-90000\nTop=-90000\nWidth=600\nHeight=400\n") << false;
        QTest::newRow("too small") << QByteArray("[PreviewForm]\nShowCmd=1\nLeft=0\nTop=0\nWidth=3\nHeight=2\n")
                                   << false;
        QTest::newRow("unknown show command")
            << QByteArray("[PreviewForm]\nShowCmd=7\nLeft=0\nTop=0\nWidth=600\nHeight=400\n") << false;
        QTest::newRow("read-only")
            << QByteArray("[PreviewForm]\nShowCmd=1\nLeft=10\nTop=20\nWidth=500\nHeight=300\n") << true;
    }

    void badIniOpensAtDefaultPlace()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readOnly);
        QTemporaryDir dir;
        const QString ini = dir.filePath("Quorvel.ini");
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Only the read-only row removes the write permission, leaving read permission for
        // everyone.
        if (readOnly)
            QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        TestPages pages(2);
        auto p = open(pages, ini);
        QVERIFY(p->windowState() & Qt::WindowMaximized);
        QVERIFY(p->isVisible());
        p->showNormal();
        QTest::qWait(20);
        p->reject();
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        // A file that is read-only or contains a NUL must come back byte for byte; other rows must
        // have ShowCmd=1 written, because the preview was set to normal before closing.
        if (readOnly || content.contains('\0'))
            QCOMPARE(after, content); // a file that cannot be kept up to date is left as it was
        else
            QVERIFY(after.contains("ShowCmd=1")); // a damaged placement is written afresh
    }

    void printsToPdfPrinter()
    {
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QVERIFY2(pdfcheck::toolsThere(), "pdfinfo and pdftotext (poppler-utils) are needed");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("cards.pdf");
        TestPages pages(4);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(300);
        // The run's card size gives a landscape layout, and printPages returns the number of pages
        // it printed, here all 4.
        applyPageLayout(printer, pages.pageSizeMm());
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(printPages(pages, printer), 4);

        const QList<QSizeF> sizes = pdfcheck::pageSizesMm(pdf);
        QCOMPARE(sizes.size(), 4);
        for (const QSizeF &s : sizes)
            QVERIFY2(pdfcheck::isCard(s), qPrintable(QString("%1 x %2 mm").arg(s.width()).arg(s.height())));
        // Each PDF page must contain its card's name and carry its one-based mark.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(pdfcheck::pageText(pdf, i + 1).contains(TestPages::nameOf(i)));
            QCOMPARE(pdfcheck::pageMark(pdf, i + 1), i + 1);
        }
    }

    void printsPageRangeAndCopies()
    {
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("range.pdf");
        TestPages pages(5);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        applyPageLayout(printer, pages.pageSizeMm());
        printer.setCopyCount(2);
        printer.setCollateCopies(false);
        // Pages 2 to 3 are one-based, that is indices 1 and 2; two uncollated copies print each
        // page twice in a row, giving 4 pages in the order 1, 1, 2, 2.
        QCOMPARE(printPages(pages, printer, 2, 3), 4);
        QCOMPARE(pdfcheck::pageCount(pdf), 4);
        const QStringList expected{TestPages::nameOf(1), TestPages::nameOf(1), TestPages::nameOf(2),
                                   TestPages::nameOf(2)};
        for (int i = 0; i < 4; ++i)
            QVERIFY(pdfcheck::pageText(pdf, i + 1).contains(expected[i]));

        // A range past the end prints what there is; one wholly past it prints nothing.
        QPrinter again(QPrinter::HighResolution);
        again.setOutputFormat(QPrinter::PdfFormat);
        again.setOutputFileName(dir.filePath("tail.pdf"));
        applyPageLayout(again, pages.pageSizeMm());
        // A range from 4 to 99 on 5 pages prints pages 4 and 5; a range from 9 to 12 prints none,
        // and the count returned reflects only pages actually printed.
        QCOMPARE(printPages(pages, again, 4, 99), 2);
        QCOMPARE(printPages(pages, again, 9, 12), 0);
    }

    void cancellingStopsThePrint()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath("cancelled.pdf");
        TestPages pages(6);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        applyPageLayout(printer, pages.pageSizeMm());
        QList<int> seen;
        // The callback receives pages done and the total. It returns true while done is below 2,
        // so page 2 is answered with false; printPages then throws quorvel::Abort, and seen shows
        // the callback was not called again.
        const auto cancelAfterTwo = [&seen](int done, int total) {
            seen << done;
            return total == 6 && done < 2;
        };
        QVERIFY_THROWS_EXCEPTION(quorvel::Abort, printPages(pages, printer, 0, 0, cancelAfterTwo));
        QCOMPARE(seen, QList<int>({1, 2})); // no page painted after the answer
    }

    // Each card with a back is its front then its back; copies made here keep
    // the pairs together, and a cancel after a front still sends its back.
    void twoSidedCardsPrintFrontThenBack()
    {
        SYSTEMDIFF_NEED_LINUX_TOOLS();
        QTemporaryDir dir;
        TestPages pages(3);
        pages.m_sides = 2;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("two-sided.pdf"));
        applyPageLayout(printer, pages.pageSizeMm());
        printer.setCopyCount(2);
        printer.setCollateCopies(false);
        // Cards 2 and 3, with two sides and two uncollated copies, give 2 cards × 2 sides × 2
        // copies = 8 pages, each front followed by its own back.
        QCOMPARE(printPages(pages, printer, 2, 3), 8);
        const QStringList expected{TestPages::nameOf(1), TestPages::backNameOf(1), TestPages::nameOf(1),
                                   TestPages::backNameOf(1), TestPages::nameOf(2), TestPages::backNameOf(2),
                                   TestPages::nameOf(2), TestPages::backNameOf(2)};
        QCOMPARE(pdfcheck::pageCount(printer.outputFileName()), 8);
        for (int i = 0; i < 8; ++i)
            QVERIFY2(pdfcheck::pageText(printer.outputFileName(), i + 1).contains(expected[i]), qPrintable(expected[i]));

        QPrinter cancelled(QPrinter::HighResolution);
        cancelled.setOutputFormat(QPrinter::PdfFormat);
        cancelled.setOutputFileName(dir.filePath("cancelled.pdf"));
        applyPageLayout(cancelled, pages.pageSizeMm());
        QList<int> seen;
        // The total of 6 is 3 cards × 2 sides. Returning false after page 3, the second card's
        // front, still lets its back through as page 4 before Abort is thrown.
        const auto cancelAfterAFront = [&seen](int done, int total) {
            seen << done;
            return total == 6 && done < 3;
        };
        QVERIFY_THROWS_EXCEPTION(quorvel::Abort, printPages(pages, cancelled, 0, 0, cancelAfterAFront));
        QCOMPARE(seen, QList<int>({1, 2, 3, 4}));
    }

    // The preview counts cards: one page each, its sides side by side, in the
    // view and in the thumbnails; the search finds a back's text on its card.
    void cardsWithABackShownSideBySide()
    {
        TestPages pages(4);
        pages.m_sides = 2;
        auto p = open(pages);
        // The status, outline and thumbnails all count 4 cards, not 8 pages.
        QCOMPARE(p->findChild<QLabel *>("lblStatus")->text(), QString("Página 1 de 4"));
        QCOMPARE(p->findChild<QTreeWidget *>("tvEstrutura")->topLevelItem(0)->childCount(), 4);
        QCOMPARE(p->findChild<TPreviewThumbnails *>()->model()->rowCount(), 4);
        // With no printer available there is no duplex note.
        QVERIFY(!p->findChild<QLabel *>("lblFrenteVerso")->isVisible()); // no printer at all here

        TPreviewPageView *v = view(*p);
        const QRect page = v->pageRect();
        // The page's aspect ratio must be two card widths plus the gap, over the 54 mm height,
        // within 0.05.
        QVERIFY2(qAbs(double(page.width()) / page.height() - (2 * 85 + kSideGapMm) / 54) < 0.05,
                 qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
        QCoreApplication::processEvents();
        const QImage shot = v->canvas()->grab().toImage();
        // at() maps millimetres on the combined page to a pixel, using
        // previewSizeMm(pages).width() for the full width including both sides and the gap.
        const auto at = [&](double xMm, double yMm) {
            const QPoint pt(page.left() + int(xMm / previewSizeMm(pages).width() * page.width()),
                            page.top() + int(yMm / 54.0 * page.height()));
            return shot.pixelColor(pt * shot.devicePixelRatio());
        };
        // Sampled colours: the front's ground, the gap in the palette's Dark colour, the back in
        // white, and the back's header band with a blue value above 110.
        QCOMPARE(at(40, 35).rgb(), qRgb(235, 244, 250));                        // the front's ground
        QCOMPARE(at(85 + kSideGapMm / 2, 30).rgb(), v->palette().color(QPalette::Dark).rgb()); // between
        QCOMPARE(at(85 + kSideGapMm + 40, 35).rgb(), qRgb(255, 255, 255));      // the back
        QVERIFY(at(85 + kSideGapMm + 42.5, 6.5).blue() > 110);    // its header band

        auto *search = p->findChild<QLineEdit *>("edtLocalizar");
        search->setText(TestPages::backNameOf(2));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(p->currentPage(), 2);
        QCOMPARE(v->highlights().size(), 1);
        // Searching a back's name finds card index 2, and the highlight starts to the right of the
        // front and the gap, on the back.
        QVERIFY(v->highlights().first().left() > 85 + kSideGapMm);
    }

    void portraitPageKeepsItsOrientation()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // A size taller than it is wide gives a portrait layout with the same millimetres and zero
        // margins.
        applyPageLayout(printer, QSizeF(54, 85));
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        const QSizeF mm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        QVERIFY(qAbs(mm.width() - 54) < 0.1 && qAbs(mm.height() - 85) < 0.1);
        QCOMPARE(printer.pageLayout().margins(), QMarginsF(0, 0, 0, 0));
    }

    // What a print dialog leaves on the printer: the driver's resolution and
    // paper come back as the run set them up; the paper turned in the dialog
    // stays turned, and one left alone is fed as the run's driver block says.
    void afterTheDialog_data()
    {
        QTest::addColumn<bool>("turnedInDialog");
        QTest::addColumn<int>("expected"); // QPageLayout::Orientation
        QTest::newRow("left alone") << false << int(QPageLayout::Landscape);
        QTest::newRow("turned to portrait") << true << int(QPageLayout::Portrait);
    }

    void afterTheDialog()
    {
        QFETCH(bool, turnedInDialog);
        QFETCH(int, expected);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Set up for an 85 by 54 card with an empty driver block; the result and the orientation
        // shown are handed to afterPrintDialog later.
        const PrinterSetUp setUp = setUpPrinter(printer, QSizeF(85, 54), QByteArray());
        const QPageLayout::Orientation shown = printer.pageLayout().orientation();
        QCOMPARE(shown, QPageLayout::Landscape);
        // What a dialog does: its driver's resolution and paper, and perhaps the operator's turn.
        printer.setResolution(1200);
        printer.setPageSize(QPageSize(QPageSize::A4));
        if (turnedInDialog)
            printer.setPageOrientation(QPageLayout::Portrait);
        // afterPrintDialog puts back setUp.resolution and the card paper; it keeps portrait only
        // when the dialog turned the paper, otherwise landscape.
        afterPrintDialog(printer, QSizeF(85, 54), setUp, shown);
        QCOMPARE(printer.resolution(), setUp.resolution);
        QCOMPARE(int(printer.pageLayout().orientation()), expected);
        // Points convert to millimetres at 25.4 per 72, and the sizes are compared in either
        // order, since orientation may swap them.
        const QSizeF mm = printer.pageLayout().fullRectPoints().size() * 25.4 / 72;
        QVERIFY2(qAbs(std::max(mm.width(), mm.height()) - 85) < 0.5 && qAbs(std::min(mm.width(), mm.height()) - 54) < 0.5,
                 qPrintable(QString("%1 x %2 mm").arg(mm.width()).arg(mm.height())));
    }

    void noPrinterSaysSo()
    {
        // This relies on initTestCase leaving no reachable print server.
        QVERIFY(QPrinterInfo::availablePrinters().isEmpty());
        TestPages pages(3);
        auto p = open(pages);
        auto seen = dialogs::answerButton("OK");
        // Ctrl+P with no printer shows a QMessageBox with noPrinterText(), which is answered with
        // OK; the preview stays open on page 0.
        key(*p, Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(seen->appeared);
        QCOMPARE(seen->className, QString("QMessageBox"));
        QCOMPARE(seen->text, TPrintPreview::noPrinterText());
        QVERIFY(p->isVisible()); // the preview stays
        QCOMPARE(p->currentPage(), 0);
    }
};

QTEST_MAIN(TstPrintPreview)
#include "tst_printpreview.moc"
