/*
 * Runs the modal print preview for a PageSource. The constructor builds a tool bar, a side
 * splitter of outline tree and thumbnails, the page view, an optional warnings list and a status
 * bar, then restores the saved window placement. Every way of moving, from actions, page field,
 * outline, thumbnails, wheel and warnings, ends in goToPage or find, which set the view's page and
 * call pageChanged to bring the field, status line, thumbnails, outline and search marks in line.
 * Printing goes through Qt's print dialog, the job observer and printPages under a cancellable
 * progress dialog, and done writes the placement back to the INI file.
 */
#include "platform/report/PrintPreview.h"

#include "platform/report/CardRenderer.h"

#include "platform/Failure.h"
#include "platform/report/Calibration.h"
#include "platform/report/DriverBlock.h"
#include "platform/report/IniSection.h"
#include "platform/report/PagePrinter.h"
#include "platform/report/PageSource.h"
#include "platform/report/PreviewPageView.h"
#include "platform/report/PreviewThumbnails.h"
#include "platform/report/PreviewWarnings.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <climits>

namespace quorvel::report {

namespace {

// Qt's own print dialog (not the native ones) ticks colour or grey from the
// queue's default when it is shown, and hands that to the job on OK: tick
// the job's own instead, so what the dialog shows is what prints unless the
// operator changes it there.
class ShowColourMode : public QObject
{
public:
    // The colour mode to tick when the dialog appears.
    ShowColourMode(QPrinter::ColorMode mode, QObject *parent) : QObject(parent), m_mode(mode) {}

    // Installed on the print dialog: on each Show it ticks the radio button whose object name
    // matches the mode, if that button exists and is enabled.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            const char *name = m_mode == QPrinter::GrayScale ? "grayscale" : "color";
            if (auto *button = watched->findChild<QRadioButton *>(QLatin1String(name)); button && button->isEnabled())
                button->setChecked(true);
        }
        // Never consumes the event, so the dialog goes on showing as usual.
        return false;
    }

private:
    QPrinter::ColorMode m_mode;
};

// The INI section that holds the window placement.
const QString kSection = QStringLiteral("PreviewForm");

enum class Glyph { Print, WholePage, PageWidth, Actual, ZoomIn, ZoomOut, First, Previous, Next, Last, FindNext,
                   FindPrevious, Close };

// The tool bar's pictures, drawn here so they look alike on every desktop.
QIcon glyph(Glyph g)
{
    // Each glyph is drawn on a 24-unit grid and scaled to 16, 24, 32 and 48 pixels; the 16-pixel
    // copy uses a scale of about 0.67, so the icon keeps its shape at every size a tool bar asks
    // for.
    QIcon icon;
    for (const int side : {16, 24, 32, 48}) {
        QPixmap pix(side, side);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(side / 24.0, side / 24.0);
        const QColor ink(40, 60, 80);
        const QColor accent(0, 105, 155);
        QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The white page shape several glyphs share, outlined with the pen in use.
        const auto page = [&](const QRectF &r) {
            p.setBrush(Qt::white);
            p.drawRect(r);
        };
        // A magnifier: round lens, thick handle and a minus bar; a plus sign adds the vertical
        // bar.
        const auto lens = [&](QChar sign) {
            p.setBrush(QColor(220, 236, 245));
            p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
            p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(15, 15), QPointF(21, 21));
            p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(7, 10), QPointF(13, 10));
            if (sign == u'+')
                p.drawLine(QPointF(10, 7), QPointF(10, 13));
        };
        // A filled arrowhead 7 units wide starting at x, pointing left or right.
        const auto triangle = [&](bool left, double x) {
            QPainterPath path;
            path.moveTo(left ? x + 7 : x, 5);
            path.lineTo(left ? x : x + 7, 12);
            path.lineTo(left ? x + 7 : x, 19);
            path.closeSubpath();
            p.setBrush(accent);
            p.setPen(QPen(accent, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
        };
        switch (g) {
        case Glyph::Print:
            page(QRectF(7, 2.5, 10, 7));
            p.setBrush(QColor(200, 210, 220));
            p.drawRoundedRect(QRectF(2.5, 9, 19, 9), 2, 2);
            page(QRectF(7, 14, 10, 7.5));
            p.setPen(QPen(accent, 1.2));
            p.drawLine(QPointF(9, 17), QPointF(15, 17));
            p.drawLine(QPointF(9, 19.3), QPointF(13.5, 19.3));
            break;
        case Glyph::WholePage:
            page(QRectF(5.5, 2.5, 13, 19));
            p.setPen(QPen(accent, 1.4));
            p.drawLine(QPointF(8.5, 7), QPointF(15.5, 7));
            p.drawLine(QPointF(8.5, 10.5), QPointF(15.5, 10.5));
            p.drawLine(QPointF(8.5, 14), QPointF(13, 14));
            break;
        case Glyph::PageWidth:
            page(QRectF(2.5, 4.5, 19, 15));
            p.setPen(QPen(accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
            p.drawPolyline(QPolygonF({QPointF(8.5, 9), QPointF(5.5, 12), QPointF(8.5, 15)}));
            p.drawPolyline(QPolygonF({QPointF(15.5, 9), QPointF(18.5, 12), QPointF(15.5, 15)}));
            break;
        case Glyph::Actual: {
            page(QRectF(2.5, 4.5, 19, 15));
            QFont f = QApplication::font();
            f.setPixelSize(9);
            f.setBold(true);
            p.setFont(f);
            p.setPen(accent);
            p.drawText(QRectF(2.5, 4.5, 19, 15), Qt::AlignCenter, QStringLiteral("1:1"));
            break;
        }
        case Glyph::ZoomIn:
            lens(u'+');
            break;
        case Glyph::ZoomOut:
            lens(u'-');
            break;
        case Glyph::First:
            p.setPen(QPen(accent, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5.5, 5), QPointF(5.5, 19));
            triangle(true, 8.5);
            break;
        case Glyph::Previous:
            triangle(true, 8);
            break;
        case Glyph::Next:
            triangle(false, 9);
            break;
        case Glyph::Last:
            p.setPen(QPen(accent, 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(18.5, 5), QPointF(18.5, 19));
            triangle(false, 8.5);
            break;
        case Glyph::FindNext:
        case Glyph::FindPrevious: {
            const bool down = g == Glyph::FindNext;
            QPainterPath path;
            path.moveTo(6, down ? 8 : 16);
            path.lineTo(18, down ? 8 : 16);
            path.lineTo(12, down ? 16 : 8);
            path.closeSubpath();
            p.setBrush(accent);
            p.setPen(QPen(accent, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(path);
            break;
        }
        case Glyph::Close:
            p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        }
        // The painter is ended before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pix);
    }
    return icon;
}

// A placement that cannot be kept up to date is not used either. Checked on
// the permission bits too: for an administrator every file is writable.
bool readOnly(const QFileInfo &file)
{
    return !file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner);
}

bool matches(const QString &text, const QString &wanted)
{
    // A case-insensitive substring test, used both to find a hit and to mark every match on a
    // page.
    return text.contains(wanted, Qt::CaseInsensitive);
}

} // namespace

TPrintPreview::~TPrintPreview()
{
    // The children outlive this part of the object: a field losing the focus
    // while they are taken down must not reach the handlers here.
    for (QObject *child : findChildren<QObject *>())
        child->disconnect(this);
    CardRenderer::releaseSharedImages();
}

TPrintPreview::TPrintPreview(const PageSource &pages, const QString &iniPath, QWidget *parent,
                             const WarningSource *warnings)
    : QDialog(parent), m_pages(pages), m_iniPath(iniPath)
{
    // Made before buildUi, which adds it to the splitter only when it exists.
    if (warnings)
        m_warnings = new TPreviewWarnings(*warnings, this);
    setObjectName(QStringLiteral("PrintPreview"));
    setWindowTitle(QStringLiteral("Visualização de impressão"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(true);
    buildUi();
    restorePlacement();
    // Fills the page field and status line for the starting page, or shows the no-pages text.
    pageChanged();
    // The note about backs is only worked out for cards with more than one side.
    if (m_pages.sidesPerCard() > 1)
        showSidesNote(printerForRun(m_pages.printerName()).printerName());
}

// Said once, beside the pages, for the printer the cards go to: the job still
// carries every back, each printed as a card of its own.
void TPrintPreview::showSidesNote(const QString &printerName)
{
    // A printer that reports any duplex mode counts as two-sided.
    const QList<QPrinter::DuplexMode> modes = QPrinterInfo::printerInfo(printerName).supportedDuplexModes();
    const bool twoSided = modes.contains(QPrinter::DuplexLongSide) || modes.contains(QPrinter::DuplexShortSide)
                          || modes.contains(QPrinter::DuplexAuto);
    // With no printer name or a two-sided printer the note is cleared and hidden.
    m_sidesNote->setText(printerName.isEmpty() || twoSided
                             ? QString()
                             : QStringLiteral("A impressora %1 não imprime frente e verso: os versos saem como "
                                              "cartões separados.")
                                   .arg(printerName));
    m_sidesNote->setVisible(!m_sidesNote->text().isEmpty());
}

QString TPrintPreview::defaultSearchText()
{
    return QStringLiteral("<Texto a localizar>");
}

QString TPrintPreview::noPrinterText()
{
    return QStringLiteral("Não há nenhuma impressora instalada neste computador.\n"
                          "Instale uma impressora para imprimir.");
}

QAction *TPrintPreview::addCommand(QToolBar *bar, const char *name, const QString &caption, const QIcon &icon,
                                   const QList<QKeySequence> &keys)
{
    // Parented to the dialog and added to it as well as to the bar, so its window shortcuts work
    // even without a button, as for the search focus action.
    auto *action = new QAction(icon, caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QString tip = caption;
    if (!keys.isEmpty())
        tip += QStringLiteral(" (%1)").arg(keys.first().toString(QKeySequence::NativeText));
    action->setToolTip(tip);
    addAction(action);
    if (bar)
        bar->addAction(action);
    return action;
}

void TPrintPreview::buildUi()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbPreview"));
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    QAction *print = addCommand(bar, "actImprimir", QStringLiteral("Imprimir"), glyph(Glyph::Print),
                                {QKeySequence(Qt::CTRL | Qt::Key_P)});
    // Print and Close keep their caption beside the icon; the other commands show only icons.
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(print)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addSeparator();

    // Created here because the zoom actions below are connected to it.
    m_view = new TPreviewPageView(m_pages, this);
    QAction *whole = addCommand(bar, "actPaginaInteira", QStringLiteral("Página inteira"), glyph(Glyph::WholePage), {});
    QAction *width = addCommand(bar, "actLarguraPagina", QStringLiteral("Largura da página"), glyph(Glyph::PageWidth), {});
    QAction *actual = addCommand(bar, "actZoom100", QStringLiteral("Tamanho real (100 %)"), glyph(Glyph::Actual),
                                 {QKeySequence(Qt::CTRL | Qt::Key_0)});
    // Plus is taken with and without the keypad modifier and with Ctrl, and Ctrl+= covers
    // keyboards where plus needs Shift.
    QAction *zoomIn = addCommand(bar, "actAmpliar", QStringLiteral("Ampliar"), glyph(Glyph::ZoomIn),
                                 {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus),
                                  QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    QAction *zoomOut = addCommand(bar, "actReduzir", QStringLiteral("Reduzir"), glyph(Glyph::ZoomOut),
                                  {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus),
                                   QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    bar->addSeparator();

    QAction *first = addCommand(bar, "actPrimeira", QStringLiteral("Primeira página"), glyph(Glyph::First),
                                {QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)});
    QAction *previous = addCommand(bar, "actAnterior", QStringLiteral("Página anterior"), glyph(Glyph::Previous),
                                   {QKeySequence(Qt::Key_PageUp)});
    m_pageField = new QLineEdit(bar);
    m_pageField->setObjectName(QStringLiteral("edtPagina"));
    // Range 1 to the page count; with no pages it is still 1 to 1.
    m_pageField->setValidator(new QIntValidator(1, std::max(1, m_pages.pageCount()), m_pageField));
    m_pageField->setAlignment(Qt::AlignCenter);
    // Wide enough for six digits plus padding.
    m_pageField->setFixedWidth(m_pageField->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    m_pageField->setToolTip(QStringLiteral("Número da página (Enter para ir)"));
    bar->addWidget(m_pageField);
    m_pageCount = new QLabel(QStringLiteral(" de %1 ").arg(m_pages.pageCount()), bar);
    m_pageCount->setObjectName(QStringLiteral("lblTotalPaginas"));
    bar->addWidget(m_pageCount);
    QAction *next = addCommand(bar, "actProxima", QStringLiteral("Próxima página"), glyph(Glyph::Next),
                               {QKeySequence(Qt::Key_PageDown)});
    QAction *last = addCommand(bar, "actUltima", QStringLiteral("Última página"), glyph(Glyph::Last),
                               {QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)});
    bar->addSeparator();

    m_searchField = new QLineEdit(defaultSearchText(), bar);
    m_searchField->setObjectName(QStringLiteral("edtLocalizar"));
    m_searchField->setClearButtonEnabled(true);
    // Sized to the placeholder text plus room for the clear button.
    m_searchField->setFixedWidth(m_searchField->fontMetrics().horizontalAdvance(defaultSearchText()) + 60);
    m_searchField->setToolTip(QStringLiteral("Texto a localizar nas páginas (Ctrl+F)"));
    bar->addWidget(m_searchField);
    QAction *findPrev = addCommand(bar, "actLocalizarAnterior", QStringLiteral("Localizar anterior"),
                                   glyph(Glyph::FindPrevious), {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    QAction *findNextAct = addCommand(bar, "actLocalizarProxima", QStringLiteral("Localizar próxima"),
                                      glyph(Glyph::FindNext), {QKeySequence(Qt::Key_F3)});
    // No bar: reached only through its standard Find shortcut.
    QAction *findFocus = addCommand(nullptr, "actLocalizar", QStringLiteral("Localizar"), {},
                                    {QKeySequence(QKeySequence::Find)});

    // Pushes Close to the far end of the bar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QAction *close = addCommand(bar, "actFechar", QStringLiteral("Fechar"), glyph(Glyph::Close), {});
    if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(close)))
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_outline = new QTreeWidget(this);
    m_outline->setObjectName(QStringLiteral("tvEstrutura"));
    m_outline->setHeaderHidden(true);
    m_outline->setColumnCount(1);
    m_outline->setUniformRowHeights(true);
    auto *root = new QTreeWidgetItem(m_outline, {m_pages.documentName()});
    // The root holds -1 so choosing it moves nowhere; each page item holds its 0-based index.
    root->setData(0, Qt::UserRole, -1);
    const int count = m_pages.pageCount();
    QList<QTreeWidgetItem *> children;
    // Children are built first and added in one call.
    children.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto *item = new QTreeWidgetItem({m_pages.pageCaption(i)});
        item->setData(0, Qt::UserRole, i);
        children << item;
    }
    root->addChildren(children);
    root->setExpanded(true);

    m_thumbnails = new TPreviewThumbnails(m_pages, this);

    auto *side = new QSplitter(Qt::Vertical, this);
    side->setObjectName(QStringLiteral("splLateral"));
    side->addWidget(m_outline);
    side->addWidget(m_thumbnails);
    // Outline and thumbnails share spare height in the ratio 1 to 3.
    side->setStretchFactor(0, 1);
    side->setStretchFactor(1, 3);
    side->setChildrenCollapsible(false);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splPreview"));
    split->addWidget(side);
    split->addWidget(m_view);
    split->setStretchFactor(1, 1);
    // Starting widths; the page view takes all extra width.
    split->setSizes({200, 800});
    if (m_warnings) {
        split->addWidget(m_warnings);
        // The warnings pane keeps its width while the window is resized.
        split->setStretchFactor(2, 0);
        connect(m_warnings, &TPreviewWarnings::pageChosen, this, [this](int page) { goToPage(page); });
    }
    split->setChildrenCollapsible(false);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("stbStatus"));
    status->setSizeGripEnabled(false);
    m_status = new QLabel(status);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_zoomLabel = new QLabel(status);
    m_zoomLabel->setObjectName(QStringLiteral("lblZoom"));
    status->addWidget(m_status, 1);
    m_sidesNote = new QLabel(status);
    m_sidesNote->setObjectName(QStringLiteral("lblFrenteVerso"));
    m_sidesNote->hide();
    status->addPermanentWidget(m_sidesNote);
    status->addPermanentWidget(m_zoomLabel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(split, 1);
    layout->addWidget(status);

    connect(print, &QAction::triggered, this, &TPrintPreview::actImprimirExecute);
    connect(whole, &QAction::triggered, m_view, [this] { m_view->setZoomMode(TPreviewPageView::ZoomMode::WholePage); });
    connect(width, &QAction::triggered, m_view, [this] { m_view->setZoomMode(TPreviewPageView::ZoomMode::PageWidth); });
    connect(actual, &QAction::triggered, m_view, [this] { m_view->setZoomPercent(100); });
    connect(zoomIn, &QAction::triggered, m_view, &TPreviewPageView::zoomIn);
    connect(zoomOut, &QAction::triggered, m_view, &TPreviewPageView::zoomOut);
    connect(m_view, &TPreviewPageView::zoomChanged, this, &TPrintPreview::zoomChanged);
    // The wheel past an edge steps one page; goToPage clamps, so stepping beyond the first or last
    // page does nothing.
    connect(m_view, &TPreviewPageView::pageStepRequested, this, [this](int step) { goToPage(currentPage() + step); });
    connect(first, &QAction::triggered, this, [this] { goToPage(0); });
    connect(previous, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    connect(next, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(last, &QAction::triggered, this, [this] { goToPage(m_pages.pageCount() - 1); });
    // Enter with an accepted number moves to that page and hands focus back to the view.
    connect(m_pageField, &QLineEdit::returnPressed, this, [this] {
        goToPage(m_pageField->text().toInt() - 1);
        m_view->setFocus();
    });
    // Leaving the field rewrites it with the current page, so a half-typed number is not left
    // showing.
    connect(m_pageField, &QLineEdit::editingFinished, this, [this] { pageChanged(); });
    // Lets eventFilter see keys and focus changes first, for numbers out of range.
    m_pageField->installEventFilter(this);
    connect(findPrev, &QAction::triggered, this, &TPrintPreview::findPrevious);
    connect(findNextAct, &QAction::triggered, this, &TPrintPreview::findNext);
    connect(m_searchField, &QLineEdit::returnPressed, this, &TPrintPreview::findNext);
    connect(findFocus, &QAction::triggered, this, [this] {
        m_searchField->setFocus(Qt::ShortcutFocusReason);
        m_searchField->selectAll();
    });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(m_outline, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // The root's -1 is skipped.
        if (item && item->data(0, Qt::UserRole).toInt() >= 0)
            goToPage(item->data(0, Qt::UserRole).toInt());
    });
    connect(m_thumbnails, &TPreviewThumbnails::pageChosen, this, &TPrintPreview::goToPage);
    // Queued: never a window from inside a paint.
    connect(m_view, &TPreviewPageView::pagePaintFailed, this, &TPrintPreview::reportPaintFailure, Qt::QueuedConnection);
    connect(m_thumbnails, &TPreviewThumbnails::pagePaintFailed, this, &TPrintPreview::reportPaintFailure,
            Qt::QueuedConnection);

    // With no pages, printing, paging and search commands are disabled; zoom and close stay
    // available.
    const bool any = count > 0;
    for (QAction *a : {print, first, previous, next, last, findPrev, findNextAct})
        a->setEnabled(any);
    m_view->setFocus();
}

int TPrintPreview::currentPage() const
{
    // The view owns the current page; the dialog keeps no copy of it.
    return m_view->page();
}

void TPrintPreview::goToPage(int index)
{
    const int count = m_pages.pageCount();
    // Nothing to show with zero pages.
    if (count == 0)
        return;
    // Out of range is clamped: with 5 pages, 7 becomes 4 and -1 becomes 0.
    index = std::clamp(index, 0, count - 1);
    // The same page means no repaint and no refresh.
    if (index == m_view->page())
        return;
    m_view->setPage(index);
    pageChanged();
}

void TPrintPreview::pageChanged()
{
    const int count = m_pages.pageCount();
    const int page = m_view->page();
    // Zero pages: the field shows 0 and the status says there are none; thumbnails and outline are
    // left alone.
    if (count == 0) {
        m_pageField->setText(QStringLiteral("0"));
        m_status->setText(QStringLiteral("Nenhuma página"));
        return;
    }
    m_pageField->setText(QString::number(page + 1));
    m_status->setText(QStringLiteral("Página %1 de %2").arg(page + 1).arg(count));
    // A row already current is ignored there, so the thumbnails' pageChosen does not lead back
    // here.
    m_thumbnails->setCurrentPage(page);
    if (QTreeWidgetItem *root = m_outline->topLevelItem(0)) {
        if (QTreeWidgetItem *item = root->child(page); item && m_outline->currentItem() != item) {
            // Blocked so setting the item does not emit currentItemChanged and call goToPage
            // again.
            const QSignalBlocker block(m_outline);
            m_outline->setCurrentItem(item);
            m_outline->scrollToItem(item);
        }
    }
    // The current hit is marked only while its page is shown; elsewhere every match is marked with
    // none current.
    showHighlights(page == m_hitPage ? m_hitIndex : -1);
}

// Once per preview: paging on through cards the source cannot read tells
// nothing new, and printing stops on such a page anyway.
void TPrintPreview::reportPaintFailure(const QString &message)
{
    if (m_paintFailureReported)
        return;
    m_paintFailureReported = true;
    Q_EMIT paintFailed(message);
}

void TPrintPreview::zoomChanged(int percent)
{
    m_zoomLabel->setText(QStringLiteral("Zoom: %1 %").arg(percent));
}

void TPrintPreview::findNext()
{
    find(true);
}

void TPrintPreview::findPrevious()
{
    find(false);
}

void TPrintPreview::find(bool forward)
{
    // Trimmed, and the placeholder text counts as nothing typed.
    const QString wanted = m_searchField->text().trimmed();
    const int count = m_pages.pageCount();
    if (wanted.isEmpty() || wanted == defaultSearchText() || count == 0) {
        m_status->setText(QStringLiteral("Digite o texto a localizar."));
        m_searchField->setFocus();
        m_searchField->selectAll();
        return;
    }
    int page = m_view->page();
    // -1 forward and INT_MAX backward mean the whole page.
    int from = forward ? -1 : INT_MAX; // index on `page` the search starts after
    // The same text, case aside, on the page of the last hit continues past that hit instead of
    // finding it again.
    if (wanted.compare(m_searchText, Qt::CaseInsensitive) == 0 && m_hitPage == page)
        from = m_hitIndex;
    // Stored before searching, so the marks follow the new text even when nothing is found.
    m_searchText = wanted;

    // The hit is stored before pageChanged so the marks show it as current; the status line
    // pageChanged wrote is then replaced.
    const auto showHit = [&](int hitPage, int index) {
        m_hitPage = hitPage;
        m_hitIndex = index;
        // setPage is called directly so a hit on the page already shown still refreshes the marks,
        // which goToPage would skip.
        m_view->setPage(hitPage);
        pageChanged();
        m_status->setText(
            QStringLiteral("Página %1 de %2 — \"%3\" encontrado").arg(hitPage + 1).arg(count).arg(wanted));
    };

    // Every page once, then the start page again up to where the search began.
    for (int visited = 0; visited <= count; ++visited) {
        const QList<PageText> texts = m_pages.pageTexts(page);
        const int size = int(texts.size());
        const int step = forward ? 1 : -1;
        // Forward starts at from + 1; backward at the lower of from and size, minus one, so
        // INT_MAX starts at the last text. Example: forward on page 1 with the last hit at index 2
        // checks index 3 on, then pages 2 and 0, then page 1 again from 0, where an earlier hit or
        // that same one is found.
        for (int i = forward ? from + 1 : std::min(from, size) - 1; i >= 0 && i < size; i += step) {
            if (matches(texts[i].text, wanted)) {
                showHit(page, i);
                return;
            }
        }
        // Wraps around: with 3 pages, forward after 2 is 0 and backward before 0 is 2.
        page = forward ? (page + 1) % count : (page - 1 + count) % count;
        // Every page after the first is searched whole.
        from = forward ? -1 : INT_MAX;
    }
    // No hit anywhere: the hit is forgotten, marks are cleared and the status says so with a beep.
    m_hitPage = -1;
    m_hitIndex = -1;
    showHighlights(-1);
    m_status->setText(QStringLiteral("Texto não encontrado: \"%1\"").arg(wanted));
    QApplication::beep();
}

// Marks every box on the current page that holds the searched text.
void TPrintPreview::showHighlights(int currentIndex)
{
    // No searched text or no pages: all marks are removed.
    if (m_searchText.isEmpty() || m_pages.pageCount() == 0) {
        m_view->setHighlights({}, -1);
        return;
    }
    const QList<PageText> texts = m_pages.pageTexts(m_view->page());
    QList<QRectF> boxes;
    int current = -1;
    for (int i = 0; i < texts.size(); ++i) {
        if (!matches(texts[i].text, m_searchText))
            continue;
        // currentIndex counts every text on the page, current counts only matching boxes: matches
        // at 1 and 3 with currentIndex 3 give current 1.
        if (i == currentIndex)
            current = int(boxes.size());
        boxes << texts[i].boxMm;
    }
    m_view->setHighlights(boxes, current);
}

void TPrintPreview::actImprimirExecute()
{
    // The same printer choice the sides note uses.
    const QPrinterInfo info = printerForRun(m_pages.printerName());
    if (info.isNull()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Imprimir"), noPrinterText(), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("msgSemImpressora"));
        box.exec();
        return;
    }

    QPrinter printer(info, QPrinter::HighResolution);
    printer.setDocName(m_pages.documentName());
    // setUp carries the run's colour mode, if any, used below for the dialog's tick and for the
    // final mode.
    const PrinterSetUp setUp = setUpPrinter(printer, m_pages.pageSizeMm(), m_pages.deviceSettings());
    // A card with a back asks for both sides, turned as its template says;
    // a queue of one side keeps its own (Qt takes only what it offers).
    std::shared_ptr<void> bothSides;
    // The returned holder is kept until this method returns.
    if (m_pages.sidesPerCard() > 1)
        bothSides = askBothSides(printer,
                                 m_pages.turnsOnShortEdge() ? QPrinter::DuplexShortSide : QPrinter::DuplexLongSide);
    // The orientation before the dialog, handed to afterPrintDialog to tell whether the operator
    // turned the page there.
    const QPageLayout::Orientation shown = printer.pageLayout().orientation();

    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgImprimir"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // Printer, pages and copies; never a file.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    // Page range and current page are offered; the dialog's pages are 1-based.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setMinMax(1, m_pages.pageCount());
    if (setUp.colorMode)
        dialog.installEventFilter(new ShowColourMode(*setUp.colorMode, &dialog));
    // Cancel leaves the run as it was; nothing is printed.
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The driver's dialog puts its own paper and resolution back; the run's
    // page and resolution win, turned as the operator chose there.
    afterPrintDialog(printer, m_pages.pageSizeMm(), setUp, shown);
    if (m_pages.sidesPerCard() > 1)
        showSidesNote(printer.printerName());
    // On OK that dialog still takes the queue's colour model over its own
    // tick: the tick, which is the block's unless changed, wins.
    if (setUp.colorMode) {
        // The tick is read only when the grey button exists and is enabled.
        if (const auto *grey = dialog.findChild<QRadioButton *>(QStringLiteral("grayscale")); grey && grey->isEnabled())
            printer.setColorMode(grey->isChecked() ? QPrinter::GrayScale : QPrinter::Color);
    }
    int from = 0;
    int to = 0;
    // from and to are 1-based, and 0 in both means the whole run; current page index 4 gives from
    // = to = 5.
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        from = printer.fromPage();
        to = printer.toPage();
        break;
    case QPrinter::CurrentPage:
        from = to = currentPage() + 1;
        break;
    default:
        break;
    }

    // The pages the job carries, as printPages takes them.
    QList<int> jobPages;
    {
        const int count = m_pages.pageCount();
        // Example: 10 pages with range 3 to 12 give indices 2 through 9; the whole run gives 0
        // through 9.
        const int first = from > 0 ? from - 1 : 0;
        const int last = to > 0 ? std::min(to, count) - 1 : count - 1;
        for (int i = first; i <= last; ++i)
            jobPages << i;
    }
    const auto showFailure = [this](QString text) {
        // A full stop is added when missing.
        if (!text.endsWith(u'.'))
            text += u'.';
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Imprimir"), text, QMessageBox::Ok, this);
        // Plain text, so a message is never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    if (m_jobObserver) {
        try {
            // A Failure here stops the job before any page is printed.
            m_jobObserver->aboutToPrint(jobPages);
        } catch (const Failure &f) {
            showFailure(f.message());
            return;
        }
        // What a page shows may have changed with it.
        m_view->pagesChanged();
    }

    // A long run shows its progress and can be cancelled.
    QProgressDialog progress(QStringLiteral("Imprimindo…"), QStringLiteral("Cancelar"), 0, 1, this);
    progress.setObjectName(QStringLiteral("dlgProgresso"));
    progress.setWindowTitle(QStringLiteral("Imprimir"));
    progress.setWindowModality(Qt::WindowModal);
    // Shown only when printing lasts longer than 700 ms.
    progress.setMinimumDuration(700);
    // Without auto reset, reaching the maximum does not reset the dialog before it is closed.
    progress.setAutoReset(false);
    progress.setValue(0);
    int handedOver = 0;
    // Called by printPages as pages are handed over; total becomes the maximum, and returning
    // false after Cancel asks the job to stop.
    const auto onPage = [&progress, &handedOver](int done, int total) {
        // Kept for the status line when the job is cancelled.
        handedOver = done;
        progress.setMaximum(total);
        progress.setValue(done);
        progress.setLabelText(QStringLiteral("Imprimindo página %1 de %2…").arg(done).arg(total));
        return !progress.wasCanceled();
    };

    // Where the office measured this printer; a bad value prints as it is, and says so.
    const calibration::Lookup calibrated = calibration::lookUp(m_iniPath, printer.printerName());
    const QString calibrationLine =
        calibrated.isBad ? calibration::badValueText(printer.printerName(), calibrated.badValue) : QString();
    // A bad calibration value is shown at once, and again after the job's result.
    if (!calibrationLine.isEmpty())
        m_status->setText(calibrationLine);

    QString failure;
    int printed = 0;
    // The wait cursor covers the whole job; every exception is caught below, so it is always
    // restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        printed = printPages(m_pages, printer, from, to, onPage, calibrated.offsetMm);
    } catch (const Abort &) {
        // An Abort is a cancelled job: -1 picks the cancelled status text.
        printed = -1;
    } catch (const Failure &f) {
        failure = f.message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("Erro inesperado ao imprimir");
    }
    QApplication::restoreOverrideCursor();
    progress.close();
    // A failure shows a message box and leaves the observer uninformed.
    if (!failure.isEmpty()) {
        showFailure(failure);
        return;
    }
    // Example: a job cancelled after 3 pages reports 3, the last count onPage received.
    m_status->setText(printed < 0 ? QStringLiteral("Impressão cancelada após %1 página(s)").arg(handedOver)
                                  : QStringLiteral("%1 página(s) enviada(s) para \"%2\"")
                                        .arg(printed)
                                        .arg(printer.printerName()));
    if (!calibrationLine.isEmpty())
        m_status->setText(m_status->text() + QStringLiteral(". ") + calibrationLine);
    // The observer hears only of jobs that sent at least one page; a Failure there is shown, and
    // the view is still refreshed.
    if (m_jobObserver && printed > 0) {
        try {
            m_jobObserver->handedOver(jobPages, printer.printerName());
        } catch (const Failure &f) {
            showFailure(f.message());
        }
        m_view->pagesChanged();
    }
}

void TPrintPreview::restorePlacement()
{
    QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Without any screen a 1024 by 768 area is assumed.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // By default, a large window centred, shown maximised.
    QRect normal(QPoint(0, 0), (avail.size() * 4) / 5);
    normal.moveCenter(avail.center());
    int show = kShowMaximized;

    const QFileInfo file(m_iniPath);
    // An unnamed, missing or read-only file gives no stored placement.
    const auto stored = m_iniPath.isEmpty() || !file.exists() || readOnly(file)
                            ? std::nullopt
                            : ini::readSection(m_iniPath, kSection);
    if (stored) {
        // Keys match case-insensitively; a missing or non-numeric value clears ok and reads as 0.
        const auto number = [&stored](const char *key, bool *ok) {
            for (auto it = stored->cbegin(); it != stored->cend(); ++it)
                if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
                    return it.value().toInt(ok);
            *ok = false;
            return 0;
        };
        bool okShow = false, okL = false, okT = false, okW = false, okH = false;
        const int s = number("ShowCmd", &okShow);
        const int l = number("Left", &okL);
        const int t = number("Top", &okT);
        const int w = number("Width", &okW);
        const int h = number("Height", &okH);
        const QRect rect(l, t, w, h);
        // Only a placement that is whole and still lies on a screen is used.
        bool onScreen = false;
        for (QScreen *sc : QGuiApplication::screens())
            onScreen = onScreen || sc->availableGeometry().intersected(rect).width() >= 100;
        // All five numbers must parse, the show value must be normal or maximised, and the size
        // must lie between 200 by 150 and 20000 by 20000.
        if (okShow && okL && okT && okW && okH && (s == kShowNormal || s == kShowMaximized) && w >= 200 && h >= 150
            && w <= 20000 && h <= 20000 && onScreen) {
            normal = rect;
            show = s;
        }
    }
    // The normal geometry is set before maximising, so leaving the maximised state returns to it.
    setGeometry(normal);
    if (show == kShowMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TPrintPreview::savePlacement()
{
    // Nothing is stored without a path, nor while the window is minimised.
    if (m_iniPath.isEmpty() || (windowState() & Qt::WindowMinimized))
        return;
    const QFileInfo file(m_iniPath);
    // A file that does not exist yet is still written.
    if (file.exists() && readOnly(file))
        return;
    const bool maximized = windowState() & Qt::WindowMaximized;
    // When maximised, the size the window returns to is stored, not the one filling the screen.
    const QRect normal = maximized ? normalGeometry() : geometry();
    if (!normal.isValid())
        return;
    // A damaged file, or one that cannot be written, is left as it is.
    ini::writeSection(m_iniPath, kSection,
                      {{QStringLiteral("ShowCmd"), QString::number(maximized ? kShowMaximized : kShowNormal)},
                       {QStringLiteral("Left"), QString::number(normal.left())},
                       {QStringLiteral("Top"), QString::number(normal.top())},
                       {QStringLiteral("Width"), QString::number(normal.width())},
                       {QStringLiteral("Height"), QString::number(normal.height())}});
}

// A page number out of range is not taken: Enter or leaving the field puts
// the current page's number back.
bool TPrintPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Only while the text is not acceptable, such as 9 with 5 pages or an empty field.
    if (watched == m_pageField && !m_pageField->hasAcceptableInput()) {
        if (event->type() == QEvent::FocusOut) {
            pageChanged();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                QApplication::beep();
                pageChanged();
                m_pageField->selectAll();
                // Consumed, so the field does not handle this Enter itself.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPrintPreview::done(int result)
{
    // Every close passes through done, whether by Close, the window's close button or reject, so
    // the placement is saved each time.
    savePlacement();
    QDialog::done(result);
}

void showPreview(const PageSource &pages, const QString &iniPath, QWidget *parent, const WarningSource *warnings)
{
    // Runs on the stack and returns once the dialog is closed.
    TPrintPreview preview(pages, iniPath, parent, warnings);
    preview.exec();
}

} // namespace quorvel::report
