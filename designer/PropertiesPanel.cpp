/*
 * Builds the designer's property panel: a column of sections for the template, front and back,
 * position, text, QR code, shape and picture, each shown only when it fits the selection. refresh
 * copies the document into the widgets with m_refreshing set, so the signals its setValue and
 * setChecked calls raise are not taken as edits. The edit handlers check that flag, directly or
 * through apply and commitBox, and commit through the TemplateDocument as a described change. The
 * document's changed, selectionChanged and sideChanged signals call refresh, so each commit comes
 * back as a refresh. With nothing selected the panel edits the template; with several selected it
 * shows the current element and edits reach every selected element the property fits.
 */
#include "designer/PropertiesPanel.h"

#include "app/core/Messages.h"
#include "designer/TemplateDocument.h"
#include "platform/ui/Colors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace quorvel::designer {

using report::Micrometres;
using report::QrLevel;
using report::TextAlignment;

namespace {

// The designer sits beside the print windows, not above them, so their
// pipeline names are repeated here.
const QString kSinglePipeline = QStringLiteral("UnicoImprime");
// Both names are the item data of the "Dados de" combo, compared with the definition's pipeline.
const QString kBatchPipeline = QStringLiteral("SelecaoImprime");

const QLocale &portuguese()
{
    // Brazilian Portuguese, so spin boxes and the card size use a comma as decimal separator.
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

Micrometres micrometres(double mm)
{
    // Rounded to whole micrometres: 0.25 mm gives 250 and 12.3456 mm gives 12346.
    return Micrometres(qRound(mm * 1000.0));
}

bool readsData(const Element &e)
{
    // Decides which elements commitPipeline moves to a new pipeline: the data kinds plus any other
    // element bound to a field, such as a QR code reading one.
    return e.kind == ElementKind::DataText || e.kind == ElementKind::DataPicture || e.isDataBound();
}

QLabel *sectionHeader(const QString &text)
{
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(0, 6, 0, 0);
    return label;
}

// Labels and fields in two columns on a grid; a row shows and hides with
// its label, and a hidden row takes no room.
class Form
{
public:
    // Must be called before add or span; section() does so for each form.
    void setGrid(QGridLayout *grid) { m_grid = grid; }

    template<typename F>
    F *add(const QString &label, F *field, Qt::Alignment alignment = {})
    {
        // An empty label makes no label widget; the field still sits in column 1 and showRow then
        // hides only the field.
        return add(label.isEmpty() ? nullptr : new QLabel(label), field, alignment);
    }
    template<typename F>
    F *add(QWidget *label, F *field, Qt::Alignment alignment = {})
    {
        if (label) {
            m_grid->addWidget(label, m_rows, 0);
            // Recorded per field so that showRow can hide the label along with it.
            m_labels.insert(field, label);
        }
        m_grid->addWidget(field, m_rows, 1, alignment);
        ++m_rows;
        return field;
    }
    template<typename W>
    W *span(W *widget)
    {
        // Spanned widgets get no label entry, so showRow on them hides just the widget.
        m_grid->addWidget(widget, m_rows++, 0, 1, 2);
        return widget;
    }
    void showRow(QWidget *field, bool on)
    {
        // A hidden widget takes no room in the grid, so hiding a row closes the gap.
        field->setVisible(on);
        if (QWidget *label = m_labels.value(field))
            label->setVisible(on);
    }

private:
    QGridLayout *m_grid = nullptr;
    int m_rows = 0;
    QHash<QWidget *, QWidget *> m_labels;
};

// A section: its bold header over a compact form, hidden as one.
QWidget *section(const QString &title, Form &form, QLabel **header = nullptr)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    QLabel *h = sectionHeader(title);
    v->addWidget(h);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 1);
    v->addLayout(grid);
    form.setGrid(grid);
    // The header is handed out only when asked for; the "Modelo" section uses it to retitle
    // itself.
    if (header)
        *header = h;
    return box;
}

template<typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Spin boxes commit when the operator is done (Enter, leaving the box) or
// steps with the arrows or the wheel, never per keystroke.
QDoubleSpinBox *millimetres(const char *name, double min, double max)
{
    auto *s = named(new QDoubleSpinBox, name);
    s->setLocale(portuguese());
    s->setDecimals(2);
    s->setSingleStep(0.1);
    // The range limits what an operator can type: positions allow −1000 to 1000 mm, sizes 0 to
    // 1000.
    s->setRange(min, max);
    s->setKeyboardTracking(false);
    return s;
}

QSpinBox *points(const char *name)
{
    auto *s = named(new QSpinBox, name);
    // Shared by the font size and the minimum size, both limited to 4–200 pt.
    s->setRange(4, 200);
    s->setSuffix(QStringLiteral(" pt"));
    s->setKeyboardTracking(false);
    return s;
}

QCheckBox *check(const char *name, const QString &text)
{
    return named(new QCheckBox(text), name);
}

QToolButton *colorButton(const char *name)
{
    auto *b = named(new QToolButton, name);
    b->setIconSize(QSize(36, 12));
    return b;
}

void showColor(QToolButton *button, const QColor &color)
{
    QPixmap swatch(button->iconSize());
    swatch.fill(color);
    QPainter p(&swatch);
    p.setPen(Qt::darkGray);
    // The rectangle is shrunk by one pixel on the right and bottom so the dark border lies inside
    // the pixmap.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    button->setIcon(swatch);
    // The tooltip gives the hex value in upper case, for example #FF0000.
    button->setToolTip(color.name().toUpper());
}

QWidget *inlineRow(std::initializer_list<QWidget *> widgets)
{
    auto *box = new QWidget;
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    for (QWidget *w : widgets)
        h->addWidget(w);
    // The stretch keeps the widgets packed to the left.
    h->addStretch(1);
    return box;
}

// The field names a data element may read, with the element's own at the end
// when a template from elsewhere reads another.
void fillFields(QComboBox *combo, const QString &current)
{
    combo->clear();
    combo->addItems(TemplateDocument::textFields());
    // A field not in the list is appended and selected: a template reading "APELIDO" shows it
    // last. An empty field adds nothing, and findText then finds no item, so nothing is selected.
    if (!current.isEmpty() && combo->findText(current) < 0)
        combo->addItem(current);
    combo->setCurrentIndex(combo->findText(current));
}

void setCurrentData(QComboBox *combo, const QVariant &value)
{
    // A value with no matching item gives index −1, which clears the combo's selection.
    combo->setCurrentIndex(combo->findData(value));
}

std::optional<QColor> pickColor(QWidget *parent, const QString &title, const QColor &initial)
{
    QColorDialog dialog(initial, parent);
    dialog.setObjectName(QStringLiteral("dlgCor"));
    dialog.setWindowTitle(title);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    // Cancelling or an invalid colour returns nullopt, and the callers then change nothing.
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return std::nullopt;
    return dialog.selectedColor();
}

} // namespace

// Owned by the panel through m_w and deleted in its destructor; the widgets are kept here so the
// handlers and refresh can reach them.
struct PropertiesPanel::Widgets
{
    // What is selected, its name; the template's own settings.
    Form geral;
    QLabel *titulo = nullptr;
    QLabel *tipo = nullptr;
    QLineEdit *nome = nullptr;
    QLabel *avisoNome = nullptr;
    QComboBox *dados = nullptr;
    QLabel *tamanhoCartao = nullptr;

    // A card with a back: how it turns, and its back in black alone.
    QWidget *frenteVerso = nullptr;
    QComboBox *virar = nullptr;
    QCheckBox *versoPreto = nullptr;

    QWidget *posicao = nullptr;
    QDoubleSpinBox *x = nullptr, *y = nullptr, *largura = nullptr, *altura = nullptr;
    QCheckBox *bloqueado = nullptr;

    Form textoForm;
    QWidget *texto = nullptr;
    QLineEdit *textoFixo = nullptr;
    QComboBox *campo = nullptr;
    QComboBox *fonte = nullptr;
    QSpinBox *tamanho = nullptr;
    QCheckBox *negrito = nullptr, *italico = nullptr;
    QToolButton *cor = nullptr;
    QComboBox *alinhamento = nullptr;
    QCheckBox *autoTamanho = nullptr, *reduzir = nullptr, *quebrar = nullptr;
    QSpinBox *minimo = nullptr;

    QWidget *qr = nullptr;
    QRadioButton *qrTexto = nullptr, *qrCampo = nullptr;
    QLineEdit *qrDados = nullptr;
    QComboBox *qrCampoCombo = nullptr;
    QComboBox *nivel = nullptr;
    QDoubleSpinBox *modulo = nullptr, *margem = nullptr;
    QCheckBox *legenda = nullptr;

    Form formaForm;
    QWidget *forma = nullptr;
    QToolButton *preenchimento = nullptr, *contorno = nullptr;
    QCheckBox *semPreenchimento = nullptr, *semContorno = nullptr;
    QDoubleSpinBox *espessura = nullptr, *raio = nullptr;
    QCheckBox *subindo = nullptr;

    QWidget *imagem = nullptr;
    QPushButton *trocarImagem = nullptr;

    // The swatches' colours: with "Sem preenchimento" or "Sem contorno"
    // cleared again, the shape gets back the colour shown.
    QColor textColor = Qt::black;
    // Defaults used until refresh meets a shape with a visible fill or stroke.
    QColor fillColor = Qt::white;
    QColor strokeColor = Qt::black;
};

// Builds the sections top to bottom into one column, connects the handlers, then calls refresh to
// fill everything from the document.
PropertiesPanel::PropertiesPanel(TemplateDocument *document, QWidget *parent)
    : QWidget(parent), m_document(document), m_w(new Widgets)
{
    setObjectName(QStringLiteral("PropertiesPanel"));
    setMinimumWidth(240);
    Widgets &w = *m_w;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 4, 6, 6);
    outer->setSpacing(4);

    // --- the selection or the template -------------------------------------
    outer->addWidget(section(QStringLiteral("Modelo"), w.geral, &w.titulo));
    // refresh sets this header to "Modelo", "Elemento" or the count of selected elements.
    w.titulo->setObjectName(QStringLiteral("lblTitulo"));
    w.tipo = w.geral.add(QStringLiteral("Tipo"), named(new QLabel, "lblTipo"));
    w.nome = w.geral.add(QStringLiteral("Nome"), named(new QLineEdit, "edtNome"));
    w.avisoNome = named(new QLabel, "lblAvisoNome");
    w.avisoNome->setWordWrap(true);
    ui::setColor(w.avisoNome, QPalette::WindowText, Qt::red);
    w.geral.span(w.avisoNome);
    // Hidden until commitName refuses a name; each refresh hides it again.
    w.avisoNome->hide();
    w.dados = w.geral.add(QStringLiteral("Dados de"), named(new QComboBox, "cbDados"));
    // The item data carries the pipeline name that commitPipeline reads.
    w.dados->addItem(QStringLiteral("Impressão Única"), kSinglePipeline);
    w.dados->addItem(QStringLiteral("Impressão Geral"), kBatchPipeline);
    w.tamanhoCartao = w.geral.add(QStringLiteral("Tamanho"), named(new QLabel, "lblTamanhoCartao"));

    Form sides;
    w.frenteVerso = section(QStringLiteral("Frente e verso"), sides);
    w.frenteVerso->setObjectName(QStringLiteral("pnlFrenteVerso"));
    w.virar = sides.add(QStringLiteral("Virar pela borda"), named(new QComboBox, "cbVirar"));
    // The item data matches backShortEdge: false for the long edge, true for the short one.
    w.virar->addItem(QStringLiteral("longa"), false);
    w.virar->addItem(QStringLiteral("curta"), true);
    w.versoPreto = sides.span(check("chkVersoPreto", QStringLiteral("Verso só em preto")));
    outer->addWidget(w.frenteVerso);

    // --- position and size ---------------------------------------------------
    Form form;
    w.posicao = section(QStringLiteral("Posição e tamanho"), form);
    w.x = form.add(QStringLiteral("X (mm)"), millimetres("spnX", -1000, 1000));
    w.y = form.add(QStringLiteral("Y (mm)"), millimetres("spnY", -1000, 1000));
    w.largura = form.add(QStringLiteral("Largura (mm)"), millimetres("spnLargura", 0, 1000));
    w.altura = form.add(QStringLiteral("Altura (mm)"), millimetres("spnAltura", 0, 1000));
    w.bloqueado = form.span(check("chkBloqueado", QStringLiteral("Bloqueado")));
    outer->addWidget(w.posicao);

    // --- texts ------------------------------------------------------------------
    Form &text = w.textoForm;
    w.texto = section(QStringLiteral("Texto"), text);
    w.textoFixo = text.add(QStringLiteral("Texto"), named(new QLineEdit, "edtTexto"));
    w.campo = text.add(QStringLiteral("Campo"), named(new QComboBox, "cbCampo"));
    w.fonte = text.add(QStringLiteral("Fonte"), named(new QComboBox, "cbFonte"));
    // The families installed when the panel is built; refresh adds any family a template names
    // that is not among them.
    w.fonte->addItems(QFontDatabase::families());
    w.fonte->setMaxVisibleItems(16);
    w.fonte->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    w.fonte->setMinimumContentsLength(10);
    w.tamanho = text.add(QStringLiteral("Tamanho"), points("spnTamanho"));
    w.negrito = check("chkNegrito", QStringLiteral("Negrito"));
    w.italico = check("chkItalico", QStringLiteral("Itálico"));
    text.span(inlineRow({w.negrito, w.italico}));
    w.cor = text.add(QStringLiteral("Cor"), colorButton("btnCor"), Qt::AlignLeft);
    w.alinhamento = text.add(QStringLiteral("Alinhamento"), named(new QComboBox, "cbAlinhamento"));
    w.alinhamento->addItem(QStringLiteral("Esquerda"), int(TextAlignment::Left));
    w.alinhamento->addItem(QStringLiteral("Centro"), int(TextAlignment::Center));
    w.alinhamento->addItem(QStringLiteral("Direita"), int(TextAlignment::Right));
    w.autoTamanho = text.span(check("chkAutoTamanho", QStringLiteral("Tamanho automático")));
    w.reduzir = text.span(check("chkReduzir", QStringLiteral("Reduzir para caber")));
    w.minimo = text.add(QStringLiteral("Tamanho mínimo"), points("spnMinimo"));
    w.quebrar = text.span(check("chkQuebrar", QStringLiteral("Quebrar linhas")));
    outer->addWidget(w.texto);

    // --- QR code -------------------------------------------------------------------
    Form qr;
    w.qr = section(QStringLiteral("Código QR"), qr);
    qr.span(new QLabel(QStringLiteral("Conteúdo")));
    w.qrTexto = named(new QRadioButton(QStringLiteral("Texto fixo")), "rbTextoFixo");
    w.qrCampo = named(new QRadioButton(QStringLiteral("Campo")), "rbCampoQR");
    // The group makes the two radio buttons exclusive.
    auto *conteudo = new QButtonGroup(this);
    conteudo->addButton(w.qrTexto);
    conteudo->addButton(w.qrCampo);
    // Each radio button doubles as its row's label.
    w.qrDados = qr.add(w.qrTexto, named(new QLineEdit, "edtDadosQR"));
    w.qrCampoCombo = qr.add(w.qrCampo, named(new QComboBox, "cbCampoQR"));
    w.nivel = qr.add(QStringLiteral("Correção de erros"), named(new QComboBox, "cbNivelQR"));
    w.nivel->addItem(QStringLiteral("L (7%)"), int(QrLevel::L));
    w.nivel->addItem(QStringLiteral("M (15%)"), int(QrLevel::M));
    w.nivel->addItem(QStringLiteral("Q (25%)"), int(QrLevel::Q));
    w.nivel->addItem(QStringLiteral("H (30%)"), int(QrLevel::H));
    auto *dica = qr.add(QString(), named(new QLabel(QStringLiteral("Q ou H para cartões que se desgastam")), "lblDicaQR"));
    dica->setWordWrap(true);
    ui::setColor(dica, QPalette::WindowText, Qt::darkGray);
    // Modules may range from 0.1 to 5 mm with three decimals, stepping 0.05 mm.
    w.modulo = qr.add(QStringLiteral("Módulo (mm)"), millimetres("spnModulo", 0.1, 5));
    w.modulo->setDecimals(3);
    w.modulo->setSingleStep(0.05);
    w.margem = qr.add(QStringLiteral("Margem (mm)"), millimetres("spnMargemQR", 0, 10));
    w.margem->setDecimals(3);
    w.legenda = qr.span(check("chkLegenda", QStringLiteral("Legenda")));
    outer->addWidget(w.qr);

    // --- shapes ------------------------------------------------------------------------
    Form &shape = w.formaForm;
    w.forma = section(QStringLiteral("Forma"), shape);
    w.preenchimento = shape.add(QStringLiteral("Preenchimento"), colorButton("btnPreenchimento"), Qt::AlignLeft);
    w.semPreenchimento = shape.add(QString(), check("chkSemPreenchimento", QStringLiteral("Sem preenchimento")));
    w.contorno = shape.add(QStringLiteral("Contorno"), colorButton("btnContorno"), Qt::AlignLeft);
    w.semContorno = shape.add(QString(), check("chkSemContorno", QStringLiteral("Sem contorno")));
    w.espessura = shape.add(QStringLiteral("Espessura (mm)"), millimetres("spnEspessura", 0, 10));
    w.espessura->setSingleStep(0.05);
    w.raio = shape.add(QStringLiteral("Raio (mm)"), millimetres("spnRaio", 0, 50));
    w.subindo = shape.span(check("chkSubindo", QStringLiteral("Subindo")));
    outer->addWidget(w.forma);

    // --- pictures --------------------------------------------------------------------
    Form picture;
    w.imagem = section(QStringLiteral("Imagem"), picture);
    w.trocarImagem = named(new QPushButton(QStringLiteral("Trocar Imagem...")), "btnTrocarImagem");
    picture.span(w.trocarImagem);
    outer->addWidget(w.imagem);
    outer->addStretch(1);

    // --- edits ---------------------------------------------------------------------------
    connect(w.nome, &QLineEdit::editingFinished, this, [this] { commitName(); });
    connect(w.dados, &QComboBox::activated, this, [this] { commitPipeline(); });

    // The first argument picks the box edge in commitBox: 0 X, 1 Y, 2 width, 3 height.
    connect(w.x, &QDoubleSpinBox::valueChanged, this, [this](double v) { commitBox(0, v); });
    connect(w.y, &QDoubleSpinBox::valueChanged, this, [this](double v) { commitBox(1, v); });
    connect(w.largura, &QDoubleSpinBox::valueChanged, this, [this](double v) { commitBox(2, v); });
    connect(w.altura, &QDoubleSpinBox::valueChanged, this, [this](double v) { commitBox(3, v); });
    connect(w.bloqueado, &QCheckBox::clicked, this, [this](bool on) {
        // setLocked goes straight to the document rather than through apply.
        if (!m_refreshing)
            m_document->setLocked(on);
    });

    connect(w.textoFixo, &QLineEdit::editingFinished, this, [this] {
        // Without the modified test, leaving the box unchanged would record an edit; clearing the
        // flag stops Enter followed by a focus change from committing twice.
        if (!m_w->textoFixo->isModified())
            return;
        m_w->textoFixo->setModified(false);
        const QString text = m_w->textoFixo->text();
        apply(QStringLiteral("texto"), [text](Element &e) {
            // Only labels take fixed text; data texts in the same selection are left alone.
            if (e.kind == ElementKind::Label)
                e.text = text;
        });
    });
    connect(w.campo, &QComboBox::activated, this, [this] {
        const QString field = m_w->campo->currentText();
        const QString pipeline = m_document->definition().pipeline;
        // Binding a field also sets the element's pipeline to the template's current one.
        apply(QStringLiteral("campo"), [field, pipeline](Element &e) {
            if (e.kind == ElementKind::DataText) {
                e.field = field;
                e.pipeline = pipeline;
            }
        });
    });
    connect(w.fonte, &QComboBox::activated, this, [this] {
        const QString family = m_w->fonte->currentText();
        apply(QStringLiteral("fonte"), [family](Element &e) {
            if (e.isText())
                e.font.family = family;
        });
    });
    // refresh's setValue also emits valueChanged; apply returns early while m_refreshing is set,
    // so that is not taken as an edit.
    connect(w.tamanho, &QSpinBox::valueChanged, this, [this](int size) {
        apply(QStringLiteral("tamanho da fonte"), [size](Element &e) {
            if (e.isText())
                e.font.pointSize = size;
        });
    });
    connect(w.negrito, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("negrito"), [on](Element &e) {
            if (e.isText())
                e.font.bold = on;
        });
    });
    connect(w.italico, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("itálico"), [on](Element &e) {
            if (e.isText())
                e.font.italic = on;
        });
    });
    connect(w.cor, &QToolButton::clicked, this, [this] {
        const auto color = pickColor(this, QStringLiteral("Cor do texto"), m_w->textColor);
        if (!color)
            return;
        // Picking a colour turns windowTextColor off so the element uses the colour chosen;
        // refresh shows black for elements still on the window text colour.
        apply(QStringLiteral("cor do texto"), [c = *color](Element &e) {
            if (e.isText()) {
                e.font.color = c;
                e.font.windowTextColor = false;
            }
        });
    });
    connect(w.alinhamento, &QComboBox::activated, this, [this] {
        const auto alignment = TextAlignment(m_w->alinhamento->currentData().toInt());
        apply(QStringLiteral("alinhamento"), [alignment](Element &e) {
            if (e.isText())
                e.alignment = alignment;
        });
    });
    connect(w.autoTamanho, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("tamanho automático"), [on](Element &e) {
            if (e.isText())
                e.autoSize = on;
        });
    });
    connect(w.reduzir, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("reduzir para caber"), [on](Element &e) {
            if (e.isText())
                e.shrinkToFit = on;
        });
    });
    connect(w.minimo, &QSpinBox::valueChanged, this, [this](int size) {
        apply(QStringLiteral("tamanho mínimo"), [size](Element &e) {
            if (e.isText())
                e.minPointSize = size;
        });
    });
    connect(w.quebrar, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("quebrar linhas"), [on](Element &e) {
            if (e.isText())
                e.wordWrap = on;
        });
    });

    // A QR code keeps its fixed text while bound to a field, so switching
    // back finds it again.
    connect(w.qrTexto, &QRadioButton::clicked, this, [this] {
        // Clearing both field and pipeline unbinds the code; its text stays in place.
        apply(QStringLiteral("conteúdo do código QR"), [](Element &e) {
            if (e.kind == ElementKind::QrCode) {
                e.field.clear();
                e.pipeline.clear();
            }
        });
    });
    auto bindQr = [this] {
        QString field = m_w->qrCampoCombo->currentText();
        // A combo with no current text, as for a fixed-text code with no field, falls back to the
        // first text field.
        if (field.isEmpty())
            field = TemplateDocument::textFields().constFirst();
        const QString pipeline = m_document->definition().pipeline;
        apply(QStringLiteral("conteúdo do código QR"), [field, pipeline](Element &e) {
            if (e.kind == ElementKind::QrCode) {
                e.field = field;
                e.pipeline = pipeline;
            }
        });
    };
    connect(w.qrCampo, &QRadioButton::clicked, this, bindQr);
    connect(w.qrCampoCombo, &QComboBox::activated, this, bindQr);
    connect(w.qrDados, &QLineEdit::editingFinished, this, [this] {
        if (!m_w->qrDados->isModified())
            return;
        m_w->qrDados->setModified(false);
        const QString text = m_w->qrDados->text();
        apply(QStringLiteral("conteúdo do código QR"), [text](Element &e) {
            // A bound code keeps its stored text unchanged.
            if (e.kind == ElementKind::QrCode && !e.isDataBound())
                e.text = text;
        });
    });
    connect(w.nivel, &QComboBox::activated, this, [this] {
        const auto level = QrLevel(m_w->nivel->currentData().toInt());
        apply(QStringLiteral("correção de erros"), [level](Element &e) {
            if (e.kind == ElementKind::QrCode)
                e.qr.level = level;
        });
    });
    connect(w.modulo, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        // The value is converted once, when the handler runs: 0.33 mm becomes 330 µm.
        apply(QStringLiteral("módulo"), [um = micrometres(mm)](Element &e) {
            if (e.kind == ElementKind::QrCode)
                e.qr.moduleSize = um;
        });
    });
    connect(w.margem, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        apply(QStringLiteral("margem"), [um = micrometres(mm)](Element &e) {
            if (e.kind == ElementKind::QrCode)
                e.qr.quietZone = um;
        });
    });
    connect(w.legenda, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("legenda"), [on](Element &e) {
            if (e.kind == ElementKind::QrCode)
                e.qr.caption = on;
        });
    });

    // A line has no inside to fill.
    auto setFill = [this](const QColor &fill) {
        apply(QStringLiteral("preenchimento"), [fill](Element &e) {
            if (e.isShape() && e.kind != ElementKind::Line)
                e.shape.fill = fill;
        });
    };
    connect(w.preenchimento, &QToolButton::clicked, this, [this, setFill] {
        if (const auto color = pickColor(this, QStringLiteral("Cor do preenchimento"), m_w->fillColor))
            setFill(*color);
    });
    // Checking stores transparent, which refresh reads as no fill because alpha is 0; unchecking
    // brings back the last colour the swatch showed.
    connect(w.semPreenchimento, &QCheckBox::clicked, this,
            [this, setFill](bool none) { setFill(none ? QColor(Qt::transparent) : m_w->fillColor); });
    auto setStroke = [this](const QColor &stroke) {
        apply(QStringLiteral("contorno"), [stroke](Element &e) {
            if (e.isShape())
                e.shape.stroke = stroke;
        });
    };
    connect(w.contorno, &QToolButton::clicked, this, [this, setStroke] {
        if (const auto color = pickColor(this, QStringLiteral("Cor do contorno"), m_w->strokeColor))
            setStroke(*color);
    });
    connect(w.semContorno, &QCheckBox::clicked, this,
            [this, setStroke](bool none) { setStroke(none ? QColor(Qt::transparent) : m_w->strokeColor); });
    connect(w.espessura, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        apply(QStringLiteral("espessura"), [um = micrometres(mm)](Element &e) {
            if (e.isShape())
                e.shape.strokeWidth = um;
        });
    });
    connect(w.raio, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        apply(QStringLiteral("raio"), [um = micrometres(mm)](Element &e) {
            if (e.kind == ElementKind::RoundedRectangle)
                e.shape.cornerRadius = um;
        });
    });
    connect(w.subindo, &QCheckBox::clicked, this, [this](bool on) {
        apply(QStringLiteral("direção da linha"), [on](Element &e) {
            if (e.kind == ElementKind::Line)
                e.shape.rising = on;
        });
    });

    connect(w.trocarImagem, &QPushButton::clicked, this, [this] { messages::guard([this] { changePicture(); }); });

    // This also fires when refresh sets the combo; the m_refreshing test and the comparison with
    // the stored value keep that from committing.
    connect(w.virar, &QComboBox::currentIndexChanged, this, [this] {
        const bool shortEdge = m_w->virar->currentData().toBool();
        if (m_refreshing || shortEdge == m_document->definition().backShortEdge)
            return;
        m_document->changeTemplate(QStringLiteral("Alterar borda de virar o cartão"),
                                   [shortEdge](ReportDefinition &d) { d.backShortEdge = shortEdge; });
    });
    connect(w.versoPreto, &QCheckBox::clicked, this, [this](bool on) {
        if (m_refreshing)
            return;
        m_document->changeTemplate(QStringLiteral("Alterar cor do verso"),
                                   [on](ReportDefinition &d) { d.backMonochrome = on; });
    });

    // Every change, selection or side switch refills the panel, including the panel's own commits.
    connect(m_document, &TemplateDocument::changed, this, &PropertiesPanel::refresh);
    connect(m_document, &TemplateDocument::selectionChanged, this, &PropertiesPanel::refresh);
    connect(m_document, &TemplateDocument::sideChanged, this, &PropertiesPanel::refresh);
    // Fills the panel from the document before it is first shown.
    refresh();
}

PropertiesPanel::~PropertiesPanel()
{
    // The fields outlive this part of the object: one losing the focus as
    // they go must not reach the handlers, which read m_w.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    // Deleted only after every child is disconnected, so no handler can run against a freed m_w.
    delete m_w;
}

// Gives, for example, "Alterar negrito de Titulo" for one element or "Alterar negrito de 3
// elementos" for three.
QString PropertiesPanel::describe(const QString &what) const
{
    const auto &selection = m_document->selection();
    if (selection.size() == 1)
        return QStringLiteral("Alterar %1 de %2").arg(what, m_document->element(selection.constFirst()).name);
    return QStringLiteral("Alterar %1 de %2 elementos").arg(what).arg(selection.size());
}

void PropertiesPanel::apply(const QString &what, const std::function<void(Element &)> &change)
{
    // Edits are dropped while refreshing and when nothing is selected; each change lambda checks
    // the element's kind, so elements lacking the property stay as they were.
    if (m_refreshing || m_document->selection().isEmpty())
        return;
    m_document->changeSelected(describe(what), change);
}

// QRect::moveLeft and moveTop keep the size, while setWidth and setHeight keep the top-left
// corner: with a box at 5000 µm and 20000 µm wide, X = 10 mm moves the left edge to 10000 µm and
// leaves the width at 20000.
void PropertiesPanel::commitBox(int which, double mm)
{
    if (m_refreshing || m_document->selection().isEmpty())
        return;
    const Micrometres value = micrometres(mm);
    const auto set = [which, value](QRect &box) {
        switch (which) {
        case 0: box.moveLeft(value); break;
        case 1: box.moveTop(value); break;
        case 2: box.setWidth(value); break;
        default: box.setHeight(value); break;
        }
    };
    // A single element goes through setBox with the current index; several go through apply as one
    // described change.
    if (m_document->selection().size() == 1) {
        const int index = m_document->current();
        QRect box = m_document->element(index).box;
        set(box);
        m_document->setBox(index, box);
        return;
    }
    // Indexed by which, which the connections only ever pass as 0 to 3.
    static const char *const what[] = {"posição X", "posição Y", "largura", "altura"};
    apply(QString::fromUtf8(what[which]), [set](Element &e) { set(e.box); });
}

// Names are unique on the whole template, both sides, whatever the case, as
// the document gives them.
void PropertiesPanel::commitName()
{
    Widgets &w = *m_w;
    if (m_refreshing || !w.nome->isModified())
        return;
    w.nome->setModified(false);
    const QString name = w.nome->text().trimmed();
    const auto &selection = m_document->selection();
    // With nothing selected the name belongs to the template; an empty name is not stored, and
    // refresh puts the old one back in the box.
    if (selection.isEmpty()) {
        if (name.isEmpty()) {
            refresh();
            return;
        }
        if (name != m_document->definition().name)
            m_document->changeTemplate(QStringLiteral("Renomear modelo"),
                                       [name](ReportDefinition &d) { d.name = name; });
        return;
    }
    // Several elements cannot share one name, and refresh disables the box in that case.
    if (selection.size() != 1)
        return;
    const int index = m_document->current();
    const QString old = m_document->element(index).name;
    if (name == old)
        return;
    QString refusal;
    if (name.isEmpty())
        refusal = QStringLiteral("Um elemento precisa de um nome.");
    else if (m_document->nameInUse(name, index))
        refusal = QStringLiteral("O nome \"%1\" já está em uso neste modelo.").arg(name);
    if (!refusal.isEmpty()) {
        // Restored under the refresh flag so that putting the old name back is not taken as an
        // edit.
        m_refreshing = true;
        w.nome->setText(old);
        m_refreshing = false;
        w.avisoNome->setText(refusal);
        w.avisoNome->show();
        return;
    }
    m_document->changeSelected(QStringLiteral("Renomear %1 para %2").arg(old, name),
                               [name](Element &e) { e.name = name; });
}

void PropertiesPanel::commitPipeline()
{
    const QString pipeline = m_w->dados->currentData().toString();
    if (m_refreshing || pipeline.isEmpty() || pipeline == m_document->definition().pipeline)
        return;
    m_document->changeTemplate(QStringLiteral("Alterar dados do modelo"), [pipeline](ReportDefinition &d) {
        d.pipeline = pipeline;
        // Both sides are changed so every element that reads data follows the template's new
        // pipeline.
        for (QList<Element> *list : {&d.elements, &d.backElements})
            for (Element &e : *list)
                if (readsData(e))
                    e.pipeline = pipeline;
    });
}

void PropertiesPanel::changePicture()
{
    // Without a selection there is nothing to put the picture on, so no dialog opens.
    if (m_document->selection().isEmpty())
        return;
    QFileDialog dialog(this, QStringLiteral("Escolher Imagem"), QString(),
                       QStringLiteral("Imagens PNG ou JPEG (*.png *.jpg *.jpeg)"));
    dialog.setObjectName(QStringLiteral("OpenDialogImagem"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The program's own dialog on every system, as its other file dialogs.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A cancelled dialog or no file chosen leaves everything as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Read before anything changes: a file that fails leaves the template as it was.
    QByteArray png;
    QImage image;
    TemplateDocument::readPictureFile(dialog.selectedFiles().constFirst(), png, image);
    apply(QStringLiteral("imagem"), [png, image](Element &e) {
        // Only picture elements take it; both the stored bytes and the image are replaced
        // together.
        if (e.kind == ElementKind::Picture) {
            e.pictureData = png;
            e.picture = image;
        }
    });
}

void PropertiesPanel::refresh()
{
    Widgets &w = *m_w;
    m_refreshing = true;
    const auto &selection = m_document->selection();
    const int index = m_document->current();
    // No valid current element, for instance after the current one was deleted, shows the
    // template's own settings.
    const bool none = index < 0 || index >= m_document->count();

    w.avisoNome->hide();
    w.geral.showRow(w.tipo, !none);
    w.geral.showRow(w.dados, none);
    w.geral.showRow(w.tamanhoCartao, none);
    w.posicao->setVisible(!none);
    w.frenteVerso->setVisible(none);

    if (none) {
        const ReportDefinition &d = m_document->definition();
        w.titulo->setText(QStringLiteral("Modelo"));
        w.nome->setEnabled(true);
        w.nome->setText(d.name);
        // A pipeline the combo does not know is added with its own name as both text and data, so
        // it can still be shown.
        if (w.dados->findData(d.pipeline) < 0 && !d.pipeline.isEmpty())
            w.dados->addItem(d.pipeline, d.pipeline);
        setCurrentData(w.dados, d.pipeline);
        const QSize card = m_document->cardSize();
        // Card sizes are in micrometres: 85600 × 53980 reads "85,6 × 54,0 mm".
        w.tamanhoCartao->setText(QStringLiteral("%1 × %2 mm")
                                     .arg(portuguese().toString(card.width() / 1000.0, 'f', 1),
                                          portuguese().toString(card.height() / 1000.0, 'f', 1)));
        // They say how a back prints: a card of one side has none to say it of.
        setCurrentData(w.virar, d.backShortEdge);
        w.versoPreto->setChecked(d.backMonochrome);
        for (QWidget *f : std::initializer_list<QWidget *>{w.virar, w.versoPreto})
            f->setEnabled(d.hasBack);
        w.frenteVerso->setToolTip(d.hasBack ? QString() : QStringLiteral("O cartão não tem verso."));
        for (QWidget *s : {w.texto, w.qr, w.forma, w.imagem})
            s->setVisible(false);
        // The flag is cleared here too, since this branch returns before the end.
        m_refreshing = false;
        return;
    }

    // Several selected: the current element's values; an edit goes to every
    // selected element that has the property.
    const Element &e = m_document->element(index);
    w.titulo->setText(selection.size() == 1 ? QStringLiteral("Elemento")
                                            : QStringLiteral("%1 elementos selecionados").arg(selection.size()));
    w.tipo->setText(TemplateDocument::kindName(e.kind));
    w.nome->setText(e.name);
    // Renaming needs exactly one element, so the box is disabled when several are selected.
    w.nome->setEnabled(selection.size() == 1);
    // Box values are micrometres; the spin boxes show millimetres.
    w.x->setValue(e.box.x() / 1000.0);
    w.y->setValue(e.box.y() / 1000.0);
    w.largura->setValue(e.box.width() / 1000.0);
    w.altura->setValue(e.box.height() / 1000.0);
    w.bloqueado->setChecked(e.locked);

    w.texto->setVisible(e.isText());
    if (e.isText()) {
        w.textoForm.showRow(w.textoFixo, e.kind == ElementKind::Label);
        w.textoForm.showRow(w.campo, e.kind == ElementKind::DataText);
        // A data text shows no fixed text.
        w.textoFixo->setText(e.kind == ElementKind::Label ? e.text : QString());
        fillFields(w.campo, e.kind == ElementKind::DataText ? e.field : QString());
        // A family the system lacks is inserted at the top so the template's choice stays visible.
        if (w.fonte->findText(e.font.family) < 0)
            w.fonte->insertItem(0, e.font.family);
        w.fonte->setCurrentIndex(w.fonte->findText(e.font.family));
        w.tamanho->setValue(e.font.pointSize);
        w.negrito->setChecked(e.font.bold);
        w.italico->setChecked(e.font.italic);
        w.textColor = e.font.windowTextColor ? QColor(Qt::black) : e.font.color;
        showColor(w.cor, w.textColor);
        setCurrentData(w.alinhamento, int(e.alignment));
        w.autoTamanho->setChecked(e.autoSize);
        w.reduzir->setChecked(e.shrinkToFit);
        w.minimo->setValue(e.minPointSize);
        // Follows the element's shrink-to-fit; ticking "Reduzir" updates it through the refresh
        // that the commit brings back.
        w.minimo->setEnabled(e.shrinkToFit);
        w.quebrar->setChecked(e.wordWrap);
    }

    w.qr->setVisible(e.kind == ElementKind::QrCode);
    if (e.kind == ElementKind::QrCode) {
        const bool bound = e.isDataBound();
        w.qrTexto->setChecked(!bound);
        w.qrCampo->setChecked(bound);
        w.qrDados->setText(e.text);
        w.qrDados->setEnabled(!bound);
        fillFields(w.qrCampoCombo, e.field);
        w.qrCampoCombo->setEnabled(bound);
        setCurrentData(w.nivel, int(e.qr.level));
        w.modulo->setValue(e.qr.moduleSize / 1000.0);
        w.margem->setValue(e.qr.quietZone / 1000.0);
        w.legenda->setChecked(e.qr.caption);
    }

    w.forma->setVisible(e.isShape());
    if (e.isShape()) {
        w.formaForm.showRow(w.preenchimento, e.kind != ElementKind::Line);
        w.formaForm.showRow(w.semPreenchimento, e.kind != ElementKind::Line);
        w.formaForm.showRow(w.raio, e.kind == ElementKind::RoundedRectangle);
        w.formaForm.showRow(w.subindo, e.kind == ElementKind::Line);
        // Alpha 0 means none; the remembered colours are only replaced by visible ones, so
        // unticking "Sem preenchimento" brings back a real colour.
        const bool noFill = e.shape.fill.alpha() == 0;
        const bool noStroke = e.shape.stroke.alpha() == 0;
        if (!noFill)
            w.fillColor = e.shape.fill;
        if (!noStroke)
            w.strokeColor = e.shape.stroke;
        showColor(w.preenchimento, w.fillColor);
        showColor(w.contorno, w.strokeColor);
        w.semPreenchimento->setChecked(noFill);
        w.semContorno->setChecked(noStroke);
        w.espessura->setValue(e.shape.strokeWidth / 1000.0);
        w.raio->setValue(e.shape.cornerRadius / 1000.0);
        w.subindo->setChecked(e.shape.rising);
    }

    // The picture section holds only the button for replacing the image.
    w.imagem->setVisible(e.kind == ElementKind::Picture);
    m_refreshing = false;
}

} // namespace quorvel::designer
