/*
 * Builds the main window: a toolbar, a collapsible side list of commands, and a work area with two
 * status bars. Each command is a QAction made by makeAction, which takes its icon by index from
 * imlIcons and keeps the action in ActionListMenu. Handlers are bound through the guard, so a
 * failing command shows the error box and the program goes on. Most commands open other windows
 * through TAcoes::OpcaoClick or module functions. setBarColor colours the toolbar, the split view
 * and the list together. The Sair command and closing the window both go through confirmExit.
 */
#include "app/uPrincipal.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "app/uFormSobrePrograma.h"
#include "platform/ui/CategoryButtons.h"
#include "platform/ui/ClickableImage.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EvMsgDlg.h"
#include "platform/ui/EvSplashScreen.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/SystemIntegration.h"
#include "printing/SingleBadge.h"
#include "printing/uFormImpressaoGeral.h"
#include "registration/uCadastro.h"
#include "registration/uRenovacoes.h"
#include "registration/uFormImportarPlanilha.h"
#include "registration/uEmissoes.h"
#include "designer/uEditorModelos.h"
#include "calibration/uCalibrarImpressora.h"
#include "data/DatabaseError.h"
#include "data/PrintHistory.h"
#include "data/uDM.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPair>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

QPointer<TformPrincipal> formPrincipal;

namespace {

using quorvel::messages::connectCommand;

constexpr int kToolbarHeight = 50;
// This is the width of the right-hand toolbar image, which eventFilter keeps flush with the
// toolbar's right edge.
constexpr int kRightImageWidth = 54;
const QColor kHotColor(0x14, 0x64, 0xBE);
const QColor kWorkAreaColor(0xE6, 0xE6, 0xE6);
const QColor kStatusColor(0xFF, 0x80, 0x00);

// The nine files take indexes 0 to 8 of imlIcons in this order, and the four drawn icons follow at
// 9 to 12. Every makeAction index refers to this combined order.
const char *const kIconFiles[] = {":/icons/00-menu.png",   ":/icons/01-house.png", ":/icons/02-window.png",
                                  ":/icons/03-battery.png", ":/icons/04-gear.png",  ":/icons/05-barcode.png",
                                  ":/icons/06-label.png",   ":/icons/07-folder.png", ":/icons/08-import.png"};

// Icon 8, a calendar page, in the line style of the others.
QIcon calendarIcon()
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(5, 7, 22, 20), 2.5, 2.5);
    p.drawLine(QPointF(5, 13), QPointF(27, 13));
    p.drawLine(QPointF(11, 4), QPointF(11, 9));
    p.drawLine(QPointF(21, 4), QPointF(21, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Two rows of four dots spaced 4.3 pixels across and 5 down from (9.5, 17.5). The last column
    // sits at x 22.4, inside the page's 5 to 27 span.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col)
            p.drawEllipse(QPointF(9.5 + col * 4.3, 17.5 + row * 5), 1.2, 1.2);
    p.end();
    return QIcon(pix);
}

// Icon 10, a card with a list of its copies, in the line style of the others.
QIcon historyIcon()
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Two cards overlap, offset by 5 pixels. The lines below them stand for the list of copies.
    p.drawRoundedRect(QRectF(9, 4, 19, 13), 2, 2);
    p.drawRoundedRect(QRectF(4, 9, 19, 13), 2, 2);
    p.drawLine(QPointF(4, 26), QPointF(28, 26));
    p.drawLine(QPointF(4, 30), QPointF(20, 30));
    p.drawLine(QPointF(8, 13), QPointF(14, 13));
    p.drawLine(QPointF(8, 17), QPointF(18, 17));
    p.end();
    return QIcon(pix);
}

// Icon 11, a card on a drawing board with a pen, for the template designer.
QIcon designerIcon()
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(3, 7, 22, 15), 2, 2);
    p.drawRect(QRectF(6.5, 10.5, 5, 7));
    p.drawLine(QPointF(14, 12), QPointF(21, 12));
    p.drawLine(QPointF(14, 16), QPointF(19, 16));
    // This is the pen, drawn as a long diagonal stroke with a short tip at its lower end.
    p.drawLine(QPointF(17, 29), QPointF(29, 17));
    p.drawLine(QPointF(15, 31), QPointF(17, 29));
    p.end();
    return QIcon(pix);
}

// Icon 12, a card between two rulers with crossing marks, for printer calibration.
QIcon calibrationIcon()
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(QRectF(8, 9, 21, 15), 2, 2);
    p.drawLine(QPointF(18.5, 13), QPointF(18.5, 20));
    p.drawLine(QPointF(15, 16.5), QPointF(22, 16.5));
    p.drawLine(QPointF(3, 4), QPointF(3, 28));
    p.drawLine(QPointF(8, 29), QPointF(29, 29));
    // Three ticks on each ruler: the left one at y 8, 16 and 24, the bottom one at x 12, 19 and
    // 26.
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(3, 8 + i * 8), QPointF(5.5, 8 + i * 8));
        p.drawLine(QPointF(12 + i * 7, 29), QPointF(12 + i * 7, 26.5));
    }
    p.end();
    return QIcon(pix);
}

} // namespace

TformPrincipal::TformPrincipal(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("formPrincipal"));
    setWindowTitle(QString()); // no caption
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    resize(1126, 826);
    setFont(quorvel::ui::fonts::segoeUi(12));

    // imlIcons must be filled before any makeAction call, because each action takes its icon from
    // here by index.
    for (const char *file : kIconFiles)
        imlIcons.append(QIcon(QLatin1String(file)));
    imlIcons.append(calendarIcon());
    imlIcons.append(historyIcon());
    imlIcons.append(designerIcon());
    imlIcons.append(calibrationIcon());

    // Commands, in list order.
    actPrincipal = makeAction("actPrincipal", QStringLiteral("Principal"), 1);
    // Each makeAction call also appends to ActionListMenu, so that list follows this order.
    // actPrincipal gets no handler below.
    actCadPessoas = makeAction("actCadPessoas", QStringLiteral("Cadastro de Pessoas"), 5);
    actImpressaoUnica = makeAction("actImpressaoUnica", QStringLiteral("Impressão Única"), 2);
    actConfiguracao = makeAction("actConfiguracao", QStringLiteral("Configuracão"), 4);
    actSair = makeAction("actSair", QStringLiteral("Sair"), 7);
    actImpressaoGeral = makeAction("actImpressaoGeral", QStringLiteral("Impressão Geral"), 6);
    actSobrePrograma = makeAction("actSobrePrograma", QStringLiteral("Sobre o Programa"), 0);
    actRenovacoes = makeAction("actRenovacoes", QStringLiteral("Renovações"), 9);
    actImportarPlanilha = makeAction("actImportarPlanilha", QStringLiteral("Importar Planilha"), 8);
    actEmissoes = makeAction("actEmissoes", QStringLiteral("Emissões"), 10);
    actEditorModelos = makeAction("actEditorModelos", QStringLiteral("Editor de Modelos"), 11);
    actCalibrarImpressora = makeAction("actCalibrarImpressora", QStringLiteral("Calibrar Impressora"), 12);

    connectCommand(actCadPessoas, this, [this] { actCadPessoasExecute(); });
    connectCommand(actImpressaoUnica, this, [this] { actImpressaoUnicaExecute(); });
    connectCommand(actConfiguracao, this, [this] { actConfiguracaoExecute(); });
    connectCommand(actSair, this, [this] { actSairExecute(); });
    connectCommand(actImpressaoGeral, this, [this] { actImpressaoGeralExecute(); });
    connectCommand(actSobrePrograma, this, [this] { actSobreProgramaExecute(); });
    connectCommand(actRenovacoes, this, [this] { actRenovacoesExecute(); });
    connectCommand(actImportarPlanilha, this, [this] { actImportarPlanilhaExecute(); });
    connectCommand(actEmissoes, this, [this] { actEmissoesExecute(); });
    // The designer and the calibration open through their modules' functions rather than member
    // handlers, still under the guard.
    connectCommand(actEditorModelos, this, [] { quorvel::designer::openDesigner(); });
    connectCommand(actCalibrarImpressora, this, [] { quorvel::calibration::openCalibration(); });

    // The operators' tools: the entries of the side panel's "Ferramentas"
    // group, in order. A new tool is one more line here.
    const QList<QPair<QAction *, QString>> tools = {
        {actImportarPlanilha, QStringLiteral("Importar portadores de uma planilha (CSV), com as fotos")},
        {actRenovacoes, QStringLiteral("Titulares com a validade vencida ou a vencer")},
        {actEmissoes, QStringLiteral("Crachás emitidos num período, com as contagens por dia e por operador")},
        {actEditorModelos, QStringLiteral("O cartão do crachá: frente, verso, campos, imagens e QR Code")},
        {actCalibrarImpressora, QStringLiteral("Onde cada impressora põe o cartão: cartão de teste e ajuste em milímetros")},
    };

    // confirmExit asks its question through this dialog.
    EvMsgDlg1 = new quorvel::ui::TEvMsgDlg(this);
    EvMsgDlg1->setObjectName(QStringLiteral("EvMsgDlg1"));


    // Top bar.
    pnlToolbar = new QWidget(this);
    pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
    pnlToolbar->setAutoFillBackground(true);
    pnlToolbar->setFixedHeight(kToolbarHeight);
    // The filter lets the toolbar's resizes reposition Image1.
    pnlToolbar->installEventFilter(this);

    imgMenu = new quorvel::ui::ClickableImage(pnlToolbar);
    imgMenu->setObjectName(QStringLiteral("imgMenu"));
    imgMenu->setGeometry(10, 10, 32, 32);
    // The menu image uses icon 0 at 32 pixels.
    imgMenu->setPixmap(imlIcons.at(0).pixmap(32, 32));

    lblTitle = new QLabel(QStringLiteral("Menu Principal - Software Quorvel 4.0"), pnlToolbar);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(quorvel::ui::fonts::segoeUi(16, true));
    quorvel::ui::setColor(lblTitle, QPalette::WindowText, Qt::white);
    lblTitle->move(68, 12);
    // adjustSize makes the label exactly as large as its text in the bold 16-pixel font.
    lblTitle->adjustSize();

    // No geometry is set here: eventFilter places it whenever the toolbar is resized. A click
    // toggles the side panel, just like the menu image.
    Image1 = new quorvel::ui::ClickableImage(pnlToolbar);
    Image1->setObjectName(QStringLiteral("Image1"));

    // Side panel with the navigation list.
    SV = new quorvel::ui::SplitView(this);
    SV->setObjectName(QStringLiteral("SV"));
    catMenuItems = new quorvel::ui::CategoryButtons(SV);
    catMenuItems->setObjectName(QStringLiteral("catMenuItems"));
    catMenuItems->setFont(quorvel::ui::fonts::segoeUi(12));
    // Principal and Sair have no hint text.
    catMenuItems->addButton(actPrincipal, QString());
    catMenuItems->addButton(actCadPessoas, QStringLiteral("Cadastro Geral de Pessoas para Impressão"));
    catMenuItems->addButton(actImpressaoGeral,
                            QStringLiteral("Impressão de todos os registros marcados para Imprimir"));
    catMenuItems->addButton(actConfiguracao, QStringLiteral("Configurações Gerais"));
    catMenuItems->addGroup(QStringLiteral("Ferramentas"));
    // The tools enter the "Ferramentas" group in the order of the tools list.
    for (const auto &[action, hint] : tools)
        catMenuItems->addButton(action, hint);
    catMenuItems->endGroup();
    catMenuItems->addButton(actSobrePrograma, QStringLiteral("Sobre o Programa Quorvel"));
    // The height set next starts at 317 for the entries outside the group. It then adds the
    // group's header and end, plus one button height per tool: five in all.
    catMenuItems->addButton(actSair, QString());
    // The list's own height, and room below its last entry as before the tools came.
    catMenuItems->setGeometry(0, 0, SV->OpenedPaneWidth,
                              317 + catMenuItems->GroupHeaderHeight + catMenuItems->GroupEndHeight +
                                  catMenuItems->ButtonHeight * int(tools.size()));

    // Opening and Opened both show the captions at the open width. Closed hides them and narrows
    // the list to the compact width.
    connect(SV, &quorvel::ui::SplitView::opening, this, &TformPrincipal::SVOpening);
    connect(SV, &quorvel::ui::SplitView::opened, this, &TformPrincipal::SVOpened);
    connect(SV, &quorvel::ui::SplitView::closed, this, &TformPrincipal::SVClosed);
    connect(imgMenu, &quorvel::ui::ClickableImage::clicked, this, &TformPrincipal::imgMenuClick);
    connect(Image1, &quorvel::ui::ClickableImage::clicked, this, &TformPrincipal::imgMenuClick);

    // Work area.
    pnlSettings = new QWidget(this);
    pnlSettings->setObjectName(QStringLiteral("pnlSettings"));
    pnlSettings->setAutoFillBackground(true);
    quorvel::ui::setColor(pnlSettings, QPalette::Window, kWorkAreaColor);
    // The work area's own status bar sits at the bottom, below a stretch. showHistoryState writes
    // to it.
    StatusBar2 = new QStatusBar(pnlSettings);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2->setSizeGripEnabled(false);
    auto *workLayout = new QVBoxLayout(pnlSettings);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->addStretch(1);
    workLayout->addWidget(StatusBar2);

    // This orange main status bar is the one whose message Startup's tell extends.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setAutoFillBackground(true);
    quorvel::ui::setColor(StatusBar1, QPalette::Window, kStatusColor);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(SV);
    middle->addWidget(pnlSettings, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pnlToolbar);
    outer->addLayout(middle, 1);
    outer->addWidget(StatusBar1);

    // The starting colour reaches the toolbar, the split view and the list in one call.
    setBarColor(QColor(QRgb(kBarColor)));
    quorvel::ui::system::showEmptyCaption(this);

    // The splash shows as soon as the window's parts are in place.
    EvSplashScreen1 = new quorvel::ui::TEvSplashScreen(QPixmap(QStringLiteral(":/splash.jpg")), this);
    // A click hides the splash early.
    EvSplashScreen1->TimeShow = 2;
    EvSplashScreen1->HideOnClick = true;
    EvSplashScreen1->showSplash();
}

TformPrincipal::~TformPrincipal() = default;

QAction *TformPrincipal::makeAction(const char *name, const QString &caption, int icon)
{
    // The window owns the action. QList::value returns an empty icon for an index outside
    // imlIcons.
    auto *action = new QAction(imlIcons.value(icon), caption, this);
    action->setObjectName(QLatin1String(name));
    ActionListMenu.append(action);
    return action;
}

void TformPrincipal::setBarColor(const QColor &color)
{
    quorvel::ui::setColor(pnlToolbar, QPalette::Window, color);
    SV->setColor(color);
    catMenuItems->setColors(color, kHotColor, Qt::white);
}

// The colour is read back from the toolbar's palette, so it is whatever setBarColor applied last.
QColor TformPrincipal::barColor() const
{
    return pnlToolbar->palette().color(QPalette::Window);
}

bool TformPrincipal::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed before Image1 exists, hence the null check. On a 1126-wide toolbar,
    // Image1 lands at x 1072, 54 wide and 50 high.
    if (watched == pnlToolbar && event->type() == QEvent::Resize && Image1)
        Image1->setGeometry(pnlToolbar->width() - kRightImageWidth, 0, kRightImageWidth, pnlToolbar->height());
    return QWidget::eventFilter(watched, event);
}

void TformPrincipal::imgMenuClick()
{
    // The same click toggles the pane between its open and closed states.
    if (SV->isOpened())
        SV->close();
    else
        SV->open();
}

void TformPrincipal::SVOpening()
{
    catMenuItems->setShowCaptions(true);
    // Only the width changes; the list keeps the height given at construction.
    catMenuItems->resize(SV->OpenedPaneWidth, catMenuItems->height());
}

void TformPrincipal::SVOpened()
{
    // Repeats the opening step once the pane has finished opening.
    SVOpening();
}

void TformPrincipal::SVClosed()
{
    catMenuItems->setShowCaptions(false);
    catMenuItems->resize(SV->CompactWidth, catMenuItems->height());
}

void TformPrincipal::actCadPessoasExecute()
{
    TAcoes::OpcaoClick(formCadastro);
}

void TformPrincipal::actImpressaoUnicaExecute()
{
    // No entry of the menu reaches this command; without a registration
    // window there is no code to print, and the print window says so.
    std::function<QString()> readCode;
    // readCode is set only while a registration window exists. The lambda checks again because
    // that window may be deleted before it runs; then it returns an empty code.
    if (formCadastro)
        readCode = [] { return formCadastro ? formCadastro->edtID->text() : QString(); };
    quorvel::printing::openSingleBadge(std::move(readCode));
}

void TformPrincipal::actImpressaoGeralExecute()
{
    quorvel::printing::openBatch();
}

void TformPrincipal::actConfiguracaoExecute()
{
    // Made at the first choice, not at start-up.
    if (!ColorDlgMenu) {
        // The dialog is parented to this window and reused by later choices.
        ColorDlgMenu = new QColorDialog(this);
        ColorDlgMenu->setObjectName(QStringLiteral("ColorDlgMenu"));
    }
    // The dialog keeps what was last picked in it even when that was
    // cancelled: it offers the last accepted colour instead.
    ColorDlgMenu->setCurrentColor(m_chosenColor);
    if (ColorDlgMenu->exec() == QDialog::Accepted) {
        // Only an accepted colour is remembered and applied; a cancelled dialog leaves both the
        // bars and m_chosenColor as they were.
        m_chosenColor = ColorDlgMenu->selectedColor();
        setBarColor(m_chosenColor);
    }
}

void TformPrincipal::actRenovacoesExecute()
{
    quorvel::registration::openRenewals();
}

void TformPrincipal::actSobreProgramaExecute()
{
    TAcoes::OpcaoClick(FormSobrePrograma);
}

void TformPrincipal::actImportarPlanilhaExecute()
{
    TAcoes::OpcaoClick(FormImportarPlanilha);
}

void TformPrincipal::actEmissoesExecute()
{
    quorvel::registration::openIssues();
}

void TformPrincipal::showHistoryState()
{
    // A register the set-up has not brought up to date still prints; it
    // only keeps no history. Said once, beside the backup's line.
    try {
        // Without a data module, no check is made. The message is written only when history is
        // unavailable, and a DatabaseError from the check is dropped.
        if (DM && !quorvel::data::PrintHistory::available(DM->FDConn))
            StatusBar2->showMessage(QStringLiteral("Histórico de emissões desligado: execute o quorvel-setup."));
    } catch (const quorvel::data::DatabaseError &) {
        // The first command will meet the same failure and say it.
    }
}

bool TformPrincipal::confirmExit()
{
    // Any answer other than Yes keeps the program running. Next, an open designer window may
    // refuse through maybeSave.
    if (EvMsgDlg1->MsgConfirmation(QStringLiteral("Deseja realmente sair do aplicativo ???")) != quorvel::ui::mrYes)
        return false;
    // A card being designed is not lost with the program: its window asks too.
    return !FormEditorModelos || FormEditorModelos->maybeSave();
}

// exit(), not quit(): quit() would first ask every window to close, and this
// one would ask its question a second time.
void TformPrincipal::actSairExecute()
{
    // Code 0 becomes the value QApplication::exec returns to runProgram.
    if (confirmExit())
        QCoreApplication::exit(0);
}

void TformPrincipal::closeEvent(QCloseEvent *event)
{
    bool leave = false;
    // Inside the guard, a failure while asking shows the error box and leaves leave false, so the
    // window stays open.
    quorvel::messages::guard([&] { leave = confirmExit(); });
    if (leave) {
        event->accept();
        QCoreApplication::exit(0);
    } else {
        // An ignored close keeps the window open, and the program goes on.
        event->ignore();
    }
}
