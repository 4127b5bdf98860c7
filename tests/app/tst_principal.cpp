#include "DialogAnswerer.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "app/uFormSobrePrograma.h"
#include "app/uPrincipal.h"
#include "calibration/uCalibrarImpressora.h"
#include "designer/TemplateDocument.h"
#include "designer/uEditorModelos.h"
#include "platform/ui/CategoryButtons.h"
#include "platform/ui/ClickableImage.h"
#include "platform/ui/EvWallPaper.h"
#include "platform/ui/EvSplashScreen.h"
#include "platform/ui/SplitView.h"
#include "resources/QuorvelResources.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

class TestPrincipal : public QObject
{
    Q_OBJECT
    std::unique_ptr<TformPrincipal> w;

    QStringList captions() const
    {
        QStringList list;
        for (QPushButton *b : w->catMenuItems->buttons())
            list << b->text();
        return list;
    }

    // The side panel's button with this caption.
    QPushButton *button(const QString &caption) const
    {
        for (QPushButton *b : w->catMenuItems->buttons())
            if (b->text() == caption)
                return b;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }
    void init()
    {
        w = std::make_unique<TformPrincipal>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        QVERIFY(dialogs::allAnswered());
        dialogs::reset();
        TAcoes::destroyWindows();
        w.reset();
    }

    void navigationList()
    {
        QCOMPARE(captions(), (QStringList{"Principal", "Cadastro de Pessoas", "Impressão Geral", "Configuracão",
                                          "Importar Planilha", "Renovações", "Emissões", "Editor de Modelos",
                                          "Calibrar Impressora", "Sobre o Programa", "Sair"}));
        const auto buttons = w->catMenuItems->buttons();
        QCOMPARE(buttons.at(1)->toolTip(), QStringLiteral("Cadastro Geral de Pessoas para Impressão"));
        QCOMPARE(buttons.at(2)->toolTip(), QStringLiteral("Impressão de todos os registros marcados para Imprimir"));
        QCOMPARE(buttons.at(3)->toolTip(), QStringLiteral("Configurações Gerais"));
        QCOMPARE(buttons.at(4)->toolTip(), QStringLiteral("Importar portadores de uma planilha (CSV), com as fotos"));
        QCOMPARE(buttons.at(5)->toolTip(), QStringLiteral("Titulares com a validade vencida ou a vencer"));
        QCOMPARE(buttons.at(6)->toolTip(),
                 QStringLiteral("Crachás emitidos num período, com as contagens por dia e por operador"));
        QCOMPARE(buttons.at(7)->toolTip(), QStringLiteral("O cartão do crachá: frente, verso, campos, imagens e QR Code"));
        QCOMPARE(buttons.at(8)->toolTip(),
                 QStringLiteral("Onde cada impressora põe o cartão: cartão de teste e ajuste em milímetros"));
        QCOMPARE(buttons.at(9)->toolTip(), QStringLiteral("Sobre o Programa Quorvel"));
        // The operators' tools, in a group of their own after Configuracão.
        auto *tools = w->catMenuItems->findChild<QLabel *>(QStringLiteral("grpFerramentas"));
        QVERIFY(tools);
        QCOMPARE(tools->text(), QStringLiteral("Ferramentas"));
        QVERIFY(tools->geometry().top() >= buttons.at(3)->geometry().bottom());
        QVERIFY(tools->geometry().bottom() <= buttons.at(4)->geometry().top());
        QVERIFY(buttons.at(9)->geometry().top() > buttons.at(8)->geometry().bottom() + 1); // the group ends apart
        // Every button lies inside the list, none cut off below.
        QVERIFY(buttons.last()->geometry().bottom() < w->catMenuItems->height());
        for (QPushButton *b : buttons) {
            QCOMPARE(b->height(), 40);
            QVERIFY(!b->icon().isNull());
        }
        QCOMPARE(w->lblTitle->text(), QStringLiteral("Menu Principal - Software Quorvel 4.0"));
        QCOMPARE(w->pnlToolbar->height(), 50);
        QCOMPARE(w->barColor(), QColor(0x00, 0x69, 0x9B));
        QVERIFY(!w->findChild<QAction *>(QStringLiteral("actMarcadeProdutos")));
        // "Principal" does nothing.
        QTest::mouseClick(buttons.at(0), Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void sidePanel()
    {
        QCOMPARE(w->SV->width(), 194);
        QTest::mouseClick(w->imgMenu, Qt::LeftButton);
        QTRY_COMPARE(w->SV->width(), 70);
        QTRY_COMPARE(w->catMenuItems->width(), 70);
        QCOMPARE(captions(), QStringList(11, QString()));
        QCOMPARE(w->catMenuItems->findChild<QLabel *>(QStringLiteral("grpFerramentas"))->text(), QString());

        QTest::mouseClick(w->Image1, Qt::LeftButton);
        QTRY_COMPARE(w->SV->width(), 194);
        QTRY_COMPARE(w->catMenuItems->width(), 194);
        QCOMPARE(captions().at(1), QStringLiteral("Cadastro de Pessoas"));
        QCOMPARE(w->catMenuItems->findChild<QLabel *>(QStringLiteral("grpFerramentas"))->text(),
                 QStringLiteral("Ferramentas"));
    }

    void colourChoice()
    {
        QColor offered;
        QStringList buttons;
        dialogs::answer([&](QWidget *d) {
            auto *dlg = qobject_cast<QColorDialog *>(d);
            offered = dlg->currentColor();
            for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>())
                buttons << b->text();
            dlg->setCurrentColor(QColor(0x80, 0x20, 0x40));
            dlg->accept();
        });
        QTest::mouseClick(w->catMenuItems->buttons().at(3), Qt::LeftButton);
        QCOMPARE(offered, QColor(Qt::black));
        QVERIFY2(buttons.contains(QStringLiteral("Cancelar")), qPrintable(buttons.join(u',')));
        QCOMPARE(w->barColor(), QColor(0x80, 0x20, 0x40));
        QCOMPARE(w->SV->color(), QColor(0x80, 0x20, 0x40));
        // The navigation list is painted in the panel's colour too.
        QCOMPARE(QColor(w->catMenuItems->grab().toImage().pixel(10, 300)), QColor(0x80, 0x20, 0x40));

        dialogs::answer([&](QWidget *d) {
            auto *dlg = qobject_cast<QColorDialog *>(d);
            offered = dlg->currentColor();
            dlg->setCurrentColor(Qt::yellow);
            dlg->reject();
        });
        w->actConfiguracao->trigger();
        QCOMPARE(offered, QColor(0x80, 0x20, 0x40)); // the dialog keeps the last choice
        QCOMPARE(w->barColor(), QColor(0x80, 0x20, 0x40));
        QCOMPARE(w->SV->color(), QColor(0x80, 0x20, 0x40));

        // The cancelled yellow is not offered next time: the last accepted colour is.
        dialogs::answer([&](QWidget *d) {
            offered = qobject_cast<QColorDialog *>(d)->currentColor();
            dialogs::clickButton(QStringLiteral("Cancelar"))(d);
        });
        w->actConfiguracao->trigger();
        QCOMPARE(offered, QColor(0x80, 0x20, 0x40));
        QCOMPARE(w->barColor(), QColor(0x80, 0x20, 0x40));

        // A new run starts with the original colour again.
        TformPrincipal again;
        QCOMPARE(again.barColor(), QColor(0x00, 0x69, 0x9B));
    }

    // Open-or-show: one window per reference, restored and brought back.
    void opcaoClick()
    {
        QVERIFY(FormSobrePrograma.isNull());
        w->actSobrePrograma->trigger();
        QPointer<TFormSobrePrograma> first = FormSobrePrograma;
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Sobre o Programa"));

        first->showMinimized();
        QTRY_VERIFY(first->isMinimized());
        w->actSobrePrograma->trigger();
        QCOMPARE(FormSobrePrograma.data(), first.data());
        QVERIFY(!first->isMinimized());
        QVERIFY(first->isVisible());

        first->close(); // closing hides it
        QVERIFY(!first->isVisible());
        QTest::mouseClick(button(QStringLiteral("Sobre o Programa")), Qt::LeftButton);
        QCOMPARE(FormSobrePrograma.data(), first.data());
        QVERIFY(first->isVisible());
        const auto tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget *t) { return qobject_cast<TFormSobrePrograma *>(t) != nullptr; }),
                 1);
    }

    // The outline is made once, at the first showing, when the frame is
    // known: from the outer size, frame and title bar included. Resizing and
    // showing the window again keep it as it was made.
    void aboutOutline()
    {
#ifdef Q_OS_WIN
        QSKIP("On Windows the outline is a window region the system keeps, not the widget's mask");
#endif
        {
            TFormSobrePrograma notShown;
            QVERIFY(notShown.mask().isEmpty());
        }
        w->actSobrePrograma->trigger();
        TFormSobrePrograma *about = FormSobrePrograma;
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->size(), QSize(624, 364));
        const QRect client = about->geometry();
        const QRect outer = about->frameGeometry();
        QVERIFY2(outer.contains(client) && outer != client, "no frame to take the outline from");
        const QRect outerHere = outer.translated(-client.topLeft()); // in the client's coordinates
        const QRegion outline = about->mask();
        QCOMPARE(outline.boundingRect(), outerHere);
        const int r = TFormSobrePrograma::kCornerEllipse / 2;
        for (const QPoint corner : {outerHere.topLeft(), outerHere.topRight(), outerHere.bottomLeft(),
                                    outerHere.bottomRight()})
            QVERIFY(!outline.contains(corner));
        QVERIFY(outline.contains(QPoint(outerHere.left() + r, outerHere.top())));
        QVERIFY(outline.contains(QPoint(outerHere.right(), outerHere.bottom() - r)));

        about->resize(800, 500);
        QCOMPARE(about->mask(), outline);
        QVERIFY(!about->mask().contains(QPoint(700, 200)));
        QCOMPARE(about->EvWallPaper1->size(), QSize(800, 500));

        about->close();
        w->actSobrePrograma->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->mask(), outline);
    }

    // A wallpaper that cannot be read leaves the button-face colour and is
    // tried once, not at every paint: a file that turns up later stays unread.
    void wallpaperUnreadable()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("fundo.jpg"));
        QWidget holder;
        holder.resize(200, 100);
        auto *paper = new quorvel::ui::TEvWallPaper(file, &holder);
        const QColor face = paper->palette().color(QPalette::Button);
        QCOMPARE(paper->grab().toImage().pixelColor(100, 50), face);

        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(file, "JPG"));
        QCOMPARE(paper->grab().toImage().pixelColor(100, 50), face);
    }

    // The main window has no caption: its own title is empty, and so is what
    // the title bar shows (an empty native title would become the program's name).
    void noCaption()
    {
        QVERIFY(w->windowTitle().isEmpty());
        QVERIFY(w->windowHandle()->title().trimmed().isEmpty());
#ifndef Q_OS_WIN
        QVERIFY(!w->windowHandle()->title().isEmpty());
#endif
    }

    void closeAnsweredNo_data()
    {
        QTest::addColumn<dialogs::Action>("answer");
        QTest::newRow("Não") << dialogs::clickButton(QStringLiteral("Não"));
        QTest::newRow("Esc") << dialogs::pressKey(Qt::Key_Escape);
    }
    // Closing the window asks first; Não or Esc keeps everything as it was.
    void closeAnsweredNo()
    {
        QFETCH(dialogs::Action, answer);
        auto seen = dialogs::answer(answer);
        QVERIFY(!w->close());
        QCOMPARE(seen->text, QStringLiteral("Deseja realmente sair do aplicativo ???"));
        QVERIFY(w->isVisible());

        seen = dialogs::answer(answer);
        w->actSair->trigger();
        QVERIFY(seen->appeared);
        QVERIFY(w->isVisible());
    }

    void calibrationFromTheSidePanel()
    {
        w->actCalibrarImpressora->trigger();
        QVERIFY(FormCalibrarImpressora);
        TFormCalibrarImpressora *first = FormCalibrarImpressora;
        QVERIFY(first->isVisible());
        QCOMPARE(first->findChild<QLabel *>(QStringLiteral("lblTitle"))->text(), QStringLiteral("Calibrar Impressora"));
        w->actCalibrarImpressora->trigger();
        QCOMPARE(FormCalibrarImpressora.data(), first); // brought back, not a second one
        first->close();
    }

    // Leaving with a card designed and not saved asks about it too;
    // Cancelar keeps the program and the card.
    void leavingAsksAboutAnUnsavedCard()
    {
        w->actEditorModelos->trigger();
        QVERIFY(FormEditorModelos);
        FormEditorModelos->AdicionarElemento(quorvel::report::ElementKind::Label);
        QVERIFY(FormEditorModelos->document()->isModified());
        auto exit = dialogs::answerButton(QStringLiteral("Sim"));
        auto save = dialogs::answerButton(QStringLiteral("Cancelar"));
        QVERIFY(!w->close());
        QVERIFY(exit->appeared);
        QVERIFY(save->appeared);
        QCOMPARE(save->title, QStringLiteral("Confirmação"));
        QVERIFY(w->isVisible());
        QVERIFY(FormEditorModelos && FormEditorModelos->document()->count() == 1);
        FormEditorModelos->document()->markSaved();
    }

    void splash()
    {
        QPointer<quorvel::ui::TEvSplashScreen> splash = w->EvSplashScreen1;
        QVERIFY(splash && splash->isVisible());
        QCOMPARE(splash->size(), QSize(606, 344));
        QCOMPARE(splash->timerInterval(), 2000);
        QTest::mouseClick(splash, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(splash.isNull(), 1000); // well before its own 2 s
    }

    // The splash is on the screen and painted when the main window has been
    // built, before the window shows and before any message loop runs. (This
    // platform shows windows at once; on X11 it is the wait in showSplash
    // that gets the splash mapped first.)
    void splashPaintedAtOnce()
    {
        delete w->EvSplashScreen1;
        TformPrincipal starting; // nothing lets events through after this
        QVERIFY(!starting.isVisible());
        QPointer<quorvel::ui::TEvSplashScreen> splash = starting.EvSplashScreen1;
        QVERIFY(splash && splash->windowHandle()->isExposed());
        const QImage shown = splash->screen()->grabWindow(splash->winId()).toImage();
        const QImage picture(QStringLiteral(":/splash.jpg"));
        const QPoint frame(quorvel::ui::TEvSplashScreen::kBevel + quorvel::ui::TEvSplashScreen::kBorder,
                           quorvel::ui::TEvSplashScreen::kBevel + quorvel::ui::TEvSplashScreen::kBorder);
        for (const QPoint at : {QPoint(0, 0), QPoint(300, 169), QPoint(599, 337)})
            QCOMPARE(shown.pixelColor(at + frame), picture.pixelColor(at));
    }
};

QTEST_MAIN(TestPrincipal)
#include "tst_principal.moc"
