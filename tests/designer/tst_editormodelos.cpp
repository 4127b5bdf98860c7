// "Editor de Modelos" driven as an office would: open a template, select,
// move by keys and by the mouse, edit in place, undo and redo, align, add
// every kind from the palette, save (atomic, with the earlier copy), reopen,
// choose which print uses it; and the saved card renders as the proof.
#include "DialogAnswerer.h"
#include "ImageCheck.h"
#include "TempDataRoot.h"
#include "app/core/ClassAuxiliar.h"
#include "app/core/QuorvelApplication.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "designer/DesignCanvas.h"
#include "designer/ProofHolder.h"
#include "designer/TemplateDocument.h"
#include "designer/uEditorModelos.h"
#include "platform/report/CardRenderer.h"
#include "platform/report/TemplateFile.h"
#include "resources/QuorvelResources.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

using namespace quorvel;
using designer::TemplateDocument;
using report::CardSide;
using report::ElementKind;

class TestEditorModelos : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempDataRoot> m_root;
    std::unique_ptr<TDM> m_dm;

    QString modelos(const QString &name = {}) const { return data::templatePath(m_root->root(), name); }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TFormEditorModelos *openWindow()
    {
        TFormEditorModelos *w = TAcoes::OpcaoClick(FormEditorModelos);
        if (!w || !QTest::qWaitForWindowExposed(w))
            return nullptr;
        return activate(w) ? w : nullptr;
    }

    // Back to the window after a dialog, the canvas in focus, as the operator
    // finds it (the offscreen platform gives no window the focus by itself).
    static bool activate(TFormEditorModelos *w)
    {
        QApplication::setActiveWindow(w);
        w->cnvCartao->setFocus();
        return QTest::qWaitForWindowActive(w) && w->cnvCartao->hasFocus();
    }

    // Ctrl+O and the file dialog, as the operator goes.
    static void openByKeys(TFormEditorModelos *w, const QString &path)
    {
        auto seen = dialogs::answer(dialogs::chooseFile(path));
        QTest::keyClick(w->cnvCartao, Qt::Key_O, Qt::ControlModifier);
        QVERIFY(seen->appeared);
        QCOMPARE(seen->title, QStringLiteral("Abrir Modelo"));
        QVERIFY(activate(w));
    }

    static int indexNamed(const TemplateDocument *d, const QString &name)
    {
        for (int i = 0; i < d->count(); ++i)
            if (d->element(i).name == name)
                return i;
        return -1;
    }

    static QPoint centreOf(TFormEditorModelos *w, int index)
    {
        const QRect b = w->document()->element(index).box;
        return w->cnvCartao->toViewport(QPointF(b.x() + b.width() / 2.0, b.y() + b.height() / 2.0)).toPoint();
    }

    static QImage render(const report::ReportDefinition &d, CardSide side = CardSide::Front)
    {
        QImage image(1004, 638, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        designer::HolderPipeline holder(designer::sampleHolder());
        report::CardRenderer(d).paint(p, QRectF(image.rect()), holder, 0, side);
        return image;
    }

    static QString pngFile(const QString &path)
    {
        QImage image(120, 60, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.fillRect(QRect(10, 10, 50, 40), QColor(200, 30, 30, 255));
        p.end();
        image.save(path, "PNG");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QuorvelApplication::configure(*qApp);
        initQuorvelResources();
    }

    void init()
    {
        m_root = std::make_unique<TempDataRoot>(TempDataRoot::WithTable);
        for (const char *name : {"Modelo01.rtm", "Modelo02.rtm"}) {
            QVERIFY(QFile::copy(QStringLiteral(":/modelos/") + QLatin1String(name), modelos(QLatin1String(name))));
            QFile::setPermissions(modelos(QLatin1String(name)), QFile::ReadOwner | QFile::WriteOwner);
        }
        m_dm = std::make_unique<TDM>(m_root->root());
        DM = m_dm.get();
    }

    void cleanup()
    {
        const bool answered = dialogs::allAnswered();
        dialogs::reset();
        if (FormEditorModelos)
            FormEditorModelos->document()->markSaved(); // nothing asks at the end of a test
        TAcoes::destroyWindows();
        DM = nullptr;
        m_dm.reset();
        m_root.reset();
        QVERIFY(answered);
    }

    // Open Modelo02, move its photo by keys (exactly 0.1 and 1 mm, one step
    // for the run) and by the mouse (snapped to 1 mm), undo and redo, save
    // over the file the single badge uses (confirmed), and reopen it: the
    // saved card is the one the designer showed, and the old file is kept.
    void openMoveUndoSaveReopen()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        const QString path = modelos(QStringLiteral("Modelo02.rtm"));
        const QByteArray original = fileBytes(path);
        openByKeys(w, path);
        TemplateDocument *d = w->document();
        QCOMPARE(d->filePath(), path);
        QVERIFY(!d->isModified());
        int photo = -1;
        for (int i = 0; i < d->count(); ++i)
            if (d->element(i).kind == ElementKind::DataPicture)
                photo = i;
        QVERIFY(photo >= 0);
        const QRect start = d->element(photo).box;

        QTest::mouseClick(w->cnvCartao->viewport(), Qt::LeftButton, {}, centreOf(w, photo));
        QCOMPARE(d->selection(), QList<int>{photo});
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(w->cnvCartao, Qt::Key_Right);
        QTest::keyClick(w->cnvCartao, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(d->element(photo).box.topLeft(), start.topLeft() + QPoint(300, 1000));
        QCOMPARE(d->element(photo).box.size(), start.size());
        QCOMPARE(d->undoStack()->count(), 1);
        QVERIFY(d->isModified());
        QVERIFY(w->isWindowModified());

        QTest::keyClick(w->cnvCartao, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(d->element(photo).box, start);
        QVERIFY(!d->isModified());
        QTest::keyClick(w->cnvCartao, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(d->element(photo).box.topLeft(), start.topLeft() + QPoint(300, 1000));
        QTest::keyClick(w->cnvCartao, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // no redo left: nothing
        QCOMPARE(d->element(photo).box.topLeft(), start.topLeft() + QPoint(300, 1000));

        // The mouse: 3 mm to the left, snapped to the grid.
        const QPoint from = centreOf(w, photo);
        const double pxPerMm = w->cnvCartao->toViewport(QPointF(1000, 0)).x() - w->cnvCartao->toViewport(QPointF(0, 0)).x();
        const QPoint to = from - QPoint(int(std::lround(3 * pxPerMm)), 0);
        QTest::mousePress(w->cnvCartao->viewport(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(w->cnvCartao->viewport(), from + (to - from) * step / 6);
        QTest::mouseRelease(w->cnvCartao->viewport(), Qt::LeftButton, {}, to);
        const QRect dragged = d->element(photo).box;
        QCOMPARE(dragged.x() % 1000, 0);
        QVERIFY2(std::abs(dragged.x() - (start.x() + 300 - 3000)) <= 1000, qPrintable(QString::number(dragged.x())));
        QCOMPARE(d->undoStack()->count(), 2);

        auto confirm = dialogs::answerButton(QStringLiteral("Sim"));
        QTest::keyClick(w->cnvCartao, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(confirm->appeared);
        QVERIFY(activate(w));
        QVERIFY2(confirm->text.contains(QStringLiteral("Impressão Única")), qPrintable(confirm->text));
        QVERIFY(!d->isModified());
        const QStringList earlier = QDir(modelos(QStringLiteral("anteriores"))).entryList(QDir::Files);
        QCOMPARE(earlier.size(), 1);
        QVERIFY(earlier.first().startsWith(QStringLiteral("Modelo02-")));
        QCOMPARE(fileBytes(modelos(QStringLiteral("anteriores/")) + earlier.first()), original);

        const report::ReportDefinition saved = report::readTemplateFile(path);
        QVERIFY(saved.sameAs(d->definition()));
        QVERIFY(render(saved) != render(report::parseTemplate(original)));

        // The proof on the canvas is, pixel for pixel, the saved file drawn
        // by the renderer that prints, with the same holder.
        QTest::keyClick(w->cnvCartao, Qt::Key_F5);
        QVERIFY(w->cnvCartao->isProof());
        const QImage shown = w->cnvCartao->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRectF card(w->cnvCartao->toViewport(QPointF(0, 0)), w->cnvCartao->toViewport(QPointF(85000, 54000)));
        QImage expected(shown.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            designer::HolderPipeline holder(w->proofHolder());
            report::CardRenderer(saved).paint(p, card, holder, 0, CardSide::Front);
        }
        const QRect inside = card.toAlignedRect().adjusted(1, 1, -1, -1).intersected(
            shown.rect().adjusted(designer::DesignCanvas::kRulerPixels, designer::DesignCanvas::kRulerPixels, 0, 0));
        QVERIFY(inside.width() > 200 && inside.height() > 120);
        QVERIFY(imagecheck::sameInside(shown, expected.convertToFormat(QImage::Format_RGB32), inside));
    }

    // The installed templates, opened and saved under another name without a
    // change, are the same bytes.
    void unchangedTemplatesSaveByteForByte()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        for (const QString &name : {QStringLiteral("Modelo01.rtm"), QStringLiteral("Modelo02.rtm")}) {
            w->openFile(modelos(name));
            const QString copy = modelos(QStringLiteral("Copia de ") + name);
            auto seen = dialogs::answer(dialogs::chooseFile(copy));
            QTest::keyClick(w->cnvCartao, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
            QVERIFY(seen->appeared);
            QCOMPARE(seen->title, QStringLiteral("Salvar Modelo"));
            QVERIFY(activate(w));
            QCOMPARE(fileBytes(copy), fileBytes(modelos(name)));
            QCOMPARE(w->document()->filePath(), copy);
        }
    }

    // Every kind from the palette onto a blank card, front and back, saved
    // and reopened element for element; the picture keeps its transparency.
    void everyKindFromThePalette()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        TemplateDocument *d = w->document();
        QTemporaryDir pictures;
        const QString png = pngFile(pictures.filePath(QStringLiteral("logo.png")));
        for (auto it = w->paleta.constBegin(); it != w->paleta.constEnd(); ++it) {
            if (ElementKind(it.key()) == ElementKind::Picture) {
                auto seen = dialogs::answer(dialogs::chooseFile(png));
                QTest::mouseClick(it.value(), Qt::LeftButton);
                QVERIFY(seen->appeared);
                QCOMPARE(seen->title, QStringLiteral("Escolher Imagem"));
                QVERIFY(activate(w));
            } else {
                QTest::mouseClick(it.value(), Qt::LeftButton);
            }
        }
        QCOMPARE(d->count(), 9);
        for (int k = 0; k < 9; ++k)
            QCOMPARE(int(d->element(k).kind), k);
        const int picture = int(ElementKind::Picture);
        QVERIFY(d->element(picture).picture.hasAlphaChannel());
        QCOMPARE(d->element(picture).picture.pixelColor(0, 0).alpha(), 0);

        // The back: a line of text.
        QTest::mouseClick(w->tabLados, Qt::LeftButton, {}, w->tabLados->tabRect(1).center());
        QCOMPARE(d->side(), CardSide::Back);
        QCOMPARE(d->count(), 0);
        QTest::mouseClick(w->paleta.value(int(ElementKind::Label)), Qt::LeftButton);
        QCOMPARE(d->count(), 1);
        QVERIFY(d->definition().hasBack);

        const QString path = modelos(QStringLiteral("Todos.rtm"));
        auto seen = dialogs::answer(dialogs::chooseFile(path));
        QTest::keyClick(w->cnvCartao, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(seen->appeared);
        const report::ReportDefinition back = report::readTemplateFile(path);
        QVERIFY(back.sameAs(d->definition()));
        QCOMPARE(back.backElements.size(), 1);
        QCOMPARE(render(back, CardSide::Back), render(d->definition(), CardSide::Back));
        QCOMPARE(render(back), render(d->definition()));
    }

    // F2 edits a text in place: Enter keeps it, Escape leaves it; two texts
    // aligned left and undone in one step each; Ctrl+D duplicates, Delete removes.
    void editInPlaceAlignDuplicateDelete()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        TemplateDocument *d = w->document();
        QTest::mouseClick(w->paleta.value(int(ElementKind::Label)), Qt::LeftButton);
        QTest::mouseClick(w->paleta.value(int(ElementKind::Label)), Qt::LeftButton);
        QCOMPARE(d->count(), 2);
        QVERIFY(d->element(0).box.x() != d->element(1).box.x());
        w->cnvCartao->setFocus();
        for (int i = 0; i < 8; ++i) // the second below the first
            QTest::keyClick(w->cnvCartao, Qt::Key_Down, Qt::ShiftModifier);

        QTest::keyClick(w->cnvCartao, Qt::Key_F2);
        QVERIFY(w->cnvCartao->isEditingInPlace());
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("CLUBE NOVO"));
        for (const QChar c : QStringLiteral(" SÃO"))
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!w->cnvCartao->isEditingInPlace());
        QCOMPARE(d->element(1).text, QStringLiteral("CLUBE NOVO SÃO"));
        QTest::keyClick(w->cnvCartao, Qt::Key_F2);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(d->element(1).text, QStringLiteral("CLUBE NOVO SÃO"));

        // Shift+click adds the other; align left to the selection.
        QTest::mouseClick(w->cnvCartao->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(w, 0));
        QCOMPARE(d->selection().size(), 2);
        const int left = std::min(d->element(0).box.x(), d->element(1).box.x());
        const int steps = d->undoStack()->count();
        w->actAlinhar.value(int(designer::Align::Left))->trigger();
        QCOMPARE(d->element(0).box.x(), left);
        QCOMPARE(d->element(1).box.x(), left);
        QCOMPARE(d->undoStack()->count(), steps + 1);

        QTest::keyClick(w->cnvCartao, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(d->count(), 4);
        QCOMPARE(d->selection().size(), 2);
        QCOMPARE(d->element(3).box.topLeft(), d->element(1).box.topLeft() + QPoint(1000, 1000));
        QVERIFY(d->element(2).name != d->element(0).name);
        QTest::keyClick(w->cnvCartao, Qt::Key_Delete);
        QCOMPARE(d->count(), 2);
        QTest::keyClick(w->cnvCartao, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(d->count(), 4);
    }

    // Closing with unsaved changes: Cancelar keeps the window, Descartar
    // closes it and leaves the file as it was.
    void closingAsksToSave()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        const QString path = modelos(QStringLiteral("Modelo01.rtm"));
        const QByteArray before = fileBytes(path);
        w->openFile(path);
        w->document()->select({0});
        w->document()->moveSelected(QPoint(1000, 0), true);

        auto cancel = dialogs::answerButton(QStringLiteral("Cancelar"));
        w->close();
        QVERIFY(cancel->appeared);
        QCOMPARE(cancel->title, QStringLiteral("Confirmação"));
        QVERIFY(cancel->text.contains(QStringLiteral("Modelo01.rtm")));
        QVERIFY(activate(w));
        QVERIFY(w->isVisible());

        auto discard = dialogs::answerButton(QStringLiteral("Descartar"));
        w->close();
        QVERIFY(discard->appeared);
        QVERIFY(!w->isVisible());
        QCOMPARE(fileBytes(path), before);
    }

    // "Usar na Impressão ..." writes Quorvel.ini [Modelos] for a saved file of
    // modelos/ that reads that print's data, and refuses anything else.
    void choosingTheTemplateAPrintUses()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        QTest::mouseClick(w->paleta.value(int(ElementKind::DataText)), Qt::LeftButton);
        auto unsaved = dialogs::answerButton(QStringLiteral("OK"));
        w->actUsarUnica->trigger();
        QVERIFY(unsaved->appeared);
        QVERIFY(unsaved->text.startsWith(QStringLiteral("Salve o modelo")));
        QVERIFY(activate(w));
        QCOMPARE(data::chosenTemplateName(m_root->root(), data::PrintUse::Single), QStringLiteral("Modelo02.rtm"));

        auto saveAs = dialogs::answer(dialogs::chooseFile(modelos(QStringLiteral("Cartao Clube.rtm"))));
        QTest::keyClick(w->cnvCartao, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(saveAs->appeared);
        QVERIFY(activate(w));
        w->actUsarUnica->trigger();
        QCOMPARE(data::chosenTemplateName(m_root->root(), data::PrintUse::Single), QStringLiteral("Cartao Clube.rtm"));
        // A single badge's card does not read the batch's data.
        auto other = dialogs::answerButton(QStringLiteral("OK"));
        w->actUsarGeral->trigger();
        QVERIFY(other->appeared);
        QVERIFY(activate(w));
        QCOMPARE(data::chosenTemplateName(m_root->root(), data::PrintUse::Batch), QStringLiteral("Modelo01.rtm"));

        // Saving over it now names the print that uses it.
        w->document()->select({0});
        w->document()->moveSelected(QPoint(100, 0), true);
        auto confirm = dialogs::answerButton(QStringLiteral("Não"));
        QTest::keyClick(w->cnvCartao, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(confirm->appeared);
        QVERIFY(confirm->text.contains(QStringLiteral("Impressão Única")));
        QVERIFY(w->document()->isModified());
    }

    // The checks beside the card: an element off the card is listed, and its
    // line selects it.
    void checksSelectTheirElement()
    {
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        TemplateDocument *d = w->document();
        QTest::mouseClick(w->paleta.value(int(ElementKind::Rectangle)), Qt::LeftButton);
        QTest::mouseClick(w->paleta.value(int(ElementKind::Label)), Qt::LeftButton);
        d->setBox(0, QRect(80000, 50000, 10000, 10000));
        d->clearSelection();
        w->refreshChecks();
        QVERIFY(!w->checks().isEmpty());
        QCOMPARE(w->checks().first().index, 0);
        QCOMPARE(w->lstVerificacoes->count(), w->checks().size());
        QTest::mouseClick(w->lstVerificacoes->viewport(), Qt::LeftButton, {},
                          w->lstVerificacoes->visualItemRect(w->lstVerificacoes->item(0)).center());
        QCOMPARE(d->selection(), QList<int>{0});
    }

    // Visualizar fills the fields with the register's first holder and shows
    // the card as it prints; another holder is chosen by name.
    void proofWithAHolderOfTheRegister()
    {
        QSqlQuery q(m_root->sql());
        for (const auto &[id, name] : {std::pair{1, "ANA MARIA"}, std::pair{2, "BRUNO COSTA"}}) {
            q.prepare(QStringLiteral("INSERT INTO CRACHAS (ID, NOME, CARGO_FUNCAO, VALIDADE, IMPRIME) VALUES (?, ?, 'SÓCIO', '2030-01-01', 0)"));
            q.addBindValue(id);
            q.addBindValue(QString::fromLatin1(name));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        TFormEditorModelos *w = openWindow();
        QVERIFY(w);
        QTest::keyClick(w->cnvCartao, Qt::Key_F5);
        QVERIFY(w->actVisualizar->isChecked());
        QVERIFY(w->cnvCartao->isProof());
        QCOMPARE(w->proofHolder().value(QStringLiteral("NOME")).toString(), QStringLiteral("ANA MARIA"));
        QCOMPARE(w->cbTitular->count(), 2);
        w->cbTitular->setCurrentIndex(1);
        Q_EMIT w->cbTitular->activated(1);
        QCOMPARE(w->proofHolder().value(QStringLiteral("NOME")).toString(), QStringLiteral("BRUNO COSTA"));
        // No editing while proofing.
        QVERIFY(!w->paleta.value(int(ElementKind::Label))->isEnabled());
        QTest::keyClick(w->cnvCartao, Qt::Key_F5);
        QVERIFY(!w->cnvCartao->isProof());
    }
};

QTEST_MAIN(TestEditorModelos)
#include "tst_editormodelos.moc"
