/*
 * Window that lists the badges issued in a period and counts them per day and per operator. The
 * period combo chooses today, this month or a range from two date edits. Listar turns that into
 * dates, queries PrintHistory into m_issues, and fill writes m_issues into the three grids and the
 * count label. Printing previews m_issues through IssuesPages, and exporting writes its CSV to a
 * file chosen by the user, so both use the list as last loaded. The window is reached through the
 * global FormEmissoes and openIssues.
 */
#include "registration/uEmissoes.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "data/uDM.h"
#include "platform/Failure.h"
#include "platform/report/PrintPreview.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SystemIntegration.h"
#include "printing/PrintPaths.h"
#include "app/core/WindowBars.h"
#include "registration/uEmissoesTitular.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// QPointer, so it becomes null when the window is destroyed.
QPointer<TFormEmissoes> FormEmissoes;

namespace {

namespace fonts = quorvel::ui::fonts;
namespace msg = quorvel::messages;
using quorvel::data::IssuedCard;
using quorvel::data::PrintHistory;

const QColor kSearchGrey(0xE1, 0xE1, 0xE1);
const QString kDay = QStringLiteral("dd/MM/yyyy");

// Read-only grid with single whole-row selection; Tab leaves the grid instead of moving between
// cells.
QTableWidget *grid(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *g = new QTableWidget(0, int(titles.size()), parent);
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(titles);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAlternatingRowColors(true);
    g->setTabKeyNavigation(false);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The bar's icons, white line drawings as the registration window's.
QIcon lineIcon(bool printer)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (printer) {
        p.drawRect(QRectF(10, 4, 12, 8));
        p.drawRoundedRect(QRectF(4, 12, 24, 11), 2, 2);
        p.drawRect(QRectF(10, 19, 12, 9));
        p.drawLine(QPointF(13, 23), QPointF(19, 23));
        p.drawPoint(QPointF(24, 16));
    } else {
        p.drawPolyline(QPolygonF({QPointF(18, 4), QPointF(6, 4), QPointF(6, 28), QPointF(24, 28), QPointF(24, 21)}));
        p.drawLine(QPointF(10, 11), QPointF(16, 11));
        p.drawLine(QPointF(10, 16), QPointF(16, 16));
        p.drawLine(QPointF(14, 21), QPointF(29, 21));
        p.drawPolyline(QPolygonF({QPointF(24, 16), QPointF(29, 21), QPointF(24, 26)}));
    }
    p.end();
    return QIcon(pix);
}

// A new item for each text; the columns listed in right are right-aligned. setItem replaces any
// item already in that cell.
void setRow(QTableWidget *g, int row, const QStringList &texts, const QList<int> &right = {})
{
    for (int column = 0; column < texts.size(); ++column) {
        auto *item = new QTableWidgetItem(texts.at(column));
        if (right.contains(column))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->setItem(row, column, item);
    }
}

} // namespace

TFormEmissoes::TFormEmissoes(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FormEmissoes"));
    setWindowTitle(QString());
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    setFont(fonts::segoeUi(12));
    resize(980, 600);
    setMinimumSize(720, 420);

    const auto header = quorvel::ui::headerBand(this, QStringLiteral("Emissões"), 347);

    // The period.
    auto *filter = new QWidget(this);
    filter->setObjectName(QStringLiteral("pnlFiltro"));
    filter->setAutoFillBackground(true);
    filter->setFixedHeight(57);
    quorvel::ui::setColor(filter, QPalette::Window, kSearchGrey);
    auto *lblMostrar = new QLabel(QStringLiteral("&Período"), filter);
    cbPeriodo = new QComboBox(filter);
    cbPeriodo->setObjectName(QStringLiteral("cbPeriodo"));
    cbPeriodo->addItems({QStringLiteral("Hoje"), QStringLiteral("Este mês"), QStringLiteral("Período escolhido")});
    lblMostrar->setBuddy(cbPeriodo);
    auto *lblDe = new QLabel(QStringLiteral("&De"), filter);
    dtDe = new QDateEdit(filter);
    dtDe->setObjectName(QStringLiteral("dtDe"));
    lblDe->setBuddy(dtDe);
    auto *lblAte = new QLabel(QStringLiteral("&Até"), filter);
    dtAte = new QDateEdit(filter);
    dtAte->setObjectName(QStringLiteral("dtAte"));
    lblAte->setBuddy(dtAte);
    // Both dates start at today. With keyboard tracking off, dateChanged fires only once editing
    // is finished, so Listar runs once rather than on every keystroke.
    for (QDateEdit *d : {dtDe, dtAte}) {
        d->setDisplayFormat(kDay);
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
        d->setKeyboardTracking(false);
        d->setMinimumWidth(120);
    }
    lblPeriodo = new QLabel(filter);
    lblPeriodo->setObjectName(QStringLiteral("lblPeriodo"));
    auto *filterLayout = new QHBoxLayout(filter);
    filterLayout->setContentsMargins(32, 8, 16, 8);
    filterLayout->setSpacing(8);
    filterLayout->addWidget(lblMostrar);
    filterLayout->addWidget(cbPeriodo);
    filterLayout->addSpacing(16);
    filterLayout->addWidget(lblDe);
    filterLayout->addWidget(dtDe);
    filterLayout->addWidget(lblAte);
    filterLayout->addWidget(dtAte);
    filterLayout->addSpacing(16);
    filterLayout->addWidget(lblPeriodo, 1);
    // Every handler runs inside msg::guard, so a Failure thrown by Listar or by a button goes
    // through it.
    connect(cbPeriodo, &QComboBox::currentIndexChanged, this, [this] { msg::guard([this] { periodChanged(); }); });
    connect(dtDe, &QDateEdit::dateChanged, this, [this] { msg::guard([this] { Listar(); }); });
    connect(dtAte, &QDateEdit::dateChanged, this, [this] { msg::guard([this] { Listar(); }); });

    // The cards, and beside them the counts.
    grdEmissoes = grid(this, "grdEmissoes",
                       {QStringLiteral("Data e hora"), QStringLiteral("Código"), QStringLiteral("Nome"),
                        QStringLiteral("Via"), QStringLiteral("Impressão"), QStringLiteral("Operador"),
                        QStringLiteral("Estação"), QStringLiteral("Impressora"), QStringLiteral("Modelo")});
    grdPorDia = grid(this, "grdPorDia", {QStringLiteral("Dia"), QStringLiteral("Cartões")});
    grdPorOperador = grid(this, "grdPorOperador", {QStringLiteral("Operador"), QStringLiteral("Cartões")});
    auto *counts = new QWidget(this);
    auto *countsLayout = new QVBoxLayout(counts);
    countsLayout->setContentsMargins(0, 0, 0, 0);
    countsLayout->setSpacing(4);
    auto *lblDia = new QLabel(QStringLiteral("Por dia"), counts);
    lblDia->setFont(fonts::segoeUi(12, true));
    auto *lblOperador = new QLabel(QStringLiteral("Por operador"), counts);
    lblOperador->setFont(fonts::segoeUi(12, true));
    countsLayout->addWidget(lblDia);
    countsLayout->addWidget(grdPorDia, 1);
    countsLayout->addWidget(lblOperador);
    countsLayout->addWidget(grdPorOperador, 1);
    // The list gets three parts of the width and the counts one; neither side can be collapsed.
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splEmissoes"));
    split->addWidget(grdEmissoes);
    split->addWidget(counts);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({720, 240});
    split->setChildrenCollapsible(false);

    // Count and commands.
    QWidget *bottom = quorvel::ui::bottomBar(this);
    lblContagem = quorvel::ui::barCount(bottom);
    const auto barButton = [bottom](const char *name, const QString &caption, const QIcon &icon,
                                    const QKeySequence &key, const QString &tip) {
        return quorvel::ui::barCommand(bottom, name, caption, icon, key, tip);
    };
    BtImprimir = barButton("BtImprimir", QStringLiteral("Imprimir"), lineIcon(true),
                           QKeySequence(Qt::CTRL | Qt::Key_P), QStringLiteral("Visualiza e imprime a lista e as contagens"));
    BtExportar = barButton("BtExportar", QStringLiteral("Exportar CSV"), lineIcon(false),
                           QKeySequence(Qt::CTRL | Qt::Key_S),
                           QStringLiteral("Grava a lista num arquivo CSV para planilha"));
    BtFechar = barButton("BtFechar", QStringLiteral("Fechar"), QIcon(QStringLiteral(":/cadastro/5-fechar.png")),
                         QKeySequence(Qt::Key_Escape), QStringLiteral("Fecha a janela"));
    // Print and export go through msg::guard; Fechar just closes the window.
    connect(BtImprimir, &QToolButton::clicked, this, [this] { msg::guard([this] { BtImprimirClick(); }); });
    connect(BtExportar, &QToolButton::clicked, this, [this] { msg::guard([this] { BtExportarClick(); }); });
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);
    auto *bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(14, 3, 3, 3);
    bar->addWidget(lblContagem, 1);
    bar->addWidget(BtImprimir);
    bar->addWidget(BtExportar);
    bar->addWidget(BtFechar);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(header.band);
    outer->addWidget(header.line);
    outer->addWidget(filter);
    auto *middle = new QWidget(this);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(8, 8, 8, 8);
    middleLayout->addWidget(split);
    outer->addWidget(middle, 1);
    outer->addWidget(bottom);

    setTabOrder(cbPeriodo, dtDe);
    setTabOrder(dtDe, dtAte);
    setTabOrder(dtAte, grdEmissoes);
    setTabOrder(grdEmissoes, grdPorDia);
    setTabOrder(grdPorDia, grdPorOperador);
    setTabOrder(grdPorOperador, BtImprimir);
    setTabOrder(BtImprimir, BtExportar);
    setTabOrder(BtExportar, BtFechar);

    // Centred on the primary screen's available area; this is skipped when there is no screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    quorvel::ui::system::showEmptyCaption(this);
    // Only sets whether the date edits are enabled. The window is not visible yet, so the list is
    // first loaded by FormShow.
    periodChanged();
}

TFormEmissoes::~TFormEmissoes() = default;

void TFormEmissoes::FormShow()
{
    Listar();
    cbPeriodo->setFocus();
}

void TFormEmissoes::periodChanged()
{
    const bool chosen = cbPeriodo->currentIndex() == Chosen;
    dtDe->setEnabled(chosen);
    dtAte->setEnabled(chosen);
    // Only when visible, so that nothing is queried during construction.
    if (isVisible())
        Listar();
}

void TFormEmissoes::Listar()
{
    const QDate today = QDate::currentDate();
    // Today ("Hoje") is the default: both ends are today.
    QDate first = today, last = today;
    switch (cbPeriodo->currentIndex()) {
    case ThisMonth:
        first = QDate(today.year(), today.month(), 1);
        // The first of the next month minus one day gives the last day; for a 30-day month, that
        // is the 30th.
        last = first.addMonths(1).addDays(-1);
        break;
    case Chosen:
        // min and max give a valid range even when De is after Até.
        first = std::min(dtDe->date(), dtAte->date());
        last = std::max(dtDe->date(), dtAte->date());
        break;
    default:
        break;
    }
    // Reset before the query, so that if the query fails the list is empty and shows the new
    // period.
    m_issues = {};
    m_issues.first = first;
    m_issues.last = last;
    lblPeriodo->setText(QStringLiteral("Crachás emitidos %1").arg(m_issues.periodText()));
    if (!DM)
        throw quorvel::Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    try {
        // Fails with a message when the history is unavailable.
        if (!PrintHistory::available(DM->FDConn))
            throw quorvel::Failure(QStringLiteral("Histórico de emissões desligado: execute o quorvel-setup."));
        m_issues.cards = PrintHistory::issuedBetween(DM->FDConn, first, last);
    } catch (...) {
        fill();
        throw;
    }
    fill();
}

void TFormEmissoes::fill()
{
    const QList<IssuedCard> &cards = m_issues.cards;
    grdEmissoes->setRowCount(int(cards.size()));
    for (int row = 0; row < cards.size(); ++row) {
        const IssuedCard &c = cards.at(row);
        // The Código and Via columns are right-aligned.
        setRow(grdEmissoes, row,
               {c.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")), QString::number(c.code), c.holderName,
                PrintHistory::ordinal(c.copy), TFormEmissoesTitular::kindText(c.batch), c.operatorName, c.desk,
                c.printerName, c.templateName},
               {1, 3});
    }
    const auto days = m_issues.perDay();
    grdPorDia->setRowCount(int(days.size()));
    for (int row = 0; row < days.size(); ++row)
        setRow(grdPorDia, row, {days.at(row).first.toString(kDay), QString::number(days.at(row).second)}, {1});
    const auto who = m_issues.perOperator();
    grdPorOperador->setRowCount(int(who.size()));
    for (int row = 0; row < who.size(); ++row)
        setRow(grdPorOperador, row, {who.at(row).first, QString::number(who.at(row).second)}, {1});
    // Columns are sized only when there are rows, and Nome gets at least 220 px.
    if (!cards.isEmpty()) {
        grdEmissoes->resizeColumnsToContents();
        grdEmissoes->setColumnWidth(2, std::max(grdEmissoes->columnWidth(2), 220));
    }
    const qsizetype n = cards.size();
    // Singular, plural or none, by count.
    lblContagem->setText(n == 0   ? QStringLiteral("Nenhum crachá emitido no período.")
                         : n == 1 ? QStringLiteral("1 crachá emitido no período.")
                                  : QStringLiteral("%1 crachás emitidos no período.").arg(n));
    // Nothing to print or export when the list is empty.
    BtImprimir->setEnabled(n > 0);
    BtExportar->setEnabled(n > 0);
}

void TFormEmissoes::BtImprimirClick()
{
    const quorvel::registration::IssuesPages pages(m_issues);
    quorvel::report::showPreview(pages, quorvel::printing::previewSettingsPath(), this);
}

void TFormEmissoes::exportTo(const QString &path) const
{
    // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves any
    // existing file as it was and throws with the path and the error text.
    QSaveFile file(path);
    const QByteArray bytes = m_issues.csv();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw quorvel::Failure(QStringLiteral("Não foi possível gravar \"%1\": %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
}

void TFormEmissoes::BtExportarClick()
{
    // Suggested file in Documents, named after the listed period in yyyy-MM-dd form.
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(QStringLiteral("Emissoes-%1-a-%2.csv")
                          .arg(m_issues.first.toString(QStringLiteral("yyyy-MM-dd")),
                               m_issues.last.toString(QStringLiteral("yyyy-MM-dd"))));
    QFileDialog dialog(this, QStringLiteral("Exportar CSV"), suggested,
                       QStringLiteral("Planilha CSV (*.csv)"));
    dialog.setObjectName(QStringLiteral("SaveDialogCsv"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // Qt's own dialog rather than the platform's.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(suggested);
    // Cancelling, or selecting no file, does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    exportTo(path);
    // The count text is replaced by the path until the next fill.
    lblContagem->setText(QStringLiteral("Lista gravada em %1").arg(QDir::toNativeSeparators(path)));
}

namespace quorvel::registration {

void openIssues()
{
    // FormShow is passed as the callback; it reloads the list and focuses the period combo.
    TAcoes::OpcaoClick(FormEmissoes, [](TFormEmissoes *window) { window->FormShow(); });
}

} // namespace quorvel::registration
