// The designer's properties panel on a real template document: the operator
// types, clicks and chooses, and the document takes each committed edit as
// one undo step, to every selected element that has the property.
#include "DialogAnswerer.h"
#include "app/core/QuorvelApplication.h"
#include "designer/PropertiesPanel.h"
#include "designer/TemplateDocument.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <memory>

using namespace quorvel;
using designer::PropertiesPanel;
using designer::TemplateDocument;
using report::Element;
using report::ElementKind;

namespace {

// Builds one fixture element. A non-empty field also sets the pipeline to "UnicoImprime", so in
// the fixture only field-bound elements carry a pipeline. pipelineSwitchesEveryDataElement tells
// the others apart by their empty one.
Element element(ElementKind kind, const QString &name, QRect box, const QString &field = {})
{
    Element e;
    e.kind = kind;
    e.name = name;
    e.box = box;
    e.field = field;
    if (!field.isEmpty())
        e.pipeline = QStringLiteral("UnicoImprime");
    return e;
}

// The card every test starts from. It has eight front elements, one of each kind the panel
// distinguishes, plus DBText2 on the back. That back element gives a name used only on the back
// and makes the two-sided settings testable.
report::ReportDefinition card()
{
    report::ReportDefinition d = TemplateDocument::blankCard();
    d.name = QStringLiteral("Crachá");
    Element label = element(ElementKind::Label, QStringLiteral("Label1"), QRect(2000, 2000, 30000, 5000));
    label.text = QStringLiteral("Nome");
    // QRCode1 is bound to field ID yet also stores the text "fixo". qrContentAndLevel expects that
    // text to still be there when the code switches to fixed content.
    Element qr = element(ElementKind::QrCode, QStringLiteral("QRCode1"), QRect(60000, 30000, 16000, 16000),
                         QStringLiteral("ID"));
    qr.text = QStringLiteral("fixo");
    Element picture = element(ElementKind::Picture, QStringLiteral("Imagem1"), QRect(0, 40000, 10000, 10000));
    d.elements = {label,
                  element(ElementKind::DataText, QStringLiteral("DBText1"), QRect(2000, 10000, 50000, 5000),
                          QStringLiteral("NOME")),
                  qr,
                  element(ElementKind::Rectangle, QStringLiteral("Retangulo1"), QRect(1000, 1000, 20000, 10000)),
                  element(ElementKind::RoundedRectangle, QStringLiteral("Arredondado1"), QRect(0, 0, 9000, 9000)),
                  element(ElementKind::Line, QStringLiteral("Linha1"), QRect(0, 20000, 40000, 0)),
                  picture,
                  element(ElementKind::DataPicture, QStringLiteral("Foto1"), QRect(60000, 2000, 16018, 22382),
                          QStringLiteral("FOTO"))};
    d.backElements = {element(ElementKind::DataText, QStringLiteral("DBText2"), QRect(2000, 2000, 50000, 5000),
                              QStringLiteral("CARGO_FUNCAO"))};
    // With hasBack set and an element on the back, the front/back group shows with its controls
    // enabled.
    d.hasBack = true;
    return d;
}

// The flag each check box shows, read from the element.
bool flagOf(const Element &e, const QString &box)
{
    // Each box name needs a branch here. A new row in checkBoxesToggleOneStep_data without one
    // reaches the qFatal below and ends the whole run. The two "Sem" boxes read a colour with
    // alpha zero as checked.
    if (box == u"chkNegrito") return e.font.bold;
    if (box == u"chkItalico") return e.font.italic;
    if (box == u"chkAutoTamanho") return e.autoSize;
    if (box == u"chkReduzir") return e.shrinkToFit;
    if (box == u"chkQuebrar") return e.wordWrap;
    if (box == u"chkBloqueado") return e.locked;
    if (box == u"chkLegenda") return e.qr.caption;
    if (box == u"chkSemPreenchimento") return e.shape.fill.alpha() == 0;
    if (box == u"chkSemContorno") return e.shape.stroke.alpha() == 0;
    if (box == u"chkSubindo") return e.shape.rising;
    qFatal("no flag for %s", qPrintable(box));
}

// Any name other than btnCor or btnPreenchimento reads the stroke colour, so btnContorno lands on
// the last line.
QColor colorOf(const Element &e, const QString &button)
{
    if (button == u"btnCor") return e.font.color;
    if (button == u"btnPreenchimento") return e.shape.fill;
    return e.shape.stroke;
}

// Typed as the operator does: everything selected, the text, Enter.
void typeInto(QWidget *w, const QString &text)
{
    // Ctrl+A selects the editor's whole current value, so the typed text replaces it instead of
    // being inserted into it.
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    // With nothing to type, Delete clears the selected value, so an empty string still reaches the
    // editor as an empty value.
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    for (const QChar ch : text) {
        // keyClick takes a single Latin-1 char. Characters from 128 up, such as the accents in
        // "Função", are sent as a key event carrying the text with no key code.
        if (ch.unicode() < 128)
            QTest::keyClick(w, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    // Return commits the edit. The tests expect one undo step per commit, not one per keystroke.
    QTest::keyClick(w, Qt::Key_Return);
}

// A button pressed from the keyboard, as an operator tabbing through the
// panel does (a mouse click just after a list closed is the list's own on
// Windows, so the mouse would test the style, not the panel).
void press(QWidget *button)
{
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

// Opens the list and walks it with the arrows to `text`, then Enter.
void choose(QComboBox *combo, const QString &text)
{
    // The target must be in the list, or the arrow walk below could never reach it.
    QVERIFY2(combo->findText(text) >= 0, qPrintable(text));
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    // The popup may not be visible at once, so the keys wait until the view is shown.
    QTRY_VERIFY(view->isVisible());
    // Each pass moves one row towards the target: Down when the current row is above it, Up
    // otherwise. The count bound stops the loop if the target is never reached.
    for (int i = 0; i < combo->count() && view->currentIndex().data().toString() != text; ++i)
        QTest::keyClick(view, view->currentIndex().row() < combo->findText(text) ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    // Waiting for the list to close lets the choice be committed before the combo and the document
    // are read.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo->currentText(), text);
}

} // namespace

// The fixture is one document kept for the whole run, plus a panel that init rebuilds on it for
// each test.
class TestPropertiesPanel : public QObject
{
    Q_OBJECT

    TemplateDocument m_doc;
    // Declared after m_doc, so on destruction the panel goes before the document it was given.
    // cleanup also resets it after every test.
    std::unique_ptr<PropertiesPanel> m_panel;

    // Looks up a panel widget by object name. A missing name is a qFatal that stops the run rather
    // than a failed check, so a renamed widget fails loudly.
    template<typename T>
    T *find(const char *name) const
    {
        T *w = m_panel->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no %s on the panel", name);
        return w;
    }
    // Overload for names that come from data rows as QString.
    QWidget *find(const QString &name) const { return find<QWidget>(qPrintable(name)); }

    // Position of the named element among those m_doc.count() reports. An unknown name is fatal.
    int indexOf(const QString &name) const
    {
        for (int i = 0; i < m_doc.count(); ++i)
            if (m_doc.element(i).name == name)
                return i;
        qFatal("no element %s", qPrintable(name));
    }
    const Element &el(const QString &name) const { return m_doc.element(indexOf(name)); }
    // The indices keep the order in which the names are given.
    void select(const QStringList &names)
    {
        QList<int> indices;
        for (const QString &n : names)
            indices.append(indexOf(n));
        m_doc.select(indices);
    }
    // Tests count from zero. Each first edit that expects steps() == 1 requires init's reset to
    // leave the stack empty.
    int steps() const { return m_doc.undoStack()->count(); }

private Q_SLOTS:
    void initTestCase() { QuorvelApplication::configure(*qApp); }

    // Each test gets the fixture card and a fresh panel. The 260×900 size and the wait for
    // exposure make isVisible meaningful for editors low in the panel.
    void init()
    {
        m_doc.reset(card());
        m_panel = std::make_unique<PropertiesPanel>(&m_doc);
        m_panel->resize(260, 900);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    void cleanup()
    {
        // Dropping the panel and any dialog answers a test left unused keeps them from being
        // handed to the next test.
        m_panel.reset();
        dialogs::reset();
    }

    // With no selection, the panel edits the template itself: its name, its data source and the
    // card size. The geometry spins stay hidden.
    void nothingSelectedShowsTheTemplate()
    {
        QCOMPARE(find<QLineEdit>("edtNome")->text(), QStringLiteral("Crachá"));
        QCOMPARE(find<QComboBox>("cbDados")->currentText(), QStringLiteral("Impressão Única"));
        QCOMPARE(find<QLabel>("lblTamanhoCartao")->text(), QStringLiteral("85,0 × 54,0 mm"));
        QVERIFY(!find<QWidget>("spnX")->isVisible());

        typeInto(find<QLineEdit>("edtNome"), QStringLiteral("Cartão Visitante"));
        QCOMPARE(m_doc.definition().name, QStringLiteral("Cartão Visitante"));
        QCOMPARE(steps(), 1);

        // Selecting an element turns the same name field over to the element and hides the data
        // combo. Clearing the selection brings back the template's new name.
        select({QStringLiteral("Label1")});
        QCOMPARE(find<QLineEdit>("edtNome")->text(), QStringLiteral("Label1"));
        QVERIFY(!find<QWidget>("cbDados")->isVisible());
        QVERIFY(find<QWidget>("spnX")->isVisible());
        m_doc.clearSelection();
        QCOMPARE(find<QLineEdit>("edtNome")->text(), QStringLiteral("Cartão Visitante"));
    }

    // Each row lists the editors that must be visible for that element and the ones that must be
    // hidden; the text, qr and shape groups are reused as hidden sets. Across these rows, spnRaio
    // shows only for the rounded rectangle and chkSubindo only for the line.
    void editorsFollowTheKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        const QStringList text{"edtTexto", "cbCampo", "chkNegrito", "spnMinimo"};
        const QStringList qr{"rbTextoFixo", "cbNivelQR", "spnModulo"};
        const QStringList shape{"btnPreenchimento", "btnContorno", "spnEspessura", "spnRaio", "chkSubindo"};
        QTest::newRow("texto") << "Label1" << QStringList{"edtTexto", "cbFonte", "chkItalico", "btnCor"}
                               << (QStringList{"cbCampo", "btnTrocarImagem"} + qr + shape);
        QTest::newRow("campo") << "DBText1" << QStringList{"cbCampo", "spnTamanho", "chkQuebrar"}
                               << (QStringList{"edtTexto"} + qr + shape);
        QTest::newRow("QR") << "QRCode1" << qr << (text + shape);
        QTest::newRow("retângulo") << "Retangulo1" << QStringList{"btnPreenchimento", "chkSemContorno"}
                                   << (QStringList{"spnRaio", "chkSubindo"} + text);
        QTest::newRow("arredondado") << "Arredondado1" << QStringList{"spnRaio"} << QStringList{"chkSubindo"};
        QTest::newRow("linha") << "Linha1" << QStringList{"chkSubindo", "btnContorno"}
                               << QStringList{"btnPreenchimento", "spnRaio"};
        QTest::newRow("imagem") << "Imagem1" << QStringList{"btnTrocarImagem", "spnAltura"} << (text + shape);
        QTest::newRow("foto") << "Foto1" << QStringList{"spnLargura"}
                              << (QStringList{"btnTrocarImagem"} + text + qr + shape);
    }

    void editorsFollowTheKind()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        select({name});
        QCOMPARE(find<QLineEdit>("edtNome")->text(), name);
        for (const QString &w : shown)
            QVERIFY2(find(w)->isVisible(), qPrintable(w));
        for (const QString &w : hidden)
            QVERIFY2(!find(w)->isVisible(), qPrintable(w));
    }

    // Spins show millimetres with a decimal comma, while boxes store thousandths. Typing "12,5" in
    // spnX gives x 12500, and "0,75" in spnAltura gives height 750. The other values keep Label1's
    // 2000, 2000, 30000, 5000.
    void typedBoxIsOneStep_data()
    {
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QRect>("box");
        QTest::newRow("X") << "spnX" << "12,5" << QRect(12500, 2000, 30000, 5000);
        QTest::newRow("Y") << "spnY" << "3,25" << QRect(2000, 3250, 30000, 5000);
        QTest::newRow("largura") << "spnLargura" << "40" << QRect(2000, 2000, 40000, 5000);
        QTest::newRow("altura") << "spnAltura" << "0,75" << QRect(2000, 2000, 30000, 750);
    }

    void typedBoxIsOneStep()
    {
        QFETCH(QString, spin);
        QFETCH(QString, typed);
        QFETCH(QRect, box);
        select({QStringLiteral("Label1")});
        typeInto(find(spin), typed);
        QCOMPARE(el(QStringLiteral("Label1")).box, box);
        QCOMPARE(steps(), 1);
        // Undo restores the box and the spin as well: x 2000 reads back as 2.0. So the panel
        // follows the undo stack, not only its own edits.
        m_doc.undoStack()->undo();
        QCOMPARE(el(QStringLiteral("Label1")).box, QRect(2000, 2000, 30000, 5000));
        QCOMPARE(find<QDoubleSpinBox>("spnX")->value(), 2.0);
    }

    // The six text-style flags run on Label1. The remaining boxes need an element of a kind that
    // shows them.
    void checkBoxesToggleOneStep_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        for (const char *box : {"chkNegrito", "chkItalico", "chkAutoTamanho", "chkReduzir", "chkQuebrar", "chkBloqueado"})
            QTest::newRow(box) << "Label1" << box;
        QTest::newRow("chkLegenda") << "QRCode1" << "chkLegenda";
        QTest::newRow("chkSemPreenchimento") << "Retangulo1" << "chkSemPreenchimento";
        QTest::newRow("chkSemContorno") << "Retangulo1" << "chkSemContorno";
        QTest::newRow("chkSubindo") << "Linha1" << "chkSubindo";
    }

    void checkBoxesToggleOneStep()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        select({name});
        auto *check = qobject_cast<QCheckBox *>(find(box));
        // flagOf reads the model, so each row first checks that the box starts in step with the
        // element.
        const bool before = flagOf(el(name), box);
        QCOMPARE(check->isChecked(), before);
        // Space toggles the box as a keyboard user would. One toggle is one step, and undo puts
        // both the flag and the box back.
        QTest::keyClick(check, Qt::Key_Space);
        QCOMPARE(flagOf(el(name), box), !before);
        QCOMPARE(steps(), 1);
        m_doc.undoStack()->undo();
        QCOMPARE(flagOf(el(name), box), before);
        QCOMPARE(check->isChecked(), before);
    }

    void shrinkingEnablesTheSmallestSize()
    {
        // spnMinimo stays disabled until chkReduzir is on. Turning it on and typing 7 count as two
        // separate steps.
        select({QStringLiteral("Label1")});
        auto *minimo = find<QSpinBox>("spnMinimo");
        QVERIFY(!minimo->isEnabled());
        QTest::keyClick(find<QCheckBox>("chkReduzir"), Qt::Key_Space);
        QVERIFY(minimo->isEnabled());
        typeInto(minimo, QStringLiteral("7"));
        QCOMPARE(el(QStringLiteral("Label1")).minPointSize, 7);
        QCOMPARE(steps(), 2);
    }

    void editGoesToEverySelectedThatHasIt()
    {
        // Three elements of different kinds are selected. The name field shows DBText1, the last
        // name passed, and is disabled.
        select({QStringLiteral("Label1"), QStringLiteral("Retangulo1"), QStringLiteral("DBText1")});
        QCOMPARE(find<QLabel>("lblTitulo")->text(), QStringLiteral("3 elementos selecionados"));
        QCOMPARE(find<QLineEdit>("edtNome")->text(), QStringLiteral("DBText1"));
        QVERIFY(!find<QLineEdit>("edtNome")->isEnabled());

        // Bold reaches both text elements but not the rectangle, whose kind hides the text
        // editors. The change to both is still one step.
        QTest::keyClick(find<QCheckBox>("chkNegrito"), Qt::Key_Space);
        QVERIFY(el(QStringLiteral("Label1")).font.bold);
        QVERIFY(el(QStringLiteral("DBText1")).font.bold);
        QVERIFY(!el(QStringLiteral("Retangulo1")).font.bold);
        QCOMPARE(steps(), 1);

        // "10" sets x to 10000 on all three as a second single step. Each element keeps its own
        // width, here Retangulo1's 20000.
        typeInto(find<QDoubleSpinBox>("spnX"), QStringLiteral("10"));
        for (const char *name : {"Label1", "Retangulo1", "DBText1"})
            QCOMPARE(el(QLatin1String(name)).box.x(), 10000);
        QCOMPARE(el(QStringLiteral("Retangulo1")).box.width(), 20000);
        QCOMPARE(steps(), 2);
    }

    void labelTextKeepsAccents()
    {
        // Uses typeInto's non-ASCII path for ç and á and expects them stored unchanged.
        select({QStringLiteral("Label1")});
        typeInto(find<QLineEdit>("edtTexto"), QStringLiteral("Função Crachá"));
        QCOMPARE(el(QStringLiteral("Label1")).text, QStringLiteral("Função Crachá"));
        QCOMPARE(steps(), 1);
    }

    void fieldCombo()
    {
        select({QStringLiteral("DBText1")});
        QCOMPARE(find<QComboBox>("cbCampo")->currentText(), QStringLiteral("NOME"));
        // Choosing another field keeps the element's pipeline. The alignment combo then adds its
        // own step, mapping "Direita" to TextAlignment::Right.
        choose(find<QComboBox>("cbCampo"), QStringLiteral("CARGO_FUNCAO"));
        QCOMPARE(el(QStringLiteral("DBText1")).field, QStringLiteral("CARGO_FUNCAO"));
        QCOMPARE(el(QStringLiteral("DBText1")).pipeline, QStringLiteral("UnicoImprime"));
        QCOMPARE(steps(), 1);

        choose(find<QComboBox>("cbAlinhamento"), QStringLiteral("Direita"));
        QCOMPARE(el(QStringLiteral("DBText1")).alignment, report::TextAlignment::Right);
        QCOMPARE(steps(), 2);
    }

    void qrContentAndLevel()
    {
        // QRCode1 starts bound to field ID, so the fixed-text field is disabled.
        select({QStringLiteral("QRCode1")});
        auto *fixo = find<QRadioButton>("rbTextoFixo");
        auto *dados = find<QLineEdit>("edtDadosQR");
        QVERIFY(find<QRadioButton>("rbCampoQR")->isChecked());
        QCOMPARE(find<QComboBox>("cbCampoQR")->currentText(), QStringLiteral("ID"));
        QVERIFY(!dados->isEnabled());
        QCOMPARE(find<QLabel>("lblDicaQR")->text(), QStringLiteral("Q ou H para cartões que se desgastam"));

        choose(find<QComboBox>("cbNivelQR"), QStringLiteral("H (30%)"));
        QCOMPARE(el(QStringLiteral("QRCode1")).qr.level, report::QrLevel::H);

        // Switching to fixed text unbinds the code, keeps its stored "fixo" and enables the text
        // field.
        press(fixo);
        QVERIFY(!el(QStringLiteral("QRCode1")).isDataBound());
        QCOMPARE(el(QStringLiteral("QRCode1")).text, QStringLiteral("fixo"));
        QVERIFY(dados->isEnabled());
        typeInto(dados, QStringLiteral("ABC-123"));
        QCOMPARE(el(QStringLiteral("QRCode1")).text, QStringLiteral("ABC-123"));

        press(find<QRadioButton>("rbCampoQR"));
        choose(find<QComboBox>("cbCampoQR"), QStringLiteral("CPF"));
        QCOMPARE(el(QStringLiteral("QRCode1")).field, QStringLiteral("CPF"));
        QCOMPARE(el(QStringLiteral("QRCode1")).pipeline, QStringLiteral("UnicoImprime"));
        // Five steps: the level, fixed text, the typed text, back to a field, and CPF.
        QCOMPARE(steps(), 5);
    }

    void colorButtonsAskForAColor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::newRow("texto") << "Label1" << "btnCor" << "Cor do texto";
        QTest::newRow("preenchimento") << "Retangulo1" << "btnPreenchimento" << "Cor do preenchimento";
        QTest::newRow("contorno") << "Retangulo1" << "btnContorno" << "Cor do contorno";
    }

    void colorButtonsAskForAColor()
    {
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(QString, title);
        // dialogs::answer registers a handler for the next dialog opened. It returns a record of
        // what that dialog showed, such as its title.
        select({name});
        const QColor red(200, 20, 30);
        auto seen = dialogs::answer([red](QWidget *dialog) {
            auto *colors = qobject_cast<QColorDialog *>(dialog);
            QVERIFY(colors);
            colors->setCurrentColor(red);
            // accept is queued, so it runs from the dialog's own event loop after the handler has
            // returned.
            QMetaObject::invokeMethod(colors, "accept", Qt::QueuedConnection);
        });
        press(find(button));
        // The dialog opens from the button's handler, so the test waits until every registered
        // answer has been used.
        QTRY_VERIFY(dialogs::allAnswered());
        QCOMPARE(seen->title, title);
        QCOMPARE(colorOf(el(name), button), red);
        QCOMPARE(steps(), 1);
    }

    void noFillGivesBackTheColorShown()
    {
        // Retangulo1 is built with a default Element and starts with no fill. Unchecking sets
        // opaque white, and checking again sets alpha back to zero, each as its own step.
        select({QStringLiteral("Retangulo1")});
        auto *semPreenchimento = find<QCheckBox>("chkSemPreenchimento");
        QVERIFY(semPreenchimento->isChecked());
        QTest::keyClick(semPreenchimento, Qt::Key_Space);
        QCOMPARE(el(QStringLiteral("Retangulo1")).shape.fill, QColor(Qt::white));
        QTest::keyClick(semPreenchimento, Qt::Key_Space);
        QCOMPARE(el(QStringLiteral("Retangulo1")).shape.fill.alpha(), 0);
        QCOMPARE(steps(), 2);
    }

    void pipelineSwitchesEveryDataElement()
    {
        // Choosing "Impressão Geral" sets the template's pipeline to "SelecaoImprime". It carries
        // that pipeline to every data element on both sides, all as one step named "Alterar dados
        // do modelo".
        choose(find<QComboBox>("cbDados"), QStringLiteral("Impressão Geral"));
        const report::ReportDefinition &d = m_doc.definition();
        QCOMPARE(d.pipeline, QStringLiteral("SelecaoImprime"));
        // DataText, DataPicture and any other data-bound element, here QRCode1, must get the new
        // pipeline. Every other element keeps the empty one element() gave it.
        for (const auto *list : {&d.elements, &d.backElements})
            for (const Element &e : *list)
                QCOMPARE(e.pipeline, e.kind == ElementKind::DataText || e.kind == ElementKind::DataPicture
                                             || e.isDataBound()
                                         ? QStringLiteral("SelecaoImprime")
                                         : QString());
        QCOMPARE(steps(), 1);
        QCOMPARE(m_doc.undoStack()->text(0), QStringLiteral("Alterar dados do modelo"));
        m_doc.undoStack()->undo();
        // Undo returns even the back's element to "UnicoImprime" and the combo to its first label.
        QCOMPARE(m_doc.definition().backElements.constFirst().pipeline, QStringLiteral("UnicoImprime"));
        QCOMPARE(find<QComboBox>("cbDados")->currentText(), QStringLiteral("Impressão Única"));
    }

    // How a card with a back prints: each a step of its own, and nothing to
    // set on a card of one side.
    void twoSidedSettings()
    {
        QVERIFY(find<QWidget>("pnlFrenteVerso")->isVisible());
        QCOMPARE(find<QComboBox>("cbVirar")->currentText(), QStringLiteral("longa"));
        // The flip edge and the monochrome back are separate steps, and text(0) is the first of
        // them, the flip edge.
        choose(find<QComboBox>("cbVirar"), QStringLiteral("curta"));
        press(find<QCheckBox>("chkVersoPreto"));
        QVERIFY(m_doc.definition().backShortEdge);
        QVERIFY(m_doc.definition().backMonochrome);
        QCOMPARE(steps(), 2);
        QCOMPARE(m_doc.undoStack()->text(0), QStringLiteral("Alterar borda de virar o cartão"));
        // Undo removes only the monochrome step, so the check box clears while the combo stays on
        // "curta".
        m_doc.undoStack()->undo();
        QVERIFY(!find<QCheckBox>("chkVersoPreto")->isChecked());
        QCOMPARE(find<QComboBox>("cbVirar")->currentText(), QStringLiteral("curta"));

        // Selecting an element hides the group. After the back's elements are cleared, both
        // controls are disabled.
        select({QStringLiteral("Label1")});
        QVERIFY(!find<QWidget>("pnlFrenteVerso")->isVisible());
        m_doc.clearSelection();
        m_doc.changeTemplate(QStringLiteral("Sem verso"), [](report::ReportDefinition &d) { d.backElements.clear(); });
        QVERIFY(!find<QWidget>("cbVirar")->isEnabled());
        QVERIFY(!find<QWidget>("chkVersoPreto")->isEnabled());
    }

    // taken true means the typed name is accepted. "DBText2" exists only on the back, "dbtext1"
    // differs from DBText1 only in case, and the empty name is blank; each of these is refused.
    void nameMustStayUnique_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("livre") << "Título" << true;
        QTest::newRow("no verso") << "DBText2" << false;
        QTest::newRow("outra caixa") << "dbtext1" << false;
        QTest::newRow("vazio") << "" << false;
    }

    void nameMustStayUnique()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        select({QStringLiteral("Label1")});
        auto *nome = find<QLineEdit>("edtNome");
        auto *aviso = find<QLabel>("lblAvisoNome");
        typeInto(nome, typed);
        // Label1 is element 0 in card(), so this reads the name the document kept.
        const QString name = m_doc.element(0).name;
        QCOMPARE(name, taken ? typed : QStringLiteral("Label1"));
        QCOMPARE(nome->text(), name);
        // A refused name adds no step, shows the warning and puts the old name back in the field.
        // The warning quotes the typed name whenever there is one.
        QCOMPARE(steps(), taken ? 1 : 0);
        QCOMPARE(aviso->isVisible(), !taken);
        if (!taken && !typed.isEmpty())
            QVERIFY2(aviso->text().contains(typed), qPrintable(aviso->text()));
    }

    void pictureFromFile()
    {
        QTemporaryDir dir;
        // A 40×30 fully transparent image with one green pixel, saved as PNG in a temporary
        // folder.
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        image.setPixelColor(5, 5, QColor(0, 128, 0));
        const QString good = dir.filePath(QStringLiteral("logo.png"));
        QVERIFY(image.save(good));
        select({QStringLiteral("Imagem1")});

        auto chosen = dialogs::answer(dialogs::chooseFile(good));
        press(find<QPushButton>("btnTrocarImagem"));
        QTRY_VERIFY(dialogs::allAnswered());
        QCOMPARE(chosen->title, QStringLiteral("Escolher Imagem"));
        // The element stores PNG bytes whose size, transparency at (0, 0) and green at (5, 5)
        // match the file. The decoded picture has the same size.
        const QImage stored = QImage::fromData(el(QStringLiteral("Imagem1")).pictureData, "PNG");
        QCOMPARE(stored.size(), QSize(40, 30));
        QCOMPARE(stored.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(stored.pixelColor(5, 5), QColor(0, 128, 0));
        QCOMPARE(el(QStringLiteral("Imagem1")).picture.size(), QSize(40, 30));
        QCOMPARE(steps(), 1);

        // A file that is not an image. Two answers are queued in order: the file dialog, then a
        // message box closed with OK whose text must name the file.
        const QString broken = dir.filePath(QStringLiteral("quebrada.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        dialogs::answer(dialogs::chooseFile(broken));
        auto error = dialogs::answerButton(QStringLiteral("OK"));
        press(find<QPushButton>("btnTrocarImagem"));
        QTRY_VERIFY(dialogs::allAnswered());
        QVERIFY2(error->text.contains(QStringLiteral("quebrada.png")), qPrintable(error->text));
        // The failed load leaves the earlier picture in place and adds no step.
        QCOMPARE(QImage::fromData(el(QStringLiteral("Imagem1")).pictureData, "PNG").size(), QSize(40, 30));
        QCOMPARE(steps(), 1);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is defined in
// this .cpp.
QTEST_MAIN(TestPropertiesPanel)
#include "tst_propertiespanel.moc"
