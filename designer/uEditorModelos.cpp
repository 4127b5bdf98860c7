/*
 * Runs the template designer window. Actions, a toolbar, an element palette, a front/back tab bar
 * with the design canvas, a properties panel and a checks list all sit around one
 * TemplateDocument, the only thing the widgets edit. The document's signals drive the window: each
 * change restarts a 250 ms timer that reruns the checks, refreshes which actions are enabled and
 * keeps the title's modified mark current. File commands pass through maybeSave before they
 * replace the document, and a save re-parses what it will write and asks before changing a
 * template a print uses. Proof mode shows the card with a holder read from the register, chosen by
 * typing into a combo that queries after a 200 ms pause.
 */
#include "designer/uEditorModelos.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/core/WindowBars.h"
#include "data/DatabaseError.h"
#include "data/uDM.h"
#include "designer/DesignCanvas.h"
#include "designer/PropertiesPanel.h"
#include "designer/TemplateDocument.h"
#include "designer/TemplateStore.h"
#include "platform/Failure.h"
#include "platform/report/CardRenderer.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EvMsgDlg.h"
#include "platform/ui/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

// A QPointer becomes null when the window it points to is destroyed; openDesigner passes it to
// TAcoes::OpcaoClick.
QPointer<TFormEditorModelos> FormEditorModelos;

using namespace quorvel;
using designer::Align;
using designer::TemplateDocument;
using report::CardSide;
using report::ElementKind;

namespace {

// The MIME type that Copiar writes and Colar requires; Colar ignores any other clipboard content.
constexpr char kClipboardFormat[] = "application/x-quorvel-elementos";

// The palette's and the toolbar's icons, drawn in one line style so they
// read alike at any scale.
QIcon lineIcon(const std::function<void(QPainter &)> &draw)
{
    // A 24 x 24 transparent pixmap; the one line pen set below is used by every icon.
    QPixmap pix(24, 24);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1F, 0x3B, 0x4D), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.end();
    return QIcon(pix);
}

QIcon kindIcon(ElementKind kind)
{
    // The outlines sit on half pixels, such as 2.5 or 3.5, so the strokes centre on pixel rows.
    return lineIcon([kind](QPainter &p) {
        QFont f = ui::fonts::segoeUi(9, true);
        switch (kind) {
        case ElementKind::Label:
            f.setPixelSize(17);
            p.setFont(f);
            p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("T"));
            break;
        case ElementKind::DataText:
            p.drawRoundedRect(QRectF(2.5, 6.5, 19, 11), 2, 2);
            f.setPixelSize(8);
            p.setFont(f);
            p.drawText(QRectF(2.5, 6.5, 19, 11), Qt::AlignCenter, QStringLiteral("abc"));
            break;
        case ElementKind::Picture:
            p.drawRect(QRectF(3.5, 5.5, 17, 13));
            p.drawPolyline(QPolygonF({QPointF(4, 17), QPointF(10, 11), QPointF(14, 15), QPointF(16, 13), QPointF(20, 17)}));
            p.drawEllipse(QPointF(15.5, 9), 1.5, 1.5);
            break;
        case ElementKind::DataPicture:
            p.drawRect(QRectF(5.5, 3.5, 13, 17));
            p.drawEllipse(QPointF(12, 10), 3, 3.3);
            p.drawArc(QRectF(7, 14.5, 10, 8), 0, 180 * 16);
            break;
        case ElementKind::QrCode:
            // This brush applies only to this painter, so just the QR glyph's squares are filled,
            // in the pen colour.
            p.setBrush(QColor(0x1F, 0x3B, 0x4D));
            for (const QPointF &c : {QPointF(4, 4), QPointF(14, 4), QPointF(4, 14)})
                p.drawRect(QRectF(c, QSizeF(6, 6)));
            p.drawRect(QRectF(15, 15, 2.5, 2.5));
            p.drawRect(QRectF(18.5, 18.5, 2, 2));
            break;
        case ElementKind::Rectangle:
            p.drawRect(QRectF(3.5, 6.5, 17, 11));
            break;
        case ElementKind::RoundedRectangle:
            p.drawRoundedRect(QRectF(3.5, 6.5, 17, 11), 3.5, 3.5);
            break;
        case ElementKind::Ellipse:
            p.drawEllipse(QRectF(3.5, 5.5, 17, 13));
            break;
        case ElementKind::Line:
            p.drawLine(QPointF(4, 19), QPointF(20, 5));
            break;
        }
    });
}

QString paletteCaption(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Label: return QStringLiteral("Texto");
    case ElementKind::DataText: return QStringLiteral("Campo");
    case ElementKind::Picture: return QStringLiteral("Imagem");
    case ElementKind::DataPicture: return QStringLiteral("Foto do titular");
    case ElementKind::QrCode: return QStringLiteral("QR Code");
    case ElementKind::Rectangle: return QStringLiteral("Retângulo");
    case ElementKind::RoundedRectangle: return QStringLiteral("Retângulo arredondado");
    case ElementKind::Ellipse: return QStringLiteral("Elipse");
    case ElementKind::Line: return QStringLiteral("Linha");
    }
    // Reached only for a value outside the enum's cases, which gets no caption.
    return {};
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

TFormEditorModelos::TFormEditorModelos(QWidget *parent)
    : QWidget(parent), m_root(DM ? DM->dataRoot() : QString()), m_document(new TemplateDocument(this))
{
    setObjectName(QStringLiteral("FormEditorModelos"));
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    setFont(ui::fonts::segoeUi(11));
    setMinimumSize(960, 600);
    // As large as it is drawn for, within the desk's screen.
    QSize size(1240, 800);
    // Worked example: an available area of 1366 x 728 less 24 x 48 is 1342 x 680. Bounding 1240 x
    // 800 by that gives 1240 x 680, which is still above the 960 x 600 minimum.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(24, 48)).expandedTo(minimumSize());
    resize(size);

    // The window starts from a sample holder, so the canvas and the checks have values before any
    // register holder is chosen.
    m_holder = designer::sampleHolder();
    buildActions();
    buildLayout();

    // Single-shot and restarted on each change, so a run of edits makes one check pass 250 ms
    // after the last edit.
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(250);
    connect(m_checkTimer, &QTimer::timeout, this, [this] { messages::guard([this] { refreshChecks(); }); });
    // Typing restarts this timer, so the register is queried 200 ms after the last key rather than
    // on every key.
    m_holderTimer = new QTimer(this);
    m_holderTimer->setSingleShot(true);
    m_holderTimer->setInterval(200);
    connect(m_holderTimer, &QTimer::timeout, this,
            [this] { messages::guard([this] { holderTyped(cbTitular->currentText()); }); });

    connect(m_document, &TemplateDocument::changed, this, [this] {
        m_checkTimer->start();
        updateActions();
    });
    connect(m_document, &TemplateDocument::selectionChanged, this, &TFormEditorModelos::updateActions);
    connect(m_document, &TemplateDocument::modifiedChanged, this, &TFormEditorModelos::updateTitle);
    // The blocker keeps the tab bar's currentChanged handler from calling setSide again for a side
    // the document already shows.
    connect(m_document, &TemplateDocument::sideChanged, this, [this] {
        const QSignalBlocker block(tabLados);
        tabLados->setCurrentIndex(m_document->side() == CardSide::Back ? 1 : 0);
    });

    cnvCartao->setData(std::make_shared<designer::HolderPipeline>(m_holder));
    updateTitle();
    updateActions();
    // The first check pass runs at once instead of waiting for the timer.
    refreshChecks();
    sbEditor->showMessage(QStringLiteral("No cartão: Tab percorre os elementos, as setas movem 0,1 mm (com Shift, 1 mm), "
                                         "F2 edita o texto, Ctrl+Tab sai do cartão."));
}

TFormEditorModelos::~TFormEditorModelos()
{
    // The widgets that edit the document go before it, and nothing they
    // say on the way reaches this window's handlers.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    // The canvas and the panel are deleted explicitly, before the document (a child of this
    // window) is destroyed with the other children.
    delete cnvCartao;
    delete pnlPropriedades;
    report::CardRenderer::releaseSharedImages();
}

void TFormEditorModelos::buildActions()
{
    // Each action is owned by and added to the window, so its shortcut works while the window is
    // active. The tooltip falls back to the caption.
    auto make = [this](const char *name, const QString &caption, const QKeySequence &key = {},
                       const QString &tip = {}) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setToolTip(tip.isEmpty() ? caption : tip);
        addAction(a);
        return a;
    };
    actNovo = make("actNovo", QStringLiteral("Novo"), QKeySequence::New, QStringLiteral("Novo modelo (Ctrl+N)"));
    actAbrir = make("actAbrir", QStringLiteral("Abrir"), QKeySequence(QStringLiteral("Ctrl+O")),
                    QStringLiteral("Abrir um modelo (Ctrl+O)"));
    actSalvar = make("actSalvar", QStringLiteral("Salvar"), QKeySequence(QStringLiteral("Ctrl+S")),
                     QStringLiteral("Salvar o modelo (Ctrl+S)"));
    actSalvarComo = make("actSalvarComo", QStringLiteral("Salvar Como"), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
                         QStringLiteral("Salvar com outro nome (Ctrl+Shift+S)"));
    actDesfazer = make("actDesfazer", QStringLiteral("Desfazer"), QKeySequence(QStringLiteral("Ctrl+Z")));
    actRefazer = make("actRefazer", QStringLiteral("Refazer"), {});
    // Redo gets two shortcuts; make was given no key, so setShortcuts sets both here.
    actRefazer->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))});
    actCopiar = make("actCopiar", QStringLiteral("Copiar"), QKeySequence(QStringLiteral("Ctrl+C")));
    actColar = make("actColar", QStringLiteral("Colar"), QKeySequence(QStringLiteral("Ctrl+V")));
    actDuplicar = make("actDuplicar", QStringLiteral("Duplicar"), QKeySequence(QStringLiteral("Ctrl+D")),
                       QStringLiteral("Duplicar a seleção (Ctrl+D)"));
    actExcluir = make("actExcluir", QStringLiteral("Excluir"), {}, QStringLiteral("Excluir a seleção (Delete)"));
    actTrazerFrente = make("actTrazerFrente", QStringLiteral("Trazer para a frente"),
                           QKeySequence(QStringLiteral("Ctrl+]")));
    actEnviarTras = make("actEnviarTras", QStringLiteral("Enviar para trás"), QKeySequence(QStringLiteral("Ctrl+[")));
    actBloquear = make("actBloquear", QStringLiteral("Bloquear"), QKeySequence(QStringLiteral("Ctrl+L")),
                       QStringLiteral("Bloquear a posição e o tamanho (Ctrl+L)"));
    actBloquear->setCheckable(true);
    // A checkable toggle that the align and distribute lambdas read when they are triggered, not
    // when they are connected.
    actRelativoCartao = make("actRelativoCartao", QStringLiteral("Em relação ao cartão"));
    actRelativoCartao->setCheckable(true);
    const std::pair<Align, QString> aligns[] = {
        {Align::Left, QStringLiteral("Alinhar à esquerda")},   {Align::Center, QStringLiteral("Centralizar")},
        {Align::Right, QStringLiteral("Alinhar à direita")},   {Align::Top, QStringLiteral("Alinhar ao topo")},
        {Align::Middle, QStringLiteral("Centralizar na vertical")}, {Align::Bottom, QStringLiteral("Alinhar à base")}};
    // Indexed by int(how), so this order must follow the Align enumerators from Left to Bottom (0
    // to 5).
    static const char *const alignNames[] = {"actAlinharEsquerda", "actCentralizar", "actAlinharDireita",
                                             "actAlinharTopo", "actCentralizarVertical", "actAlinharBase"};
    for (const auto &[how, caption] : aligns) {
        QAction *a = make(alignNames[int(how)], caption);
        actAlinhar.insert(int(how), a);
        // The init-capture copies the structured binding `how`, which a lambda cannot capture
        // directly before C++20.
        messages::connectCommand(a, this, [this, how = how] { m_document->align(how, actRelativoCartao->isChecked()); });
    }
    actDistribuirH = make("actDistribuirH", QStringLiteral("Distribuir na horizontal"));
    actDistribuirV = make("actDistribuirV", QStringLiteral("Distribuir na vertical"));
    actGrade = make("actGrade", QStringLiteral("Grade"), QKeySequence(QStringLiteral("Ctrl+G")),
                    QStringLiteral("Mostrar a grade de 1 mm (Ctrl+G)"));
    actGrade->setCheckable(true);
    actGrade->setChecked(true);
    actEncaixar = make("actEncaixar", QStringLiteral("Encaixar"), {},
                       QStringLiteral("Encaixar na grade ao mover e redimensionar com o mouse"));
    actEncaixar->setCheckable(true);
    actEncaixar->setChecked(true);
    actVisualizar = make("actVisualizar", QStringLiteral("Visualizar"), QKeySequence(QStringLiteral("F5")),
                         QStringLiteral("O cartão como será impresso, com um titular do cadastro (F5)"));
    actVisualizar->setCheckable(true);
    actFrente = make("actFrente", QStringLiteral("Frente"), QKeySequence(QStringLiteral("Ctrl+PgUp")));
    actVerso = make("actVerso", QStringLiteral("Verso"), QKeySequence(QStringLiteral("Ctrl+PgDown")));
    actUsarUnica = make("actUsarUnica", QStringLiteral("Usar na Impressão Única"));
    actUsarGeral = make("actUsarGeral", QStringLiteral("Usar na Impressão Geral"));

    using messages::connectCommand;
    connectCommand(actNovo, this, [this] { Novo(); });
    connectCommand(actAbrir, this, [this] { Abrir(); });
    connectCommand(actSalvar, this, [this] { Salvar(); });
    connectCommand(actSalvarComo, this, [this] { SalvarComo(); });
    connectCommand(actDesfazer, this, [this] { m_document->undoStack()->undo(); });
    connectCommand(actRefazer, this, [this] { m_document->undoStack()->redo(); });
    connectCommand(actCopiar, this, [this] { Copiar(); });
    connectCommand(actColar, this, [this] { Colar(); });
    connectCommand(actDuplicar, this, [this] { m_document->duplicate(); });
    connectCommand(actExcluir, this, [this] { m_document->removeSelected(); });
    connectCommand(actTrazerFrente, this, [this] { m_document->bringForward(); });
    connectCommand(actEnviarTras, this, [this] { m_document->sendBackward(); });
    connectCommand(actBloquear, this, [this] { m_document->setLocked(actBloquear->isChecked()); });
    connectCommand(actDistribuirH, this, [this] {
        m_document->distribute(designer::Distribute::Horizontally, actRelativoCartao->isChecked());
    });
    connectCommand(actDistribuirV, this, [this] {
        m_document->distribute(designer::Distribute::Vertically, actRelativoCartao->isChecked());
    });
    // Front and Verso only move the tab bar, so its currentChanged handler is the one path that
    // changes the side.
    connect(actFrente, &QAction::triggered, this, [this] { tabLados->setCurrentIndex(0); });
    connect(actVerso, &QAction::triggered, this, [this] { tabLados->setCurrentIndex(1); });
    connectCommand(actUsarUnica, this, [this] { UsarNaImpressao(data::PrintUse::Single); });
    connectCommand(actUsarGeral, this, [this] { UsarNaImpressao(data::PrintUse::Batch); });
    // Turning proof on queries the register, so the handler runs inside messages::guard.
    connect(actVisualizar, &QAction::toggled, this, [this](bool on) { messages::guard([&] { proofToggled(on); }); });
}

void TFormEditorModelos::buildLayout()
{
    const auto header = ui::headerBand(this, QStringLiteral("Editor de Modelos"), 420);

    // Commands.
    tbrComandos = new QToolBar(this);
    tbrComandos->setObjectName(QStringLiteral("tbrComandos"));
    tbrComandos->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbrComandos->setIconSize(QSize(20, 20));
    auto *novo = new QToolButton(tbrComandos);
    novo->setObjectName(QStringLiteral("btnNovo"));
    novo->setDefaultAction(actNovo);
    novo->setPopupMode(QToolButton::MenuButtonPopup);
    auto *novoMenu = new QMenu(novo);
    novo->setMenu(novoMenu);
    // The menu is rebuilt each time it opens, so templates installed since the last opening are
    // listed. clear() drops the entries made for the previous opening.
    connect(novoMenu, &QMenu::aboutToShow, this, [this, novoMenu] {
        novoMenu->clear();
        messages::connectCommand(novoMenu->addAction(QStringLiteral("Cartão em branco (85 × 54 mm)")), novoMenu,
                                 [this] { Novo(); });
        novoMenu->addSeparator();
        // Each installed template offers a copy; Novo(name) reads it and starts an unsaved
        // document from it.
        for (const QString &name : designer::installedTemplates(m_root))
            messages::connectCommand(novoMenu->addAction(QStringLiteral("Cópia de %1").arg(name)), novoMenu,
                                     [this, name] { Novo(name); });
    });
    tbrComandos->addWidget(novo);
    tbrComandos->addAction(actAbrir);
    tbrComandos->addAction(actSalvar);
    tbrComandos->addAction(actSalvarComo);
    tbrComandos->addSeparator();
    tbrComandos->addAction(actDesfazer);
    tbrComandos->addAction(actRefazer);
    tbrComandos->addSeparator();
    tbrComandos->addAction(actCopiar);
    tbrComandos->addAction(actColar);
    tbrComandos->addAction(actDuplicar);
    tbrComandos->addAction(actExcluir);
    tbrComandos->addSeparator();
    auto *arrange = new QToolButton(tbrComandos);
    arrange->setObjectName(QStringLiteral("btnOrganizar"));
    arrange->setText(QStringLiteral("Organizar"));
    arrange->setPopupMode(QToolButton::InstantPopup);
    auto *arrangeMenu = new QMenu(arrange);
    arrangeMenu->addAction(actTrazerFrente);
    arrangeMenu->addAction(actEnviarTras);
    arrangeMenu->addSeparator();
    for (QAction *a : std::as_const(actAlinhar))
        arrangeMenu->addAction(a);
    arrangeMenu->addSeparator();
    arrangeMenu->addAction(actDistribuirH);
    arrangeMenu->addAction(actDistribuirV);
    arrangeMenu->addSeparator();
    arrangeMenu->addAction(actRelativoCartao);
    arrangeMenu->addSeparator();
    arrangeMenu->addAction(actBloquear);
    arrange->setMenu(arrangeMenu);
    tbrComandos->addWidget(arrange);
    tbrComandos->addSeparator();
    cbZoom = new QComboBox(tbrComandos);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    cbZoom->setToolTip(QStringLiteral("Zoom (Ctrl+roda do mouse)"));
    // Item data 0 means fit to the window; the other items hold a zoom percentage.
    cbZoom->addItem(QStringLiteral("Ajustar"), 0);
    for (int z : {50, 100, 200, 400})
        cbZoom->addItem(QStringLiteral("%1 %").arg(z), z);
    tbrComandos->addWidget(cbZoom);
    tbrComandos->addAction(actGrade);
    tbrComandos->addAction(actEncaixar);
    tbrComandos->addSeparator();
    tbrComandos->addAction(actVisualizar);
    tbrComandos->addSeparator();
    tbrComandos->addAction(actUsarUnica);
    tbrComandos->addAction(actUsarGeral);

    // Palette.
    auto *palette = new QWidget(this);
    palette->setObjectName(QStringLiteral("pnlPaleta"));
    palette->setAutoFillBackground(true);
    ui::setColor(palette, QPalette::Window, QColor(0xF3, 0xF5, 0xF7));
    auto *paletteLayout = new QVBoxLayout(palette);
    paletteLayout->setContentsMargins(6, 8, 6, 8);
    paletteLayout->setSpacing(2);
    auto *paletteTitle = new QLabel(QStringLiteral("Inserir"), palette);
    paletteTitle->setFont(ui::fonts::segoeUi(11, true));
    paletteLayout->addWidget(paletteTitle);
    static const char *const paletteNames[] = {"btnTexto", "btnCampo", "btnImagem", "btnFoto", "btnQRCode",
                                               "btnRetangulo", "btnRetanguloArredondado", "btnElipse", "btnLinha"};
    // Relies on ElementKind running without gaps from 0 to Line, in the same order as
    // paletteNames.
    for (int k = 0; k <= int(ElementKind::Line); ++k) {
        const auto kind = ElementKind(k);
        auto *b = new QToolButton(palette);
        b->setObjectName(QLatin1String(paletteNames[k]));
        b->setText(paletteCaption(kind));
        b->setIcon(kindIcon(kind));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setToolTip(QStringLiteral("Inserir %1 no cartão").arg(paletteCaption(kind).toLower()));
        connect(b, &QToolButton::clicked, this, [this, kind] { messages::guard([&] { AdicionarElemento(kind); }); });
        paletteLayout->addWidget(b);
        // The buttons are kept so that updateActions can disable the palette in proof mode.
        paleta.insert(k, b);
    }
    paletteLayout->addStretch(1);

    // The card.
    tabLados = new QTabBar(this);
    tabLados->setObjectName(QStringLiteral("tabLados"));
    tabLados->addTab(QStringLiteral("Frente"));
    tabLados->addTab(QStringLiteral("Verso"));
    tabLados->setDrawBase(false);
    tabLados->setExpanding(false);
    tabLados->setToolTip(QStringLiteral("Frente (Ctrl+PgUp) e verso (Ctrl+PgDown) do cartão"));
    connect(tabLados, &QTabBar::currentChanged, this,
            [this](int i) { m_document->setSide(i == 1 ? CardSide::Back : CardSide::Front); });
    cnvCartao = new designer::DesignCanvas(m_document, this);
    cnvCartao->setObjectName(QStringLiteral("cnvCartao"));

    auto *holderBar = new QWidget(this);
    holderBar->setObjectName(QStringLiteral("pnlTitular"));
    auto *holderLayout = new QHBoxLayout(holderBar);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    auto *lblTitular = new QLabel(QStringLiteral("&Titular:"), holderBar);
    cbTitular = new QComboBox(holderBar);
    cbTitular->setObjectName(QStringLiteral("cbTitular"));
    cbTitular->setEditable(true);
    // NoInsert keeps typed text out of the list; only holderTyped fills it, with holders from the
    // register.
    cbTitular->setInsertPolicy(QComboBox::NoInsert);
    cbTitular->setMinimumWidth(320);
    cbTitular->lineEdit()->setPlaceholderText(QStringLiteral("Digite o começo do nome"));
    lblTitular->setBuddy(cbTitular);
    holderLayout->addWidget(lblTitular);
    holderLayout->addWidget(cbTitular);
    holderLayout->addStretch(1);
    holderBar->setVisible(false);
    // textEdited fires only for the user's typing, so holderTyped's own setEditText does not start
    // another query.
    connect(cbTitular->lineEdit(), &QLineEdit::textEdited, this, [this] { m_holderTimer->start(); });
    connect(cbTitular, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const QVariant code = cbTitular->itemData(i);
        // Only an item that carries a holder code changes the proof holder.
        if (code.isValid())
            messages::guard([&] { setProofHolder(code.toLongLong()); });
    });
    connect(actVisualizar, &QAction::toggled, holderBar, &QWidget::setVisible);

    auto *cardColumn = new QWidget(this);
    auto *cardLayout = new QVBoxLayout(cardColumn);
    cardLayout->setContentsMargins(0, 6, 0, 0);
    cardLayout->setSpacing(4);
    auto *tabsRow = new QHBoxLayout;
    tabsRow->addWidget(tabLados);
    tabsRow->addSpacing(16);
    tabsRow->addWidget(holderBar, 1);
    cardLayout->addLayout(tabsRow);
    cardLayout->addWidget(cnvCartao, 1);

    // Properties and checks.
    pnlPropriedades = new designer::PropertiesPanel(m_document, this);
    pnlPropriedades->setObjectName(QStringLiteral("pnlPropriedades"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sbxPropriedades"));
    scroll->setWidget(pnlPropriedades);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *checksTitle = new QLabel(QStringLiteral("Verificações"), this);
    checksTitle->setFont(ui::fonts::segoeUi(11, true));
    lstVerificacoes = new QListWidget(this);
    lstVerificacoes->setObjectName(QStringLiteral("lstVerificacoes"));
    lstVerificacoes->setWordWrap(true);
    lstVerificacoes->setAlternatingRowColors(true);
    // Both activation (keyboard) and a click take the user to the element the check names.
    connect(lstVerificacoes, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { checkClicked(lstVerificacoes->row(item)); });
    connect(lstVerificacoes, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { checkClicked(lstVerificacoes->row(item)); });
    auto *side = new QSplitter(Qt::Vertical, this);
    side->setObjectName(QStringLiteral("splLateral"));
    side->addWidget(scroll);
    auto *checksBox = new QWidget(side);
    auto *checksLayout = new QVBoxLayout(checksBox);
    checksLayout->setContentsMargins(0, 4, 0, 0);
    checksLayout->addWidget(checksTitle);
    checksLayout->addWidget(lstVerificacoes, 1);
    side->addWidget(checksBox);
    // The properties take three parts of the column's height and the checks one.
    side->setStretchFactor(0, 3);
    side->setStretchFactor(1, 1);
    side->setMinimumWidth(290);
    side->setMaximumWidth(380);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(8);
    palette->setFixedWidth(190);
    body->addWidget(palette);
    body->addWidget(cardColumn, 1);
    body->addWidget(side);

    sbEditor = new QStatusBar(this);
    sbEditor->setObjectName(QStringLiteral("sbEditor"));
    sbEditor->setSizeGripEnabled(false);
    lblPosicao = new QLabel(sbEditor);
    lblPosicao->setObjectName(QStringLiteral("lblPosicao"));
    lblPosicao->setMinimumWidth(170);
    sbEditor->addPermanentWidget(lblPosicao);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header.band);
    layout->addWidget(header.line);
    layout->addWidget(tbrComandos);
    layout->addLayout(body, 1);
    layout->addWidget(sbEditor);

    // Zoom, grid and snap go to the canvas.
    connect(cbZoom, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        const int z = cbZoom->itemData(i).toInt();
        if (z == 0)
            cnvCartao->zoomToFit();
        else
            cnvCartao->setZoom(z);
    });
    // Worked example: a wheel zoom of 137 % without fit finds no item, so a sixth line "137 %" is
    // added and selected. A zoom of 100 selects the fixed item at index 2. While fitting, index 0
    // is selected and shows the percentage. Extra lines from earlier zooms are removed first.
    connect(cnvCartao, &designer::DesignCanvas::zoomChanged, this, [this](double percent) {
        // The fixed steps, "Ajustar" with the zoom it gives, and a last line
        // for a zoom of the wheel's own.
        const QSignalBlocker block(cbZoom);
        const int zoom = int(std::lround(percent));
        static constexpr int kSteps = 5; // Ajustar, 50, 100, 200, 400
        while (cbZoom->count() > kSteps)
            cbZoom->removeItem(kSteps);
        const bool fit = cnvCartao->fitsWindow();
        cbZoom->setItemText(0, fit ? QStringLiteral("Ajustar (%1 %)").arg(zoom) : QStringLiteral("Ajustar"));
        int at = fit ? 0 : cbZoom->findData(zoom);
        // findData returns 0 only for a zoom of 0, the fit item's data, so that case also gets a
        // line of its own instead of selecting Ajustar.
        if (at <= 0 && !fit) {
            cbZoom->addItem(QStringLiteral("%1 %").arg(zoom), zoom);
            at = cbZoom->count() - 1;
        }
        cbZoom->setCurrentIndex(at);
    });
    connect(actGrade, &QAction::toggled, cnvCartao, &designer::DesignCanvas::setGridVisible);
    connect(actEncaixar, &QAction::toggled, cnvCartao, &designer::DesignCanvas::setSnapToGrid);
    connect(cnvCartao, &designer::DesignCanvas::pointerMoved, this, [this](const QPointF &mm) {
        lblPosicao->setText(QStringLiteral("X %1 mm  Y %2 mm")
                                .arg(QLocale().toString(mm.x(), 'f', 1), QLocale().toString(mm.y(), 'f', 1)));
    });
    // Each undo, redo or new step refreshes the enabled state and the step names shown in the undo
    // and redo tooltips.
    connect(m_document->undoStack(), &QUndoStack::indexChanged, this, &TFormEditorModelos::updateActions);
}

void TFormEditorModelos::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The register read is posted to the event loop, so the window is shown before the query runs.
    if (!m_longestRead)
        QTimer::singleShot(0, this, [this] { messages::guard([this] { readLongestValues(); }); });
}

void TFormEditorModelos::readLongestValues()
{
    if (m_longestRead || !DM)
        return;
    // The flag is set before the query, so a failed read is not retried on later shows.
    m_longestRead = true;
    try {
        m_longest = designer::longestValues(DM->FDConn);
    } catch (const data::DatabaseError &failure) {
        // The failure is reported in the status bar, and the checks still run below with whatever
        // m_longest holds.
        sbEditor->showMessage(QStringLiteral("Os textos mais longos do cadastro não puderam ser lidos: %1")
                                  .arg(failure.message()));
    }
    refreshChecks();
}

void TFormEditorModelos::updateTitle()
{
    const QString path = m_document->filePath();
    const QString name = path.isEmpty() ? QStringLiteral("Sem nome") : QFileInfo(path).fileName();
    // Qt replaces "[*]" with an asterisk while windowModified is true and hides it otherwise.
    setWindowTitle(QStringLiteral("Editor de Modelos - %1[*]").arg(name));
    setWindowModified(m_document->isModified());
}

void TFormEditorModelos::updateActions()
{
    const bool any = !m_document->selection().isEmpty();
    // Null while the actions are being built, before buildLayout makes the canvas; the window then
    // counts as editing. In proof mode every edit action is off.
    const bool editing = !cnvCartao || !cnvCartao->isProof();
    actDesfazer->setEnabled(editing && m_document->undoStack()->canUndo());
    actRefazer->setEnabled(editing && m_document->undoStack()->canRedo());
    const QString undoText = m_document->undoStack()->undoText();
    const QString redoText = m_document->undoStack()->redoText();
    actDesfazer->setToolTip(undoText.isEmpty() ? QStringLiteral("Desfazer (Ctrl+Z)")
                                               : QStringLiteral("Desfazer: %1 (Ctrl+Z)").arg(undoText));
    actRefazer->setToolTip(redoText.isEmpty() ? QStringLiteral("Refazer (Ctrl+Y)")
                                              : QStringLiteral("Refazer: %1 (Ctrl+Y)").arg(redoText));
    for (QAction *a : {actCopiar, actDuplicar, actExcluir, actTrazerFrente, actEnviarTras, actBloquear})
        a->setEnabled(editing && any);
    actColar->setEnabled(editing);
    for (QAction *a : std::as_const(actAlinhar))
        a->setEnabled(editing && any);
    actDistribuirH->setEnabled(editing && any);
    actDistribuirV->setEnabled(editing && any);
    for (QToolButton *b : std::as_const(paleta))
        b->setEnabled(editing);
    // Starts false for an empty selection. With two selected and one locked, it ends false, so
    // Bloquear shows unchecked.
    bool allLocked = any;
    for (int i : m_document->selection())
        allLocked = allLocked && m_document->element(i).locked;
    // The blocker keeps this display of the selection's state from reaching the action's signal
    // handlers as a command.
    const QSignalBlocker block(actBloquear);
    actBloquear->setChecked(allLocked);
}

// --- files ----------------------------------------------------------------------

void TFormEditorModelos::Novo(const QString &copyOf)
{
    // Cancelling, or a save that fails or is declined, leaves the current document as it is.
    if (!maybeSave())
        return;
    if (copyOf.isEmpty()) {
        m_document->reset(TemplateDocument::blankCard());
    } else {
        // The read may throw; then reset is never reached and the current document stays.
        report::ReportDefinition d = report::readTemplateFile(data::templatePath(m_root, copyOf));
        // The name is cleared and reset gets no path, so a later Salvar asks where to save instead
        // of writing over the source template.
        d.templateFileName.clear();
        m_document->reset(d);
    }
    updateTitle();
    cnvCartao->setFocus();
    sbEditor->showMessage(copyOf.isEmpty() ? QStringLiteral("Novo cartão em branco, 85 × 54 mm.")
                                           : QStringLiteral("Nova cópia de %1; salve-a com outro nome.").arg(copyOf));
}

void TFormEditorModelos::openFile(const QString &path)
{
    // The file is read before reset, so a file that cannot be read leaves the open document
    // unchanged.
    const report::ReportDefinition d = report::readTemplateFile(path);
    m_document->reset(d, path);
    updateTitle();
    cnvCartao->setFocus(); // the keys work on the card at once
    sbEditor->showMessage(QStringLiteral("Modelo aberto: %1").arg(shownPath(path)));
}

void TFormEditorModelos::Abrir()
{
    if (!maybeSave())
        return;
    QFileDialog dialog(this, QStringLiteral("Abrir Modelo"), data::templatesDir(m_root),
                       QStringLiteral("Modelos de crachá (*.rtm);;Todos os arquivos (*)"));
    dialog.setObjectName(QStringLiteral("OpenDialogModelo"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    openFile(dialog.selectedFiles().constFirst());
}

bool TFormEditorModelos::saveTo(const QString &path)
{
    // What is written must load again, in the designer and in the print windows.
    const QByteArray bytes = report::writeTemplate(m_document->definition());
    try {
        report::parseTemplate(bytes);
    } catch (const Failure &) {
        throw Failure(QStringLiteral("O modelo não pode ser salvo assim: um QR Code não cabe no tamanho escolhido "
                                     "ou um valor está fora dos limites. Nada foi gravado"));
    }
    // Checked before writing: declining the question returns false, and the file stays as it was.
    const QList<data::PrintUse> uses = designer::printsUsing(m_root, path);
    if (!uses.isEmpty()) {
        QStringList names;
        for (data::PrintUse use : uses)
            names.append(designer::printName(use));
        ui::TEvMsgDlg dlg;
        const QString text = QStringLiteral("O modelo %1 é o usado na %2.\nSalvar as alterações nele? "
                                            "As próximas impressões sairão com o modelo novo.")
                                 .arg(QFileInfo(path).fileName(), names.join(QStringLiteral(" e na ")));
        if (dlg.MsgConfirmation(text) != ui::mrYes)
            return false;
    }
    // saveTemplate throws on failure before the file path or the clean state change, so the
    // document still counts as modified.
    const QString earlier = designer::saveTemplate(m_root, path, m_document->definition());
    m_document->setFilePath(path);
    m_document->markSaved();
    updateTitle();
    sbEditor->showMessage(earlier.isEmpty()
                              ? QStringLiteral("Modelo salvo em %1").arg(shownPath(path))
                              : QStringLiteral("Modelo salvo em %1; a versão anterior ficou em %2")
                                    .arg(shownPath(path), shownPath(earlier)));
    return true;
}

bool TFormEditorModelos::Salvar()
{
    // A document with no path, such as a new card or a copy, goes through Salvar Como.
    if (m_document->filePath().isEmpty())
        return SalvarComo();
    return saveTo(m_document->filePath());
}

bool TFormEditorModelos::SalvarComo()
{
    const QString current = m_document->filePath();
    // A document with no path is offered "Modelo.rtm" in the templates folder.
    const QString suggested = current.isEmpty() ? data::templatePath(m_root, QStringLiteral("Modelo.rtm")) : current;
    QFileDialog dialog(this, QStringLiteral("Salvar Modelo"), suggested, QStringLiteral("Modelos de crachá (*.rtm)"));
    dialog.setObjectName(QStringLiteral("SaveDialogModelo"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix is appended when the typed name has none, so a name typed without .rtm still
    // saves as .rtm.
    dialog.setDefaultSuffix(QStringLiteral("rtm"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    return saveTo(dialog.selectedFiles().constFirst());
}

bool TFormEditorModelos::maybeSave()
{
    // Returns true when the caller may go on and replace or close the document.
    if (!m_document->isModified())
        return true;
    const QString path = m_document->filePath();
    const QString name = path.isEmpty() ? QStringLiteral("sem nome") : QFileInfo(path).fileName();
    ui::TEvMsgDlg dlg;
    switch (dlg.MsgSaveChanges(QStringLiteral("O modelo %1 tem alterações que não foram salvas.\nSalvar antes de continuar?").arg(name))) {
    case ui::mrYes: {
        bool saved = false;
        // Inside guard, a thrown Failure is reported and `saved` stays false, so the caller stops.
        // A cancelled Salvar Como also returns false.
        messages::guard([&] { saved = Salvar(); });
        return saved;
    }
    case ui::mrNo:
        return true;
    default:
        return false;
    }
}

void TFormEditorModelos::closeEvent(QCloseEvent *event)
{
    cnvCartao->setFocus(); // an edit in place is committed before the question
    if (!maybeSave()) {
        // Ignoring the event keeps the window open with its unsaved edits.
        event->ignore();
        return;
    }
    event->accept();
    QWidget::closeEvent(event);
}

void TFormEditorModelos::UsarNaImpressao(data::PrintUse use)
{
    const QString print = designer::printName(use);
    // Only a saved, unmodified file is offered to a print, so the file on disk matches what the
    // window shows.
    if (m_document->filePath().isEmpty() || m_document->isModified()) {
        ui::TEvMsgDlg dlg;
        dlg.MsgInformation(QStringLiteral("Salve o modelo antes de usá-lo na %1.").arg(print));
        return;
    }
    const QFileInfo file(m_document->filePath());
    // Canonical paths compare the file's folder with the templates folder despite links or
    // relative spellings; a print is only pointed at plain names in that folder.
    if (QDir(file.absolutePath()).canonicalPath() != QDir(data::templatesDir(m_root)).canonicalPath()
        || !data::isPlainTemplateName(file.fileName())) {
        ui::TEvMsgDlg dlg;
        dlg.MsgInformation(QStringLiteral("A %1 só usa modelos da pasta %2.\nUse Salvar Como para gravá-lo lá.")
                               .arg(print, QDir::toNativeSeparators(data::templatesDir(m_root))));
        return;
    }
    // The data pipeline each print expects; a template that reads the other pipeline is refused.
    const QString wanted = use == data::PrintUse::Single ? QStringLiteral("UnicoImprime") : QStringLiteral("SelecaoImprime");
    if (m_document->definition().pipeline != wanted) {
        ui::TEvMsgDlg dlg;
        // The message names the other print as the template's data source and asks for this
        // print's source to be chosen.
        dlg.MsgInformation(QStringLiteral("Este modelo lê os dados da %1.\nEscolha \"Dados de: %2\" nas propriedades "
                                          "do modelo (clique fora do cartão), salve e tente de novo.")
                               .arg(designer::printName(use == data::PrintUse::Single ? data::PrintUse::Batch
                                                                                     : data::PrintUse::Single),
                                    print));
        return;
    }
    // A choice that cannot be recorded becomes a Failure naming the settings file.
    if (!data::chooseTemplate(m_root, use, file.fileName()))
        throw Failure(QStringLiteral("Não foi possível gravar a escolha em %1")
                          .arg(QDir::toNativeSeparators(data::iniPath(m_root))));
    sbEditor->showMessage(QStringLiteral("A %1 passa a usar o modelo %2.").arg(print, file.fileName()));
}

// --- elements ------------------------------------------------------------------

QPoint TFormEditorModelos::newElementPlace() const
{
    // Each new element a little below the last, so none hides another.
    const int step = (m_placed % 8) * 2000;
    // Lengths are micrometres. m_placed 0 gives (5000, 5000), which is 5 mm. m_placed 3 gives 11
    // mm. From 8 on the places start again at 5 mm.
    return QPoint(5000 + step, 5000 + step);
}

void TFormEditorModelos::AdicionarElemento(ElementKind kind)
{
    report::Element e = TemplateDocument::newElement(kind, newElementPlace());
    if (kind == ElementKind::Picture) {
        QFileDialog dialog(this, QStringLiteral("Escolher Imagem"), QString(),
                           QStringLiteral("Imagens (*.png *.jpg *.jpeg)"));
        dialog.setObjectName(QStringLiteral("OpenDialogImagem"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Cancelling returns before m_placed is counted, so the next element keeps the same place.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        // Throws Failure for an unreadable file; the palette's guard reports it, and no element is
        // added.
        TemplateDocument::readPictureFile(dialog.selectedFiles().constFirst(), e.pictureData, e.picture);
        // Its size at 300 dpi, within the card.
        QSizeF mm(e.picture.width() * 25.4 / 300.0, e.picture.height() * 25.4 / 300.0);
        const QSize card = m_document->cardSize();
        mm = mm.boundedTo(QSizeF(card.width() / 1000.0 - 10, card.height() / 1000.0 - 10))
                 .expandedTo(QSizeF(1, 1));
        const QSizeF fitted = QSizeF(e.picture.size()).scaled(mm, Qt::KeepAspectRatio);
        e.box.setSize(QSize(int(fitted.width() * 1000), int(fitted.height() * 1000)));
    }
    ++m_placed;
    m_document->addElement(e);
    cnvCartao->setFocus();
}

void TFormEditorModelos::Copiar()
{
    const QByteArray bytes = m_document->copySelection();
    // When copySelection gives no bytes, the clipboard is left as it was.
    if (bytes.isEmpty())
        return;
    // The clipboard takes ownership of the QMimeData passed to setMimeData.
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(kClipboardFormat), bytes);
    QApplication::clipboard()->setMimeData(mime);
}

void TFormEditorModelos::Colar()
{
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(QLatin1String(kClipboardFormat)))
        return;
    // paste returns false for bytes that are not elements; the window takes no further step for
    // that.
    m_document->paste(mime->data(QLatin1String(kClipboardFormat)));
    cnvCartao->setFocus();
}

// --- proof ---------------------------------------------------------------------

void TFormEditorModelos::proofToggled(bool on)
{
    cnvCartao->setProof(on);
    // Proof mode turns off the edit actions and the palette through updateActions' `editing` test.
    updateActions();
    if (!on) {
        cnvCartao->setFocus();
        return;
    }
    // The first holder of the register, until the operator chooses another.
    if (DM && cbTitular->count() == 0) {
        const QList<designer::HolderChoice> first = designer::holdersNamed(DM->FDConn, QString(), 200);
        for (const auto &h : first)
            cbTitular->addItem(h.name, h.code);
        if (!first.isEmpty()) {
            cbTitular->setCurrentIndex(0);
            setProofHolder(first.constFirst().code);
        } else {
            // With no holders, the sample holder set in the constructor stays on the card.
            sbEditor->showMessage(QStringLiteral("O cadastro está vazio: o cartão mostra um titular de exemplo."));
        }
    }
    cbTitular->setFocus();
}

void TFormEditorModelos::holderTyped(const QString &text)
{
    if (!DM)
        return;
    const QList<designer::HolderChoice> found = designer::holdersNamed(DM->FDConn, text.trimmed(), 200);
    // Blocked so that clearing and refilling the list does not emit activated or other signals.
    const QSignalBlocker block(cbTitular);
    // clear and setEditText move the cursor, so its position is saved here and restored below
    // while the operator types.
    const int cursor = cbTitular->lineEdit()->cursorPosition();
    cbTitular->clear();
    for (const auto &h : found)
        cbTitular->addItem(h.name, h.code);
    cbTitular->setEditText(text);
    cbTitular->lineEdit()->setCursorPosition(cursor);
    // The popup opens only while the combo still has focus and there is a match to show.
    if (!found.isEmpty() && cbTitular->hasFocus())
        cbTitular->showPopup();
}

void TFormEditorModelos::setProofHolder(qint64 code)
{
    if (!DM)
        return;
    QVariantMap record = designer::holderRecord(DM->FDConn, code);
    // A code no longer in the register throws; m_holder and the card keep the previous holder.
    if (record.isEmpty())
        throw Failure(QStringLiteral("O titular de código %1 não está mais no cadastro").arg(code));
    m_holder = record;
    cnvCartao->setData(std::make_shared<designer::HolderPipeline>(m_holder));
    // A new holder changes the measured values, so the checks are rerun through the timer.
    m_checkTimer->start();
    sbEditor->showMessage(QStringLiteral("Prova com %1 (código %2).")
                              .arg(m_holder.value(QStringLiteral("NOME")).toString()).arg(code));
}

// --- checks --------------------------------------------------------------------

void TFormEditorModelos::refreshChecks()
{
    designer::ProofInput input;
    input.definition = &m_document->definition();
    input.longest = m_longest;
    // A field the register has no value for is measured with the holder shown.
    for (auto it = m_holder.constBegin(); it != m_holder.constEnd(); ++it) {
        const QString text = report::CardRenderer::displayText(it.value());
        if (!text.isEmpty() && !input.longest.contains(it.key()))
            input.longest.insert(it.key(), text);
    }
    m_checks = designer::runChecks(input);
    lstVerificacoes->clear();
    if (m_checks.isEmpty()) {
        auto *ok = new QListWidgetItem(QStringLiteral("Nenhum problema encontrado."), lstVerificacoes);
        ok->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
        // Only enabled, not selectable; its row is outside m_checks, so checkClicked ignores it.
        ok->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const auto &c : std::as_const(m_checks)) {
        // The side is named only when the template has a back. Rows follow m_checks' order, which
        // is what lets checkClicked index it by row.
        const QString where = !m_document->definition().hasBack ? QString()
                              : c.side == CardSide::Back           ? QStringLiteral("Verso: ")
                                                                   : QStringLiteral("Frente: ");
        auto *item = new QListWidgetItem(where + c.message, lstVerificacoes);
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setToolTip(QStringLiteral("Clique para selecionar %1").arg(c.elementName));
    }
}

void TFormEditorModelos::checkClicked(int row)
{
    if (row < 0 || row >= m_checks.size())
        return;
    const auto &c = m_checks.at(row);
    // Leaving proof mode re-enables editing before the element is selected.
    if (actVisualizar->isChecked())
        actVisualizar->setChecked(false);
    m_document->setSide(c.side);
    // The index is checked because the elements may have changed since the checks last ran.
    if (c.index >= 0 && c.index < m_document->count())
        m_document->select({c.index});
    cnvCartao->setFocus();
}

namespace quorvel::designer {

void openDesigner()
{
    // Called with a QPointer that is null once the window has been destroyed.
    TAcoes::OpcaoClick(FormEditorModelos);
}

} // namespace quorvel::designer
