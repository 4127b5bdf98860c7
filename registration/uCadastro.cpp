/*
 * The people register window: a "Consulta" page with a search field and a streamed result list,
 * and a "Manutenção" page holding one record's form and its photo, with a command bar underneath.
 * The actions and buttons call the handlers, most of them through msg::guard. An editing flag,
 * switched only by enterEditing, decides through SetBut which commands are enabled and whether the
 * record tab shows. Every write goes through recordedWrite, which runs the statement and its
 * change-record rows in one transaction and turns busy or duplicate-key database errors into
 * messages the operator can act on. The global formCadastro is set to null when the window closes
 * or is destroyed, so a closed window is not reused.
 */
#include "registration/uCadastro.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "data/ChangeRecord.h"
#include "data/Code.h"
#include "data/DatabaseError.h"
#include "data/PrintHistory.h"
#include "data/PrintMarks.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/Failure.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EvDateEdit.h"
#include "platform/ui/EvKeyNavigator.h"
#include "platform/ui/EvMsgDlg.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/MaskEdit.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/SystemIntegration.h"
#include "platform/report/TemplateFile.h"
#include "printing/BadgeReports.h"
#include "printing/PrintPaths.h"
#include "printing/SingleBadge.h"
#include "printing/uFormImpressaoGeral.h"
#include "registration/HolderData.h"
#include "registration/SearchGrid.h"
#include "registration/SearchListModel.h"
#include "app/core/WindowBars.h"
#include "registration/uEmissoesTitular.h"
#include "registration/uAjustarFoto.h"
#include "registration/uCapturarFoto.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

// Registers the compiled "registration" resources, which hold the ":/cadastro/..." pictures,
// before the constructor loads any of them; it stays at global scope because Q_INIT_RESOURCE
// declares a function there.
static void initRegistrationResources()
{
    Q_INIT_RESOURCE(registration);
}

// A guarded pointer, so it becomes null by itself when the window is deleted; closeEvent and the
// destructor also null it.
QPointer<TformCadastro> formCadastro;

namespace {

using quorvel::Abort;
using quorvel::Failure;
using quorvel::data::DatabaseError;
using quorvel::data::Query;
using quorvel::data::Photo;
using quorvel::registration::SearchGrid;
using quorvel::registration::SearchListModel;
namespace st = quorvel::data::statements;
namespace fonts = quorvel::ui::fonts;
namespace msg = quorvel::messages;

using quorvel::ui::kBarColor;
// Window ground of the record form's group box.
const QColor kFormGrey(0xF4, 0xF4, 0xF4);
// Ground of the search band above the list.
const QColor kSearchGrey(0xE1, 0xE1, 0xE1);
const QColor kFixedGrey(0xE9, 0xE9, 0xE9);
// The colour of an inactive title bar's gradient, behind the search field while it has the focus.
const QColor kSearchFocus(0xD7, 0xE4, 0xF2);
// The photo label's size in logical pixels; photos are decoded at this size times
// devicePixelRatioF, so a ratio of 2.0 asks for 386 x 482.
constexpr QSize kPhotoBox(193, 241);
// Height shared by every form field; makeLabel places each label 21 pixels above its field.
constexpr int kFieldHeight = 29;

// Indexed by each action's "imageIndex" property, so the order is fixed: 5 is the close picture
// and 6 the filter picture, even though Fechar is created after Filtrar.
const char *const kIconFiles[] = {":/cadastro/0-incluir.png",  ":/cadastro/1-alterar.png", ":/cadastro/2-excluir.png",
                                  ":/cadastro/3-cancelar.png", ":/cadastro/4-gravar.png",  ":/cadastro/5-fechar.png",
                                  ":/cadastro/6-filtrar.png"};

// Letters become capitals as they are typed (accented ones too).
class UpperCase : public QValidator
{
public:
    using QValidator::QValidator;
    // Never refuses input, so the validator only converts to capitals and blocks nothing.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// A small card with a holder on it, drawn in the colour of the other button pictures.
QIcon holderIcon()
{
    // Drawn on a 32 x 32 pixmap and marked with a device pixel ratio of 2, so it shows at 16 x 16
    // logical pixels and stays sharp on high-density screens.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x40, 0x60);
    p.setPen(QPen(ink, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 6.5, 27, 19), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(11, 13.5), 3.4, 3.4);
    // Qt takes angles in sixteenths of a degree; 0 to 180 * 16 draws the upper half-disc, the
    // holder's shoulders below the head.
    p.drawChord(QRectF(4.8, 17.5, 12.4, 10), 0, 180 * 16);
    p.drawRect(QRectF(19, 11.5, 7, 2.2));
    p.drawRect(QRectF(19, 16.5, 7, 2.2));
    p.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

QString dateText(const QDate &d)
{
    // A null or invalid date, such as an empty column, gives empty text, so the field shows no
    // date at all.
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// A failure of the store, told in words the operator can act on.
[[noreturn]] void rethrowClear(const DatabaseError &e, const QString &code)
{
    // Only two kinds of store error get their own wording: a busy register and a duplicate code.
    // Any other DatabaseError is thrown again to the caller.
    if (e.isBusy())
        throw Failure(QStringLiteral("O cadastro está em uso por outro programa e nada foi gravado. "
                                     "Tente novamente em instantes. (%1)")
                          .arg(e.message()));
    if (e.isDuplicateKey())
        throw Failure(QStringLiteral("Já existe um registro com o Código %1; nada foi gravado.").arg(code));
    throw e;
}

// Runs a prepared statement so that its errors reach the operator through rethrowClear; `code`
// only feeds the duplicate-key message.
void executeWrite(Query *q, const QString &code)
{
    try {
        q->execute();
    } catch (const DatabaseError &e) {
        rethrowClear(e, code);
    }
}

// A change and its rows of the change record, in one transaction.
void recordedWrite(const QList<qint64> &codes, const QString &code,
                   const std::function<void(quorvel::data::ChangeRecord &record)> &change)
{
    // `codes` lists the holders the change touches; `change` runs inside the transaction
    // recordedChange opens, and an error thrown in it or in the commit is reworded by
    // rethrowClear.
    try {
        quorvel::data::recordedChange(DM->FDConn, codes, change);
    } catch (const DatabaseError &e) {
        rethrowClear(e, code);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TformCadastro::TformCadastro(QWidget *parent) : QWidget(parent)
{
    // Must run before the first ":/cadastro/..." icon is loaded below.
    initRegistrationResources();
    setObjectName(QStringLiteral("formCadastro"));
    setWindowTitle(QString());
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    // Closing only hides the window; the object lives on, and closeEvent drops it from
    // formCadastro so the next command builds a new one.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(fonts::segoeUi(12));
    setAutoFillBackground(true);
    quorvel::ui::setColor(this, QPalette::Window, Qt::white);
    resize(864, 524);
    setMinimumSize(700, 460);

    // The pictures are loaded once and handed out to the actions by index.
    QList<QIcon> imlIcons;
    for (const char *file : kIconFiles)
        imlIcons.append(QIcon(QLatin1String(file)));

    // Commands, in list order. The shortcuts act while this window is active.
    actIncluir = makeAction("actIncluir", QStringLiteral("Incluir"), 0, Qt::Key_F2);
    actAlterar = makeAction("actAlterar", QStringLiteral("Alterar"), 1, Qt::Key_F3);
    actExcluir = makeAction("actExcluir", QStringLiteral("Excluir"), 2, Qt::Key_F4);
    actCancelar = makeAction("actCancelar", QStringLiteral("Cancelar"), 3, Qt::Key_F5);
    actGravar = makeAction("actGravar", QStringLiteral("Gravar"), 4, Qt::Key_F8);
    // Has no shortcut and no command connection: BtFiltrar borrows its caption and icon and calls
    // BtFiltrarClick itself.
    actFiltrar = makeAction("actFiltrar", QStringLiteral("Filtrar"), 6, 0);
    actSair = makeAction("actSair", QStringLiteral("Fechar"), 5, 0);
    // ActionManutencao holds the actions in creation order; value() yields an empty icon for an
    // index outside the list.
    for (int i = 0; i < ActionManutencao.size(); ++i)
        ActionManutencao.at(i)->setIcon(imlIcons.value(ActionManutencao.at(i)->property("imageIndex").toInt()));
    msg::connectCommand(actIncluir, this, [this] { actIncluirExecute(); });
    msg::connectCommand(actAlterar, this, [this] { actAlterarExecute(); });
    msg::connectCommand(actExcluir, this, [this] { actExcluirExecute(); });
    msg::connectCommand(actCancelar, this, [this] { actCancelarExecute(); });
    msg::connectCommand(actGravar, this, [this] { actGravarExecute(); });
    msg::connectCommand(actSair, this, [this] { actSairExecute(); });

    EvMsgDlg1 = new quorvel::ui::TEvMsgDlg(this);
    EvMsgDlg1->setObjectName(QStringLiteral("EvMsgDlg1"));
    EvMsgDlgDeletar = new quorvel::ui::TEvMsgDlg(this);
    EvMsgDlgDeletar->setObjectName(QStringLiteral("EvMsgDlgDeletar"));
    // Both dialogs get the same fonts; EvMsgDlgDeletar asks every yes/no question, EvMsgDlg1 gives
    // the information messages.
    for (quorvel::ui::TEvMsgDlg *dlg : {EvMsgDlg1, EvMsgDlgDeletar}) {
        dlg->messageFont = fonts::tahoma(11);
        dlg->buttonFont = fonts::tahoma(11);
    }

    // Header band and the yellow line.
    const auto header = quorvel::ui::headerBand(this, QStringLiteral("Cadastro de Pessoas"), 347);
    PnlTop = header.band;
    lblTitle = header.title;
    pnlLinhaAmarela = header.line;

    // Pages.
    PageCadastro = new quorvel::ui::TPageControl(this);
    PageCadastro->setObjectName(QStringLiteral("PageCadastro"));
    // Tab 0 is "Consulta" and tab 1 "Manutenção"; SetBut, BtFiltrarClick, changeEvent and the list
    // handlers all rely on these two indices.
    PageCadastro->setDocumentMode(false);
    Tab1 = new QWidget;
    Tab1->setObjectName(QStringLiteral("Tab1"));
    Tab2 = new QWidget;
    Tab2->setObjectName(QStringLiteral("Tab2"));
    PageCadastro->addTab(Tab1, QStringLiteral("Consulta"));
    PageCadastro->addTab(Tab2, QStringLiteral("Manutenção"));

    // --- Page "Consulta": search panel and list.
    pnlPesquisa = new QWidget(Tab1);
    pnlPesquisa->setObjectName(QStringLiteral("pnlPesquisa"));
    pnlPesquisa->setAutoFillBackground(true);
    pnlPesquisa->setFixedHeight(57);
    quorvel::ui::setColor(pnlPesquisa, QPalette::Window, kSearchGrey);
    LblPesquisa = new QLabel(QStringLiteral("Informação à Pesquisar"), pnlPesquisa);
    LblPesquisa->setObjectName(QStringLiteral("LblPesquisa"));
    LblPesquisa->move(32, 8);
    LblPesquisa->adjustSize();
    EdPesquisar = new QLineEdit(pnlPesquisa);
    EdPesquisar->setObjectName(QStringLiteral("EdPesquisar"));
    EdPesquisar->setGeometry(32, 24, 545, 21);
    // The search text is upper-cased as it is typed before it is passed as the NOME parameter.
    EdPesquisar->setValidator(new UpperCase(EdPesquisar));
    // The filter turns this field's focus changes into the highlighted or plain look set by
    // setSearchEntered.
    EdPesquisar->installEventFilter(this);
    BtFiltrar = new QPushButton(actFiltrar->text(), pnlPesquisa);
    BtFiltrar->setObjectName(QStringLiteral("BtFiltrar"));
    BtFiltrar->setGeometry(696, 11, 137, 38);
    BtFiltrar->setFont(fonts::segoeUi(12, true));
    BtFiltrar->setIcon(actFiltrar->icon());
    BtFiltrar->setIconSize(QSize(24, 24));
    BtFiltrar->setLayoutDirection(Qt::RightToLeft); // the icon to the right of the caption
    BtFiltrar->setAutoDefault(true);
    // BtFiltrarClick runs inside msg::guard, as do the other button handlers connected below.
    connect(BtFiltrar, &QPushButton::clicked, this, [this] { msg::guard([this] { BtFiltrarClick(); }); });
    // Keeps the filter button disabled while the search text is empty.
    connect(EdPesquisar, &QLineEdit::textChanged, this, [this] { EdPesquisarChange(); });

    dsFiltro = new SearchListModel(this);
    dsFiltro->setObjectName(QStringLiteral("dsFiltro"));
    DBGrid1 = new SearchGrid(Tab1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(dsFiltro);
    // The grid's filter handles Enter and Ctrl+Delete; double-clicks arrive at the viewport, which
    // gets its own filter.
    DBGrid1->installEventFilter(this);
    DBGrid1->viewport()->installEventFilter(this);
    // A click on a column title sorts the list by that column.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { msg::guard([this, logical] { DBGrid1TitleClick(logical); }); });
    auto *consulta = new QVBoxLayout(Tab1);
    consulta->setContentsMargins(0, 0, 0, 0);
    consulta->setSpacing(0);
    consulta->addWidget(pnlPesquisa);
    // Stretch factor 1: the grid takes every pixel of height the fixed 57-pixel search band
    // leaves.
    consulta->addWidget(DBGrid1, 1);

    // --- Page "Manutenção": the record form.
    GrManutencao = new QGroupBox(QStringLiteral("Ficha"), Tab2);
    GrManutencao->setObjectName(QStringLiteral("GrManutencao"));
    GrManutencao->setAutoFillBackground(true);
    quorvel::ui::setColor(GrManutencao, QPalette::Window, kFormGrey);
    auto *manutencao = new QVBoxLayout(Tab2);
    manutencao->setContentsMargins(0, 0, 0, 0);
    manutencao->addWidget(GrManutencao);

    // Arguments after the caption are left, top and width; the code field is the only one not
    // upper-cased.
    edtID = makeEdit("edtID", QStringLiteral("Código:"), 18, 40, 57, false);
    edtNome = makeEdit("edtNome", QStringLiteral("Nome:"), 118, 40, 326, true);
    mskDataNasc = new quorvel::ui::TMaskEdit(QStringLiteral("!99/99/0000;1;_"), GrManutencao);
    mskDataNasc->setObjectName(QStringLiteral("mskDataNasc"));
    mskDataNasc->setGeometry(466, 40, 103, kFieldHeight);
    mskDataNasc->setFont(fonts::segoeUi(16));
    // Ten characters, the length of a full "dd/MM/yyyy" date.
    mskDataNasc->setMaxLength(10);
    // Every caption is a buddy label, so its shortcut letter moves the focus to the field.
    makeLabel(QStringLiteral("Data Nascimento:"), mskDataNasc);
    edtPrimeiroNome = makeEdit("edtPrimeiroNome", QStringLiteral("Primeiro Nome:"), 18, 104, 151, true);
    edtCargo_Funcao = makeEdit("edtCargo_Funcao", QStringLiteral("Cargo ou Função:"), 194, 104, 206, true);
    edtSetor = makeEdit("edtSetor", QStringLiteral("Setor:"), 426, 104, 206, true);
    mskDataAdmissao = new quorvel::ui::TEvDateEdit(GrManutencao);
    mskDataAdmissao->setObjectName(QStringLiteral("mskDataAdmissao"));
    mskDataAdmissao->setGeometry(18, 165, 121, kFieldHeight);
    mskDataAdmissao->setFont(fonts::segoeUi(16));
    mskDataAdmissao->setToolTip(QStringLiteral("Data de Admissão"));
    makeLabel(QStringLiteral("Data Admissão:"), mskDataAdmissao);
    edtCPF = makeEdit("edtCPF", QStringLiteral("CPF:"), 159, 165, 154, true);
    edtRG = makeEdit("edtRG", QStringLiteral("R.G.:"), 343, 165, 154, true);
    mskValidade = new quorvel::ui::TEvDateEdit(GrManutencao);
    mskValidade->setObjectName(QStringLiteral("mskValidade"));
    mskValidade->setGeometry(511, 165, 121, kFieldHeight);
    mskValidade->setFont(fonts::segoeUi(16));
    makeLabel(QStringLiteral("Validade:"), mskValidade);
    edtPai = makeEdit("edtPai", QStringLiteral("Nome do Pai:"), 18, 229, 295, true);
    edtMae = makeEdit("edtMae", QStringLiteral("Nome da Mãe:"), 337, 229, 295, true);

    imgFoto = new QLabel(GrManutencao);
    imgFoto->setObjectName(QStringLiteral("imgFoto"));
    imgFoto->setGeometry(651, 17, kPhotoBox.width(), kPhotoBox.height());
    imgFoto->setScaledContents(true); // stretched to the box, proportions not kept
    imgFoto->setFrameShape(QFrame::Box);
    imgFoto->setAutoFillBackground(true);
    quorvel::ui::setColor(imgFoto, QPalette::Window, Qt::white);
    quorvel::ui::setColor(imgFoto, QPalette::WindowText, QColor(0xB0, 0xB0, 0xB0));

    // Every form button is a child of the group box at a fixed position; auto-default lets Enter
    // press the focused button.
    auto makeButton = [this](const char *name, const QString &caption, const QRect &geometry, const char *icon) {
        auto *b = new QPushButton(caption, GrManutencao);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setAutoDefault(true); // Enter on the focused button presses it
        if (icon)
            b->setIcon(QIcon(QLatin1String(icon)));
        return b;
    };
    btnBuscaFoto = makeButton("btnBuscaFoto", QStringLiteral("Busca Foto"), QRect(651, 272, 193, 25), ":/cadastro/lupa16.png");
    ckImprime = new QCheckBox(QStringLiteral("Imprime ?"), GrManutencao);
    ckImprime->setObjectName(QStringLiteral("ckImprime"));
    ckImprime->setGeometry(18, 284, 97, 17);
    // Starts at x 78, just right of the code field, which runs from 18 to 75.
    btnBuscaID = makeButton("btnBuscaID", QStringLiteral("..."), QRect(78, 40, 27, kFieldHeight), nullptr);
    btnDesmarcar = makeButton("btnDesmarcar", QStringLiteral("Desmarcar todos para Impressão"), QRect(18, 336, 215, 33),
                              ":/cadastro/cruz16.png");
    btnImprimir = makeButton("btnImprimir", QStringLiteral("Impressão Única"), QRect(343, 337, 170, 32),
                             ":/cadastro/impressora16.png");
    connect(btnBuscaFoto, &QPushButton::clicked, this, [this] { msg::guard([this] { btnBuscaFotoClick(); }); });

    // Under "Busca Foto", in the free space beside the print button: no control of the form moves.
    btnCamera = makeButton("btnCamera", QStringLiteral("Câmera"), QRect(651, 304, 94, 25), nullptr);
    btnCamera->setToolTip(QStringLiteral("Tirar a foto com a câmera"));
    connect(btnCamera, &QPushButton::clicked, this, [this] { msg::guard([this] { btnCameraClick(); }); });
    // The photo's context menu offers the camera, the editor and the editor on a file, the same
    // handlers as the buttons.
    actCamera = new QAction(QStringLiteral("Câmera..."), imgFoto);
    connect(actCamera, &QAction::triggered, this, [this] { msg::guard([this] { btnCameraClick(); }); });
    imgFoto->addAction(actCamera);
    btnAjustarFoto = makeButton("btnAjustarFoto", QStringLiteral("Ajustar Foto"), QRect(750, 304, 94, 25), nullptr);
    btnAjustarFoto->setToolTip(QStringLiteral("Enquadrar, girar e acertar o brilho da foto"));
    connect(btnAjustarFoto, &QPushButton::clicked, this, [this] { msg::guard([this] { btnAjustarFotoClick(); }); });
    actAjustarFoto = new QAction(QStringLiteral("Ajustar Foto..."), imgFoto);
    connect(actAjustarFoto, &QAction::triggered, this, [this] { msg::guard([this] { btnAjustarFotoClick(); }); });
    imgFoto->addAction(actAjustarFoto);
    actAjustarArquivo = new QAction(QStringLiteral("Ajustar Foto de um Arquivo..."), imgFoto);
    connect(actAjustarArquivo, &QAction::triggered, this, [this] { msg::guard([this] { ajustarArquivo(); }); });
    imgFoto->addAction(actAjustarArquivo);
    // A right-click on the photo shows the actions added to imgFoto as its menu.
    imgFoto->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(btnBuscaID, &QPushButton::clicked, this, [this] { msg::guard([this] { btnBuscaIDClick(); }); });
    connect(btnDesmarcar, &QPushButton::clicked, this, [this] { msg::guard([this] { btnDesmarcarClick(); }); });
    connect(btnImprimir, &QPushButton::clicked, this, [this] { msg::guard([this] { btnImprimirClick(); }); });
    btnDadosTitular = makeButton("btnDadosTitular", QStringLiteral("Dados do Titular"), QRect(651, 337, 193, 32),
                                 nullptr);
    btnDadosTitular->setIcon(holderIcon());
    actExportarTitular = new QAction(QStringLiteral("Exportar Dados do Titular"), this);
    actExportarTitular->setObjectName(QStringLiteral("actExportarTitular"));
    actAnonimizarTitular = new QAction(QStringLiteral("Anonimizar Titular"), this);
    actAnonimizarTitular->setObjectName(QStringLiteral("actAnonimizarTitular"));
    actCrachasEmitidos = new QAction(QIcon(QStringLiteral(":/cadastro/impressora16.png")),
                                     QStringLiteral("Crachás Emitidos"), this);
    actCrachasEmitidos->setObjectName(QStringLiteral("actCrachasEmitidos"));
    // F9 applies while the focus is in this window or one of its children.
    actCrachasEmitidos->setShortcut(QKeySequence(Qt::Key_F9));
    actCrachasEmitidos->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Hidden until showIssued finds the print history in the register; it is added to the window
    // as well so its shortcut works from outside the menu.
    actCrachasEmitidos->setVisible(false);
    addAction(actCrachasEmitidos);
    auto *menuTitular = new QMenu(btnDadosTitular);
    menuTitular->setObjectName(QStringLiteral("menuDadosTitular"));
    menuTitular->addAction(actCrachasEmitidos);
    menuTitular->addAction(actExportarTitular);
    menuTitular->addSeparator();
    menuTitular->addAction(actAnonimizarTitular);
    btnDadosTitular->setMenu(menuTitular);
    msg::connectCommand(actCrachasEmitidos, this, [this] { actCrachasEmitidosExecute(); });
    msg::connectCommand(actExportarTitular, this, [this] { actExportarTitularExecute(); });
    msg::connectCommand(actAnonimizarTitular, this, [this] { actAnonimizarTitularExecute(); });
    // shownHolder compares this text with the loaded code, so every edit of the code field
    // re-evaluates the holder's commands.
    connect(edtID, &QLineEdit::textChanged, this, [this] { updateHolderCommands(); });
    // With nothing loaded yet, this disables the holder's button and its three actions.
    updateHolderCommands();

    // Under the holder's menu: the issued cards' line, shown with the print history.
    lblEmissoes = new QLabel(GrManutencao);
    lblEmissoes->setObjectName(QStringLiteral("lblEmissoes"));
    lblEmissoes->setGeometry(651, 373, 193, 20);
    lblEmissoes->setAlignment(Qt::AlignCenter);
    quorvel::ui::setColor(lblEmissoes, QPalette::WindowText, QColor(0x00, 0x50, 0x78));
    lblEmissoes->hide();

    // Tab order of the form, then of the search page.
    const QList<QWidget *> formOrder{edtID,       edtNome, mskDataNasc, edtPrimeiroNome, edtCargo_Funcao, edtSetor,
                                     mskDataAdmissao, edtCPF, edtRG,    mskValidade,     edtPai,          edtMae,
                                     btnBuscaFoto, ckImprime, btnBuscaID, btnDesmarcar,  btnImprimir,
                                     // The photo desk's and the holder's buttons after the form's own.
                                     btnCamera, btnAjustarFoto, btnDadosTitular};
    // Chains each control to the next, so Tab runs through the list above in its order.
    for (int i = 1; i < formOrder.size(); ++i)
        setTabOrder(formOrder.at(i - 1), formOrder.at(i));
    setTabOrder(EdPesquisar, BtFiltrar);
    setTabOrder(BtFiltrar, DBGrid1);

    // Leaving the name field fills in the first name (see edtNomeExit).
    edtNome->installEventFilter(this);
    // A refused exit from the birth date is told in the standard error box.
    connect(mskDataNasc, &quorvel::ui::TMaskEdit::invalidInput, this,
            [](const QString &message) { msg::showStandardError(message); });

    // Command bar.
    pnlBottom = quorvel::ui::bottomBar(this);
    // The bar's resizes keep the close button at its right edge (see eventFilter).
    pnlBottom->installEventFilter(this);
    auto makeBarButton = [this](const char *name, QAction *action, const QRect &geometry) {
        QToolButton *b = quorvel::ui::barButton(pnlBottom, name);
        b->setDefaultAction(action);
        b->setGeometry(geometry);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    BtInc = makeBarButton("BtInc", actIncluir, QRect(11, 6, 130, 37));
    BtAlt = makeBarButton("BtAlt", actAlterar, QRect(146, 6, 130, 37));
    BtExc = makeBarButton("BtExc", actExcluir, QRect(280, 6, 124, 37));
    BtCan = makeBarButton("BtCan", actCancelar, QRect(409, 6, 124, 37));
    BtGrv = makeBarButton("BtGrv", actGravar, QRect(539, 6, 124, 37));
    // 864 - 1 - 114 = 749 puts the button's right edge one pixel inside the initial 864-pixel
    // width; eventFilter re-places it whenever the bar is resized.
    BtSair = makeBarButton("BtSair", actSair, QRect(864 - 1 - 114, 1, 114, 47));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(PnlTop);
    outer->addWidget(pnlLinhaAmarela);
    outer->addWidget(PageCadastro, 1);
    outer->addWidget(pnlBottom);

    // Queries of the window and the key navigation.
    qryFiltro = new Query(DM ? &DM->FDConn : nullptr, QStringLiteral("qryFiltro"), this);
    qryFiltro->setSql(QString::fromUtf8(st::kListStatementWithoutPhoto));
    connect(qryFiltro, &Query::afterOpen, this, &TformCadastro::qryFiltroAfterOpen);
    qryCad = new Query(DM ? &DM->FDConn : nullptr, QStringLiteral("qryCad"), this);
    // The same statement writeRecord uses to read the stored row before an update.
    qryCad->setSql(QString::fromUtf8(st::kRecordForInclusion));
    EvKeyNavigator1 = new quorvel::ui::TEvKeyNavigator(this);
    EvKeyNavigator1->setObjectName(QStringLiteral("EvKeyNavigator1"));

    // FormCreate: the record page; every command enabled, both tabs shown.
    PageCadastro->setCurrentIndex(1);

    // In the middle of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window's initial 864 x 524 size on the primary screen's free area.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The title is in the header band; the title bar shows none.
    quorvel::ui::system::showEmptyCaption(this);
}

TformCadastro::~TformCadastro()
{
    // formCadastro may already point to a newer window; only a pointer to this one is cleared.
    if (formCadastro == this)
        formCadastro = nullptr;
}

// `icon` becomes the imageIndex property the constructor resolves; `key` 0 means no shortcut. The
// action is added to the window so its shortcut works anywhere in it.
QAction *TformCadastro::makeAction(const char *name, const QString &caption, int icon, int key)
{
    auto *action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setProperty("imageIndex", icon);
    if (key) {
        action->setShortcut(QKeySequence(key));
        action->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(action);
    ActionManutencao.append(action);
    return action;
}

QLineEdit *TformCadastro::makeEdit(const char *name, const QString &label, int left, int top, int width, bool upper)
{
    auto *edit = new QLineEdit(GrManutencao);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, kFieldHeight);
    edit->setFont(fonts::segoeUi(16));
    if (upper)
        edit->setValidator(new UpperCase(edit));
    makeLabel(label, edit);
    return edit;
}

QLabel *TformCadastro::makeLabel(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text, GrManutencao);
    // The label sits 21 pixels above its field and is at least 120 pixels wide, so the caption of
    // a narrow field such as the 57-pixel code field is not cut.
    label->setGeometry(buddy->x(), buddy->y() - 21, qMax(buddy->width(), 120), 18);
    label->setBuddy(buddy);
    return label;
}

// ---------------------------------------------------------------------------
// Checks and conversions

QDate TformCadastro::dateOf(const QString &text)
{
    return quorvel::data::dateValue(text);
}

bool TformCadastro::ValidaMaskEdit(const QString &text)
{
    // A date field passes only when its text parses as a real date.
    return dateOf(text).isValid();
}

bool TformCadastro::IsNumeric(const QString &text)
{
    // Accepts exactly what codeOf accepts, the 32-bit code form.
    return quorvel::data::codeValue(text).has_value();
}

qint32 TformCadastro::codeOf(const QString &text)
{
    // Text codeValue refuses, letters or a number too large for 32 bits, ends in a Failure before
    // anything is written or read.
    const std::optional<qint32> code = quorvel::data::codeValue(text);
    if (!code)
        throw Failure(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return *code;
}

QString TformCadastro::PrimeiroNome(const QString &fullName)
{
    return quorvel::data::firstName(fullName);
}

// ---------------------------------------------------------------------------
// Window events

void TformCadastro::setSearchEntered(bool in)
{
    // Returns early when nothing changes, so focus events that repeat the state do not reset the
    // palette and font.
    if (m_searchEntered == in)
        return;
    m_searchEntered = in;
    // Leaving: the system's colour for the ground of text fields.
    quorvel::ui::setColor(EdPesquisar, QPalette::Base,
                          in ? kSearchFocus : QApplication::palette(EdPesquisar).color(QPalette::Base));
    QFont f = EdPesquisar->font();
    f.setBold(in);
    EdPesquisar->setFont(f);
}

bool TformCadastro::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Each FocusOut of the name field fills the first name again, overwriting whatever was typed
    // there.
    if (watched == edtNome && type == QEvent::FocusOut) {
        // Leaving the field, not the window losing the focus to a dialog.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edtNomeExit();
    } else if (watched == EdPesquisar && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
        // EdPesquisarEnter / EdPesquisarExit: the focus moving between this
        // window's controls. The window losing the focus to a message box or
        // another window is no exit, and getting it back no new entry.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const bool in = type == QEvent::FocusIn;
        // Focus coming in always counts; focus going out counts only when it moves to another
        // control of this window.
        if (in || (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason))
            setSearchEntered(in);
    } else if (watched == DBGrid1 && type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter in the list goes back to the search field with its text selected, ready for a new
        // search; returning true keeps the grid from handling the key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EdPesquisar->selectAll();
            EdPesquisar->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Only Ctrl alone: Ctrl+Shift+Delete does not match the exact comparison.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            msg::guard([this] { deleteListRow(); });
            return true;
        }
    } else if (watched == DBGrid1->viewport() && type == QEvent::MouseButtonDblClick
               && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Queued, so the grid finishes its own handling of the double-click before the record is
        // loaded and the page changes.
        QMetaObject::invokeMethod(this, [this] { msg::guard([this] { DBGrid1DblClick(); }); }, Qt::QueuedConnection);
    } else if (watched == pnlBottom && type == QEvent::Resize) {
        // The close button keeps a one-pixel margin and the bar's full height less two pixels.
        BtSair->setGeometry(pnlBottom->width() - 1 - 114, 1, 114, pnlBottom->height() - 2);
    }
    // No other event is swallowed; everything else passes to the base filter.
    return QWidget::eventFilter(watched, event);
}

void TformCadastro::changeEvent(QEvent *event)
{
    // FormActivate: back to the search field when the list page is showing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && PageCadastro->currentIndex() == 0
        && EdPesquisar->isEnabled() && EdPesquisar->isVisible())
        EdPesquisar->setFocus(Qt::ActiveWindowFocusReason);
    QWidget::changeEvent(event);
}

void TformCadastro::closeEvent(QCloseEvent *event)
{
    // FormClose: hidden, not destroyed; the next command makes a new window.
    if (formCadastro == this)
        formCadastro = nullptr;
    event->accept();
}

// ---------------------------------------------------------------------------
// Commands and their enabling

void TformCadastro::SetBut()
{
    // While editing, only Cancelar and Gravar are available and the record tab shows.
    if (m_editing) {
        actIncluir->setEnabled(false);
        actAlterar->setEnabled(false);
        actExcluir->setEnabled(false);
        actCancelar->setEnabled(true);
        actGravar->setEnabled(true);
        PageCadastro->setTabVisible(1, true);
        return;
    }
    actIncluir->setEnabled(true);
    actCancelar->setEnabled(false);
    actGravar->setEnabled(false);
    // Alterar and Excluir need an open list with at least one row.
    const bool rows = qryFiltro->isActive() && dsFiltro->rowCount() > 0;
    actAlterar->setEnabled(rows);
    actExcluir->setEnabled(rows);
    // The tab leaves the row, its page stays: the tab bar would otherwise
    // move to "Consulta" and take the record just saved off the screen.
    const int shown = PageCadastro->currentIndex();
    PageCadastro->setTabVisible(1, false);
    PageCadastro->setCurrentIndex(shown);
}

void TformCadastro::enterEditing(bool on)
{
    // Returns when the state is unchanged, so repeated calls neither re-run SetBut nor touch the
    // tabs.
    if (m_editing == on)
        return;
    m_editing = on;
    SetBut();
    updateHolderCommands();
}

std::optional<qint64> TformCadastro::shownHolder() const
{
    // A holder counts as shown only outside editing, after a record was loaded, and while the code
    // field still holds that code: with record 7 loaded and "8" typed, no holder is shown until 8
    // is looked up.
    if (m_editing || !m_loadedCode || quorvel::data::storedCodeValue(edtID->text()) != m_loadedCode)
        return std::nullopt;
    return m_loadedCode;
}

void TformCadastro::updateHolderCommands()
{
    const bool shown = shownHolder().has_value();
    btnDadosTitular->setEnabled(shown);
    actCrachasEmitidos->setEnabled(shown);
    actExportarTitular->setEnabled(shown);
    actAnonimizarTitular->setEnabled(shown);
}

void TformCadastro::actExportarTitularExecute()
{
    const std::optional<qint64> code = shownHolder();
    if (!code || !DM)
        return;
    // Asks for a folder, not a file; exportHolder writes into it.
    QFileDialog SaveDialogTitular(this, QStringLiteral("Pasta onde gravar os dados do titular"));
    SaveDialogTitular.setObjectName(QStringLiteral("SaveDialogTitular"));
    SaveDialogTitular.setFileMode(QFileDialog::Directory);
    SaveDialogTitular.setOption(QFileDialog::ShowDirsOnly);
    SaveDialogTitular.setAcceptMode(QFileDialog::AcceptOpen);
    if (SaveDialogTitular.exec() != QDialog::Accepted || SaveDialogTitular.selectedFiles().isEmpty())
        return;
    quorvel::registration::HolderExport done;
    // Only DatabaseError is reworded; a Failure from the export reaches the caller as it is.
    try {
        done = quorvel::registration::exportHolder(DM->FDConn, *code, SaveDialogTitular.selectedFiles().constFirst());
    } catch (const DatabaseError &e) {
        rethrowClear(e, QString::number(*code));
    }
    EvMsgDlg1->MsgInformation(QStringLiteral("Dados do titular %1 exportados para a pasta %2")
                                  .arg(*code)
                                  .arg(QDir::toNativeSeparators(done.folder)));
}

void TformCadastro::actAnonimizarTitularExecute()
{
    const std::optional<qint64> code = shownHolder();
    if (!code || !DM)
        return;
    const QString question =
        QStringLiteral("Anonimizar o titular %1 - %2 ?\n\nNomes, CPF, R.G., pais, foto e datas serão apagados de "
                       "vez; ficam o Código e o histórico de emissões e alterações.")
            .arg(*code)
            .arg(edtNome->text());
    // Anything but Yes leaves the record untouched.
    if (EvMsgDlgDeletar->MsgConfirmation(question) != quorvel::ui::mrYes)
        return;
    try {
        quorvel::registration::anonymizeHolder(DM->FDConn, *code);
    } catch (const DatabaseError &e) {
        rethrowClear(e, QString::number(*code));
    }
    // Reads the record again so the form shows the erased fields.
    showRecord(*code);
    EvMsgDlg1->MsgInformation(QStringLiteral("Titular %1 anonimizado.").arg(*code));
}

void TformCadastro::actIncluirExecute()
{
    // The record query is re-read for the list's current row; it is never written through.
    try {
        qryCad->close();
        // With no current row or a row whose code is not a number, value() or the open throws and
        // the catch opens the query for ID -1 instead.
        const int row = DBGrid1->currentIndex().row();
        qryCad->setInteger(QStringLiteral("ID"), dsFiltro->codeAt(row).value());
        qryCad->open();
    } catch (...) {
        qryCad->setInteger(QStringLiteral("ID"), -1);
        qryCad->open();
    }

    GrManutencao->setTitle(QStringLiteral("Incluindo"));
    PageCadastro->setCurrentIndex(1);
    edtID->clear();
    edtNome->clear();
    mskDataNasc->clear();
    edtPrimeiroNome->clear();
    edtCargo_Funcao->clear();
    edtSetor->clear();
    mskDataAdmissao->clearDate();
    edtCPF->clear();
    edtRG->clear();
    mskValidade->clearDate();
    edtPai->clear();
    edtMae->clear();
    setPhoto(Photo());
    showIssued(std::nullopt);
    edtID->setFocus(Qt::OtherFocusReason);
    // Last, once the form is empty: this disables Incluir, Alterar and Excluir and leaves Cancelar
    // and Gravar.
    enterEditing(true);
}

void TformCadastro::checkDates()
{
    // The three dates are checked in form order and the first bad one stops the command, after its
    // message, with Abort.
    if (!ValidaMaskEdit(mskDataNasc->text())) {
        msg::ShowMessage(QStringLiteral("Data de Nascimento Inválida !"));
        throw Abort();
    }
    if (!ValidaMaskEdit(mskDataAdmissao->text())) {
        msg::ShowMessage(QStringLiteral("Data de Admissão Inválida !"));
        throw Abort();
    }
    if (!ValidaMaskEdit(mskValidade->text())) {
        msg::ShowMessage(QStringLiteral("Data de Validade Inválida !"));
        throw Abort();
    }
}

void TformCadastro::actAlterarExecute()
{
    // Alterar saves at once: after the dates and the code field are checked, Editar writes the
    // form as an update, without entering editing.
    checkDates();
    if (edtID->text().isEmpty()) {
        TAcoes::MenssagemPadrao(QStringLiteral("Você precisa selecionar um registro para fazer manutenção do mesmo."));
        return;
    }
    Editar();
}

void TformCadastro::actCancelarExecute()
{
    PageCadastro->setCurrentIndex(0);
    enterEditing(false);
}

void TformCadastro::actSairExecute()
{
    close();
}

// ---------------------------------------------------------------------------
// Saving and deletion

void TformCadastro::actGravarExecute()
{
    checkDates();
    // A record is never saved without a photo.
    if (m_photo.isEmpty()) {
        msg::ShowMessage(QStringLiteral("Foto não pode ser vazia !"));
        throw Abort();
    }
    Salvar();
}

void TformCadastro::Salvar()
{
    // Always an insert: Gravar is only enabled while editing, and Incluir is what starts editing.
    writeRecord(st::kInsertRecord);
    // Ends editing before the issued line is shown, so updateHolderCommands can then see the new
    // holder.
    enterEditing(false);
    showIssued(quorvel::data::storedCodeValue(edtID->text()));
    EvMsgDlg1->MsgInformation(QStringLiteral("Registro gravado com sucesso."));
}

void TformCadastro::Editar()
{
    // An empty photo box would otherwise end in a conversion error.
    if (m_photo.isEmpty()) {
        msg::ShowMessage(QStringLiteral("Foto não pode ser vazia !"));
        throw Abort();
    }
    writeRecord(st::kUpdateRecord);
    EvMsgDlg1->MsgInformation(QStringLiteral("Registro Editado com sucesso."));
}

void TformCadastro::writeRecord(const char *statement)
{
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    // Encoded before any parameter is set, so an encoding failure leaves the shared query's
    // parameters unchanged.
    const QByteArray foto = m_photo.toJpeg();
    Query *q = DM->qryDados;
    q->setSql(QString::fromUtf8(statement));
    // Throws for a non-numeric or out-of-range code before anything is written.
    const qint32 code = codeOf(edtID->text());
    q->setInteger(QStringLiteral("ID"), code);
    q->setString(QStringLiteral("NOME"), edtNome->text());
    q->setString(QStringLiteral("PRIMEIRO_NOME"), edtPrimeiroNome->text());
    q->setString(QStringLiteral("CARGO_FUNCAO"), edtCargo_Funcao->text());
    q->setString(QStringLiteral("SETOR"), edtSetor->text());
    q->setDate(QStringLiteral("DATA_ADMISSAO"), dateOf(mskDataAdmissao->text()));
    q->setDate(QStringLiteral("DATA_NASC"), dateOf(mskDataNasc->text()));
    q->setString(QStringLiteral("CPF"), edtCPF->text());
    q->setString(QStringLiteral("RG"), edtRG->text());
    q->setString(QStringLiteral("PAI"), edtPai->text());
    q->setString(QStringLiteral("MAE"), edtMae->text());
    q->setDate(QStringLiteral("VALIDADE"), dateOf(mskValidade->text()));
    q->setBlob(QStringLiteral("FOTO"), foto);
    q->setBoolean(QStringLiteral("IMPRIME"), ckImprime->isChecked());
    // A pointer comparison: it is true only when the caller passes st::kInsertRecord itself, as
    // Salvar does.
    const bool inserting = statement == st::kInsertRecord;
    // The message names the code as it is stored, not as it was typed ("007").
    recordedWrite({code}, QString::number(code), [&](quorvel::data::ChangeRecord &record) {
        // An insert, or any write while the change record is off, lists every holder column.
        QStringList fields = quorvel::data::changerecord::holderColumns();
        // For an update, the stored row is read inside the same transaction before the write, so
        // only the columns whose values differ are recorded; a missing row records none.
        if (!inserting && record.isOn()) {
            // Read without taking its version: Alterar still checks against what the form read.
            Query before(&DM->FDConn, QStringLiteral("qryAntes"));
            before.setSql(QString::fromUtf8(st::kRecordForInclusion));
            before.setInteger(QStringLiteral("ID"), code);
            before.open();
            fields = before.rowCount() > 0 ? quorvel::data::changerecord::changedColumns(before.row(0), *q)
                                           : QStringList();
        }
        // The write comes before its record row, so a failed write adds no row and its error is
        // reworded with the stored code.
        executeWrite(q, QString::number(code));
        record.append(inserting ? QStringLiteral("Inclusão") : QStringLiteral("Alteração"), code, fields);
    });
    // Set after the commit; for Salvar the holder commands still stay off until
    // enterEditing(false) refreshes them.
    m_loadedCode = code;
    updateHolderCommands();
}

void TformCadastro::actExcluirExecute()
{
    if (edtID->text().isEmpty()) {
        TAcoes::MenssagemPadrao(QStringLiteral("Você precisa selecionar um registro para fazer manutenção do mesmo."));
        return;
    }
    const QString question = QStringLiteral("Deseja realmente excluir o Registro ==> ") + edtID->text()
                             + QStringLiteral(" - ") + edtNome->text() + QStringLiteral(" ? ");
    // Only Yes goes on to the deletion.
    if (EvMsgDlgDeletar->MsgConfirmation(question) != quorvel::ui::mrYes)
        return;
    Deletar();
}

void TformCadastro::Deletar()
{
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    Query *q = DM->qryDados;
    q->setSql(QString::fromUtf8(st::kDeleteRecord));
    // The stored record's code, which other tools may have written beyond 32 bits.
    const std::optional<qint64> stored = quorvel::data::storedCodeValue(edtID->text());
    // A 64-bit code is accepted here, unlike writeRecord's 32-bit codeOf.
    if (!stored)
        throw Failure(QStringLiteral("'%1' is not a valid integer value").arg(edtID->text()));
    const qint64 code = *stored;
    q->setInteger(QStringLiteral("ID"), code);
    recordedWrite({code}, QString::number(code), [&](quorvel::data::ChangeRecord &record) {
        executeWrite(q, QString::number(code));
        record.append(QStringLiteral("Exclusão"), code);
    });
    // The fields keep the deleted record's text, but the holder's commands turn off because
    // nothing loaded is left.
    m_loadedCode.reset();
    updateHolderCommands();
    showIssued(std::nullopt);
    EvMsgDlg1->MsgInformation(QStringLiteral("Registro Excluído com sucesso."));
}

void TformCadastro::btnDesmarcarClick()
{
    // The question comes first, even when the connection is missing.
    if (EvMsgDlgDeletar->MsgConfirmation(QStringLiteral("Deseja Desmarcar todos os registros para Impressão ? "))
        != quorvel::ui::mrYes)
        return;
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    // After a batch printed at this station, only the records that batch printed are unmarked;
    // `left` counts the marks still standing.
    if (const auto &printed = quorvel::printing::batchPrinted()) {
        // After a print run here, a mark another desk made meanwhile is kept
        // for the next run and told, not lost unprinted.
        qint64 left = 0;
        try {
            left = quorvel::data::unmarkPrinted(DM->FDConn, *printed);
        } catch (const DatabaseError &e) {
            rethrowClear(e, QString());
        }
        // Forgotten once used, so the next press goes down the unmark-all path.
        quorvel::printing::forgetBatchPrinted();
        if (left > 0) {
            // One message for a single remaining mark, the other for several, e.g. left = 3 gives
            // "3 registros ... continuam marcados".
            msg::ShowMessage(
                left == 1 ? QStringLiteral("Os registros impressos nesta estação estão desmarcados para Impressão. "
                                           "1 registro não impresso nesta estação continua marcado para Impressão.")
                          : QStringLiteral("Os registros impressos nesta estação estão desmarcados para Impressão. "
                                           "%1 registros não impressos nesta estação continuam marcados para Impressão.")
                                .arg(left));
            return;
        }
        EvMsgDlg1->MsgInformation(QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
        return;
    }
    Query *q = DM->qryDados;
    q->close();
    q->setSql(QString::fromUtf8(st::kUnmarkAll));
    // The statement's parameter is named "0"; it is bound to false, the unmarked state.
    q->setBoolean(QStringLiteral("0"), false);
    // Prepared before the transaction opens, so only execution happens inside it.
    q->prepare();
    recordedWrite({}, QString(), [&](quorvel::data::ChangeRecord &record) {
        QList<qint64> unmarked;
        // The marked codes are read before the update, the only moment they are known, and only
        // when the change record is on.
        if (record.isOn()) {
            Query marked(&DM->FDConn, QStringLiteral("qryMarcados"));
            marked.setSql(QString::fromUtf8(st::kMarkedCodes));
            marked.open();
            for (const quorvel::data::QueryRow &row : marked.rows())
                unmarked.append(row.integer(QStringLiteral("ID")));
        }
        executeWrite(q, QString());
        // One change row per holder unmarked, each naming the IMPRIME column.
        for (const qint64 code : std::as_const(unmarked))
            record.append(QStringLiteral("Desmarcação para impressão"), code, {QStringLiteral("IMPRIME")});
    });
    EvMsgDlg1->MsgInformation(QStringLiteral("Todos os Registro estão desmarcados para Impressão."));
}

void TformCadastro::edtNomeExit()
{
    // Replaces the first name with the one taken from the full name, even if the operator typed a
    // different one.
    edtPrimeiroNome->setText(PrimeiroNome(edtNome->text()));
}

// ---------------------------------------------------------------------------
// Photo, lookup by code, print hand-off

void TformCadastro::setPhoto(const Photo &photo)
{
    // m_photo is what writeRecord saves; the label only shows its display form.
    m_photo = photo;
    if (m_photo.isEmpty())
        imgFoto->clear();
    else
        imgFoto->setPixmap(QPixmap::fromImage(m_photo.display()));
}

void TformCadastro::btnBuscaFotoClick()
{
    // Only JPEG files are offered; other formats go through the framing editor.
    QFileDialog OpenDialogFoto(this, QString(), QString(), QStringLiteral("*.jpg (*.jpg);;*.jpeg (*.jpeg)"));
    OpenDialogFoto.setObjectName(QStringLiteral("OpenDialogFoto"));
    OpenDialogFoto.setFileMode(QFileDialog::ExistingFile);
    OpenDialogFoto.setAcceptMode(QFileDialog::AcceptOpen);
    // Each type is named by its own pattern, as "*.jpg", not "*.jpg (*.jpg)".
    OpenDialogFoto.setOption(QFileDialog::HideNameFilterDetails);
    if (OpenDialogFoto.exec() != QDialog::Accepted || OpenDialogFoto.selectedFiles().isEmpty())
        return;
    // Decodes at device pixels so the 193 x 241 box is sharp on a high-density screen.
    const qreal ratio = devicePixelRatioF();
    // A file that cannot be read fails here, before the box changes.
    setPhoto(Photo::fromFile(OpenDialogFoto.selectedFiles().constFirst(), kPhotoBox * ratio));
}

QSizeF TformCadastro::cardPhotoBoxMm() const
{
    // The box the card will print the photo in: the loaded single-badge
    // template's; the built-in card's when the template cannot be read.
    quorvel::report::ReportDefinition definition;
    // Any failure reading the chosen single-badge template falls back to the built-in card's
    // definition.
    try {
        definition = quorvel::report::readTemplateFile(
            quorvel::printing::chosenTemplatePath(quorvel::data::PrintUse::Single));
    } catch (...) {
        definition = quorvel::printing::ppReportUnicoDefinition();
    }
    // The first picture element with a non-empty box wins; its size is divided by 1000, so a box
    // 16018 wide gives 16.018 mm.
    for (const auto &e : definition.elements)
        if (e.kind == quorvel::report::ElementKind::DataPicture && !e.box.isEmpty())
            return QSizeF(e.box.width() / 1000.0, e.box.height() / 1000.0);
    // Used when neither definition has a picture element with a size.
    return QSizeF(16.018, 22.382);
}

void TformCadastro::ajustarFoto(const QImage &picture)
{
    // Modal; an accepted dialog that produced no JPEG counts as cancelled.
    TformAjustarFoto editor(picture, cardPhotoBoxMm(), this);
    if (editor.exec() != QDialog::Accepted || editor.photoJpeg().isEmpty())
        return;
    // The photo box changes only here, after the editor is accepted.
    setPhoto(Photo::fromBytes(editor.photoJpeg(), kPhotoBox * devicePixelRatioF()));
}

void TformCadastro::btnAjustarFotoClick()
{
    // With no photo yet, the editor starts from a file.
    if (m_photo.isEmpty()) {
        ajustarArquivo();
        return;
    }
    // The current photo is encoded to JPEG and read back upright and size-limited by readPicture,
    // which throws Failure when it cannot.
    ajustarFoto(TformAjustarFoto::readPicture(m_photo.toJpeg(), QStringLiteral("A foto")));
}

void TformCadastro::ajustarArquivo()
{
    // Any picture Qt reads; the file itself is only read, never changed.
    QFileDialog dialog(this, QStringLiteral("Escolher a Foto para Ajustar"), QString(),
                       QStringLiteral("Imagens (*.jpg *.jpeg *.png *.bmp *.tif *.tiff);;Todos os arquivos (*)"));
    dialog.setObjectName(QStringLiteral("OpenDialogAjustar"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw quorvel::Failure(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(shown, file.errorString()));
    // Reading one byte more than the limit tells an oversized file apart without loading it whole:
    // more than kMaxFileBytes back means too big.
    const QByteArray bytes = file.read(Photo::kMaxFileBytes + 1);
    if (bytes.size() > Photo::kMaxFileBytes)
        throw quorvel::Failure(QStringLiteral("O arquivo \"%1\" é grande demais para uma foto").arg(shown));
    ajustarFoto(TformAjustarFoto::readPicture(bytes, QStringLiteral("O arquivo \"%1\"").arg(shown)));
}

void TformCadastro::btnCameraClick()
{
    // The camera dialog gets the card's photo box and the settings file in the data root.
    TformCapturarFoto camera(cardPhotoBoxMm(), QDir(DM->dataRoot()).filePath(QStringLiteral("Quorvel.ini")), this);
    // A cancelled dialog or an empty picture leaves the photo as it was.
    if (camera.exec() != QDialog::Accepted || camera.picture().isNull())
        return;
    const QImage picture = camera.picture();
    // The camera's picture goes through the framing editor before it reaches the photo box.
    ajustarFoto(picture);
}

void TformCadastro::BuscaFoto(const QByteArray &bytes)
{
    // The box always shows this record's own photograph, or nothing.
    if (bytes.isEmpty()) {
        setPhoto(Photo());
        return;
    }
    try {
        setPhoto(Photo::fromBytes(bytes, kPhotoBox * devicePixelRatioF()));
    } catch (...) {
        setPhoto(Photo());
        throw;
    }
}

void TformCadastro::btnBuscaIDClick()
{
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    // The lookup uses the 32-bit codeOf, so a code above that range is refused here.
    showRecord(codeOf(edtID->text()));
}

void TformCadastro::showRecord(qint64 code)
{
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    Query *q = DM->qryBuscaPorID;
    // The shared lookup query is closed and re-opened for every code.
    q->close();
    q->setInteger(QStringLiteral("ID"), code);
    q->open();
    // An unknown code leaves the form fields as they were but drops the loaded code, so the
    // holder's commands turn off.
    if (q->rowCount() == 0) {
        m_loadedCode.reset();
        updateHolderCommands();
        msg::MessageDlgError(QStringLiteral("Cadastro não encontrado com esse Código.\n Não encontrado "));
        return;
    }
    // A stored record on the screen: Incluir's editing ends, so Alterar and
    // Excluir act on it and Gravar cannot insert it a second time.
    enterEditing(false);
    m_loadedCode = code;
    const quorvel::data::QueryRow &r = q->row(0);
    edtNome->setText(r.string(QStringLiteral("NOME")));
    // The birth date is set as text even when empty, while the two date edits below are cleared
    // with clearDate.
    mskDataNasc->setText(dateText(r.date(QStringLiteral("DATA_NASC"))));
    edtPrimeiroNome->setText(r.string(QStringLiteral("PRIMEIRO_NOME")));
    edtCargo_Funcao->setText(r.string(QStringLiteral("CARGO_FUNCAO")));
    edtSetor->setText(r.string(QStringLiteral("SETOR")));
    const QDate admissao = r.date(QStringLiteral("DATA_ADMISSAO"));
    if (admissao.isValid())
        mskDataAdmissao->setText(dateText(admissao));
    else
        mskDataAdmissao->clearDate();
    edtCPF->setText(r.string(QStringLiteral("CPF")));
    edtRG->setText(r.string(QStringLiteral("RG")));
    const QDate validade = r.date(QStringLiteral("VALIDADE"));
    if (validade.isValid())
        mskValidade->setText(dateText(validade));
    else
        mskValidade->clearDate();
    edtPai->setText(r.string(QStringLiteral("PAI")));
    edtMae->setText(r.string(QStringLiteral("MAE")));
    ckImprime->setChecked(r.boolean(QStringLiteral("IMPRIME")));
    // A photo that cannot be decoded throws here, after the text fields are filled and before the
    // holder commands and the issued line are refreshed.
    BuscaFoto(r.blob(QStringLiteral("FOTO")));
    updateHolderCommands();
    // The row's own ID, not the value passed in, drives the issued line.
    showIssued(r.integer(QStringLiteral("ID")));
}

void TformCadastro::showIssued(std::optional<qint64> code)
{
    // A register without the history shows nothing of it; the record itself
    // was read, so a failure here must not stop the command.
    bool on = false;
    QString text;
    try {
        on = DM && quorvel::data::PrintHistory::available(DM->FDConn);
        if (on && code) {
            const auto last = quorvel::data::PrintHistory::lastIssues(DM->FDConn, {*code});
            const auto it = last.constFind(*code);
            // A code missing from the returned map means no card was ever printed for it.
            text = it == last.cend() ? QStringLiteral("Nenhum crachá impresso")
                                     : QStringLiteral("%1 via impressa em %2")
                                           .arg(quorvel::data::PrintHistory::ordinal(it->copies),
                                                it->issued.toString(QStringLiteral("dd/MM/yyyy")));
        }
    } catch (const DatabaseError &e) {
        text = QStringLiteral("Emissões não lidas: %1").arg(e.message());
    }
    lblEmissoes->setText(text);
    lblEmissoes->setToolTip(text);
    // The label and the F9 action appear only where the register has a print history.
    lblEmissoes->setVisible(on);
    actCrachasEmitidos->setVisible(on);
}

void TformCadastro::actCrachasEmitidosExecute()
{
    // Taken from the code field, not from the loaded record.
    const std::optional<qint64> code = quorvel::data::storedCodeValue(edtID->text());
    if (!code) {
        EvMsgDlg1->MsgInformation(QStringLiteral("Informe um Código Válido para Busca e Impressão."));
        return;
    }
    quorvel::registration::showIssuedCards(*code, edtNome->text(), this);
}

void TformCadastro::btnImprimirClick()
{
    // The focus back in the code field brings this window in front of the print window.
    const auto backToCode = qScopeGuard([this] {
        raise();
        activateWindow();
        edtID->setFocus(Qt::OtherFocusReason);
    });
    // The 32-bit check; the issued line below is read with the 64-bit storedCodeValue.
    if (IsNumeric(edtID->text())) {
        // The print window reads the code through the global pointer each time it asks, and gets
        // empty text once this window is closed.
        quorvel::printing::openSingleBadge([] { return formCadastro ? formCadastro->edtID->text() : QString(); });
        // A card printed from the preview is the holder's latest.
        if (lblEmissoes->isVisible())
            showIssued(quorvel::data::storedCodeValue(edtID->text()));
    } else {
        EvMsgDlg1->MsgInformation(QStringLiteral("Informe um Código Válido para Busca e Impressão."));
    }
}

// ---------------------------------------------------------------------------
// Search list

void TformCadastro::EdPesquisarChange()
{
    BtFiltrar->setEnabled(!EdPesquisar->text().isEmpty());
}

void TformCadastro::BtFiltrarClick()
{
    if (EdPesquisar->text().isEmpty())
        return;
    // No search while editing: the record page comes back into view with a message.
    if (m_editing) {
        PageCadastro->setCurrentIndex(1);
        TAcoes::MenssagemPadrao(QStringLiteral("Registro está em modo de Edição "));
        return;
    }
    qryFiltro->close();
    dsFiltro->clear();
    qryFiltro->setString(QStringLiteral("NOME"), EdPesquisar->text());
    // The rows go straight into the list's compact form; a failure leaves it empty.
    m_listStarted = false;
    try {
        qryFiltro->openStreaming([this](const quorvel::data::StreamRow &row) {
            if (!m_listStarted) {
                // The columns come from the first streamed row's statement fields.
                dsFiltro->beginRows(qryFiltro->fieldNames());
                m_listStarted = true;
            }
            dsFiltro->addRow(row);
        });
    } catch (...) {
        // On failure, rows already begun are ended before the list is emptied, and the error goes
        // on.
        if (m_listStarted)
            dsFiltro->endRows();
        m_listStarted = false;
        qryFiltro->close();
        dsFiltro->clear();
        throw;
    }
    DBGrid1->setFocus(Qt::OtherFocusReason);
}

void TformCadastro::qryFiltroAfterOpen()
{
    // With no rows streamed, beginRows runs here so an empty result still shows its columns.
    if (!m_listStarted) // no row came; the columns still come from the statement
        dsFiltro->beginRows(qryFiltro->fieldNames());
    m_listStarted = false;
    // Read before endRows: the header has no sections only before the first list is finished, so
    // default widths are set once and the operator's later widths are kept.
    const bool firstColumns = DBGrid1->horizontalHeader()->count() == 0;
    dsFiltro->endRows();
    if (firstColumns)
        setListColumnWidths();
    // The first row becomes current, so Enter and double-click have a row to act on.
    if (dsFiltro->rowCount() > 0)
        DBGrid1->setCurrentIndex(dsFiltro->index(0, 0));
    // Updates Alterar and Excluir for the new row count.
    SetBut();
}

// Widths from the columns' sizes, as the grid first shows them; the operator
// may resize them afterwards.
void TformCadastro::setListColumnWidths()
{
    static const QList<QPair<const char *, int>> widths{
        {"ID", 60},           {"NOME", 260},     {"PRIMEIRO_NOME", 120}, {"CARGO_FUNCAO", 160}, {"SETOR", 160},
        {"DATA_ADMISSAO", 100}, {"DATA_NASC", 90}, {"CPF", 120},          {"RG", 110},           {"PAI", 220},
        {"MAE", 220},         {"VALIDADE", 90},  {"FOTO", 60},          {"IMPRIME", 70}};
    // A field absent from the list (columnOf gives -1) is skipped.
    for (const auto &[field, width] : widths) {
        const int column = dsFiltro->columnOf(QLatin1String(field));
        if (column >= 0)
            DBGrid1->setColumnWidth(column, width);
    }
}

void TformCadastro::DBGrid1TitleClick(int logicalColumn)
{
    DBGrid1->setHighlightedTitle(logicalColumn);
    OldColumn = logicalColumn;
    // The current record stays current in the new order.
    const int current = dsFiltro->readRow(DBGrid1->currentIndex().row());
    dsFiltro->setSortColumn(logicalColumn);
    const int row = dsFiltro->shownRow(current);
    if (row >= 0) {
        const int idColumn = dsFiltro->columnOf(QStringLiteral("ID"));
        // The current cell goes to the ID column, or to column 0 when the list has none.
        DBGrid1->setCurrentIndex(dsFiltro->index(row, idColumn < 0 ? 0 : idColumn));
    }
}

void TformCadastro::DBGrid1DblClick()
{
    // The row's own code, whatever column has been dragged to the first place.
    const QModelIndex current = DBGrid1->currentIndex();
    // With no row to read, the lookup runs on an empty code field, and the page changes only if
    // that lookup does not throw.
    if (!current.isValid() || dsFiltro->rowCount() == 0) {
        edtID->clear();
        btnBuscaIDClick();
        PageCadastro->setCurrentIndex(1);
        return;
    }
    // A row whose code is not a valid integer throws, naming the stored text and saying the form
    // was left as it was.
    const qint64 code = listedCode(current.row(), QStringLiteral("a ficha ficou como estava"));
    edtID->setText(QString::number(code));
    showRecord(code);
    PageCadastro->setCurrentIndex(1);
}

qint64 TformCadastro::listedCode(int row, const QString &consequence) const
{
    if (const std::optional<qint64> code = dsFiltro->codeAt(row))
        return *code;
    // The raw stored text of the ID column, shown so the operator can find the bad record.
    const QString stored = dsFiltro->storedText(row, dsFiltro->columnOf(QStringLiteral("ID")));
    throw Failure(QStringLiteral("O Código \"%1\" deste registro não é um número inteiro válido; %2")
                      .arg(stored, consequence));
}

void TformCadastro::deleteListRow()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (dsFiltro->rowCount() == 0 || !current.isValid())
        return;
    // Refused before the question: a code read any other way would delete another record.
    listedCode(current.row(), QStringLiteral("nada foi excluído"));
    // A plain message box with OK as the default button.
    QMessageBox box(QMessageBox::Question, msg::applicationTitle(), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Ok);
    if (box.exec() != QMessageBox::Ok)
        return;
    if (!DM)
        throw Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    const int row = current.row();
    // Read again after the question, from the same row, for the statement.
    const qint64 id = listedCode(row, QStringLiteral("nada foi excluído"));
    // Built from the key column alone, as the list's own deletion; on a
    // server, only while the row is as the list read it.
    Query del(&DM->FDConn, QStringLiteral("qryFiltroDelete"));
    del.setSql(QString::fromUtf8(st::kDeleteListedRecord));
    del.setInteger(QStringLiteral("ID"), id);
    recordedWrite({id}, QString::number(id), [&](quorvel::data::ChangeRecord &record) {
        executeWrite(&del, QString::number(id));
        record.append(QStringLiteral("Exclusão pela lista"), id);
    });
    // When the deleted row was the record on the form, its holder commands turn off.
    if (m_loadedCode == id) {
        m_loadedCode.reset();
        updateHolderCommands();
    }
    // The row leaves the list model directly; the list is not queried again.
    dsFiltro->removeRecordRow(row);
}
