/*
 * Builds the renewals window and keeps its list in step with the date. A day-count spin box sets a
 * period counted from today. Listar streams the matching holders from qryRenovacoes into a
 * SearchListModel, which is shown in a grid whose delegate paints passed validities dark red.
 * updateCount recounts passed and still-valid rows on every model reset and selection change. The
 * mark command sends the selected rows' codes, or the whole period in one statement when nothing
 * is selected, and then reads the list again. A one-minute timer and window activation both call
 * readAgainIfDayChanged. m_today and m_days are set only in Listar and are read by limit(), the
 * delegate and updateCount.
 */
#include "registration/uRenovacoes.h"

#include "app/core/ClassAuxiliar.h"
#include "app/core/Messages.h"
#include "data/PrintMarks.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "platform/Failure.h"
#include "platform/ui/Colors.h"
#include "platform/ui/EvMsgDlg.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/SystemIntegration.h"
#include "registration/ListGrid.h"
#include "registration/SearchListModel.h"
#include "app/core/WindowBars.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// Q_INIT_RESOURCE has to be used outside any namespace, so this wrapper sits outside the anonymous
// namespace; the constructor calls it before loading any ":/" picture.
static void initRenewalResources()
{
    Q_INIT_RESOURCE(registration);
}

// A guarded global: QPointer turns null when the window is destroyed. openRenewals hands it to
// TAcoes::OpcaoClick.
QPointer<TFormRenovacoes> FormRenovacoes;

namespace {

using quorvel::data::Query;
using quorvel::registration::SearchListModel;
namespace fonts = quorvel::ui::fonts;
namespace msg = quorvel::messages;

using quorvel::ui::kBarColor;
const QColor kSearchGrey(0xE1, 0xE1, 0xE1);
const QColor kPassed(0xB0, 0x00, 0x00);

// Only the first ten characters are parsed, so a stored value with a time after the yyyy-MM-dd
// part still reads as a date. Shorter or differently formatted text gives an invalid QDate, which
// callers count as not passed.
QDate storedDate(const QString &stored)
{
    return QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
}

// plural(1, "titular", "titulares") gives "1 titular" and plural(3, ...) gives "3 titulares"; zero
// takes the many form.
QString plural(qsizetype n, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
}

// Zebra rows, and the holders whose validity has already passed in dark red.
class RenewalDelegate : public quorvel::registration::ZebraDelegate
{
public:
    RenewalDelegate(const TFormRenovacoes *window, QObject *parent)
        : ZebraDelegate(parent), m_window(window)
    {
    }

protected:
    // Zebra colours come first. A row whose VALIDADE is before the window's today() then gets dark
    // red text, and a light red for highlighted text so it stays readable on the selection.
    // Comparing against the day the list was read, not the clock, keeps these colours matching
    // updateCount's count.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        ZebraDelegate::initStyleOption(option, index);
        // The cast relies on this delegate being set only on a view whose model is a
        // SearchListModel, as the constructor does with dsRenovacoes.
        const auto *model = static_cast<const SearchListModel *>(index.model());
        const QDate validity = storedDate(model->storedText(index.row(), model->columnOf(QStringLiteral("VALIDADE"))));
        if (validity.isValid() && validity < m_window->today()) {
            option->palette.setColor(QPalette::Text, kPassed);
            option->palette.setColor(QPalette::HighlightedText, QColor(0xFF, 0xD0, 0xD0));
        }
    }

private:
    // Not owned: the delegate is parented to DBGrid1, a child of this window, so the window
    // outlives it.
    const TFormRenovacoes *m_window;
};

} // namespace

TFormRenovacoes::TFormRenovacoes(QWidget *parent) : QWidget(parent)
{
    initRenewalResources();
    setObjectName(QStringLiteral("FormRenovacoes"));
    setWindowTitle(QString());
    setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
    setFont(fonts::segoeUi(12));
    resize(760, 520);
    setMinimumSize(560, 360);

    EvMsgDlg1 = new quorvel::ui::TEvMsgDlg(this);
    EvMsgDlg1->setObjectName(QStringLiteral("EvMsgDlg1"));
    EvMsgDlg1->messageFont = fonts::tahoma(11);
    EvMsgDlg1->buttonFont = fonts::tahoma(11);

    // Header band and the yellow line, as in the registration window.
    const auto header = quorvel::ui::headerBand(this, QStringLiteral("Renovações"), 347);
    PnlTop = header.band;
    lblTitle = header.title;
    QWidget *yellow = header.line;

    // The period.
    pnlFiltro = new QWidget(this);
    pnlFiltro->setObjectName(QStringLiteral("pnlFiltro"));
    pnlFiltro->setAutoFillBackground(true);
    pnlFiltro->setFixedHeight(57);
    quorvel::ui::setColor(pnlFiltro, QPalette::Window, kSearchGrey);
    lblDias = new QLabel(QStringLiteral("Validade vencida ou vencendo em até"), pnlFiltro);
    lblDias->setObjectName(QStringLiteral("lblDias"));
    lblDias->move(32, 6);
    lblDias->adjustSize();
    spnDias = new QSpinBox(pnlFiltro);
    spnDias->setObjectName(QStringLiteral("spnDias"));
    // A value of 0 makes limit() equal to the read day. The top of the range allows about ten
    // years ahead.
    spnDias->setRange(0, 3650);
    spnDias->setValue(kDefaultDays);
    spnDias->setSuffix(QStringLiteral(" dias"));
    spnDias->setKeyboardTracking(false); // the list is read once the number is typed
    spnDias->setGeometry(32, 24, 110, 24);
    lblPeriodo = new QLabel(pnlFiltro);
    lblPeriodo->setObjectName(QStringLiteral("lblPeriodo"));
    lblPeriodo->setGeometry(160, 24, 560, 24);
    // With keyboard tracking off, each finished edit or arrow step rereads once. The guard turns a
    // failing read into a message box instead of letting it leave the slot.
    connect(spnDias, &QSpinBox::valueChanged, this, [this] { msg::guard([this] { Listar(); }); });

    // The list.
    dsRenovacoes = new SearchListModel(this);
    dsRenovacoes->setObjectName(QStringLiteral("dsRenovacoes"));
    DBGrid1 = new quorvel::registration::SearchGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->horizontalHeader()->setSectionsMovable(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setModel(dsRenovacoes);
    DBGrid1->setItemDelegate(new RenewalDelegate(this, DBGrid1));
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setTabKeyNavigation(false); // Tab goes on to the commands
    // The selection is kept by row, and sorting reorders rows. Clearing it keeps a later mark from
    // hitting other holders, and with nothing selected the mark command falls back to the whole
    // list.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        DBGrid1->setHighlightedTitle(column);
        DBGrid1->clearSelection();
        dsRenovacoes->setSortColumn(column);
    });
    // Both signals recount, so the label follows selections and rereads alike.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateCount(); });
    connect(dsRenovacoes, &QAbstractItemModel::modelReset, this, [this] { updateCount(); });

    // Count and commands.
    pnlBottom = quorvel::ui::bottomBar(this);
    lblContagem = quorvel::ui::barCount(pnlBottom);
    const auto barButton = [this](const char *name, const QString &caption, const QString &icon) {
        QToolButton *b = quorvel::ui::barButton(pnlBottom, name);
        b->setText(caption);
        b->setIcon(QIcon(icon));
        b->setFixedHeight(43);
        return b;
    };
    BtMarcar = barButton("BtMarcar", QStringLiteral("Marcar para Impressão"), QStringLiteral(":/cadastro/4-gravar.png"));
    BtMarcar->setToolTip(QStringLiteral("Marca para a Impressão Geral os titulares selecionados na lista, "
                                        "ou todos os da lista quando nenhum está selecionado"));
    BtFechar = barButton("BtFechar", QStringLiteral("Fechar"), QStringLiteral(":/cadastro/5-fechar.png"));
    connect(BtMarcar, &QToolButton::clicked, this, [this] { msg::guard([this] { BtMarcarClick(); }); });
    connect(BtFechar, &QToolButton::clicked, this, &QWidget::close);
    auto *bar = new QHBoxLayout(pnlBottom);
    bar->setContentsMargins(14, 3, 3, 3);
    bar->addWidget(lblContagem, 1);
    bar->addWidget(BtMarcar);
    bar->addWidget(BtFechar);

    // Without DM the query gets no connection; BtMarcarClick checks DM on its own before marking.
    qryRenovacoes = new Query(DM ? &DM->FDConn : nullptr, QStringLiteral("qryRenovacoes"), this);
    qryRenovacoes->setSql(QString::fromUtf8(quorvel::data::statements::kRenewals));

    // A window left open past midnight lists the new day's period.
    tmrDia = new QTimer(this);
    tmrDia->setObjectName(QStringLiteral("tmrDia"));
    // Once a minute, so a date change under an open, visible window is caught at most about a
    // minute late.
    tmrDia->setInterval(60 * 1000);
    connect(tmrDia, &QTimer::timeout, this, [this] { msg::guard([this] { readAgainIfDayChanged(); }); });
    tmrDia->start();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(PnlTop);
    outer->addWidget(yellow);
    outer->addWidget(pnlFiltro);
    outer->addWidget(DBGrid1, 1);
    outer->addWidget(pnlBottom);

    // Centres the window on the primary screen's free area, using the size set by resize above.
    // Nothing moves when there is no screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    quorvel::ui::system::showEmptyCaption(this);
    // The model starts empty, so the label reads "Nenhum titular a renovar." and BtMarcar starts
    // disabled.
    updateCount();
}

TFormRenovacoes::~TFormRenovacoes() = default;

void TFormRenovacoes::FormShow()
{
    // Each open or bring-back through openRenewals reads the list afresh.
    Listar();
}

void TFormRenovacoes::Listar()
{
    // Today and the day count are fixed first. The label, the LIMITE parameter, the delegate and
    // updateCount then share one period even if midnight passes during the read; for example, 30
    // days puts the limit 30 days after the read day.
    m_today = QDate::currentDate();
    m_days = spnDias->value();
    lblPeriodo->setText(QStringLiteral("Hoje é %1; listados os vencidos e os que vencem até %2.")
                            .arg(m_today.toString(QStringLiteral("dd/MM/yyyy")),
                                 limit().toString(QStringLiteral("dd/MM/yyyy"))));
    // The previous query and rows are dropped before the new limit is bound.
    qryRenovacoes->close();
    dsRenovacoes->clear();
    qryRenovacoes->setDate(QStringLiteral("LIMITE"), limit());
    // beginRows runs at the first streamed row, taking the query's field names at that point; this
    // flag records whether it has run.
    m_listStarted = false;
    try {
        qryRenovacoes->openStreaming([this](const quorvel::data::StreamRow &row) {
            if (!m_listStarted) {
                dsRenovacoes->beginRows(qryRenovacoes->fieldNames());
                m_listStarted = true;
            }
            dsRenovacoes->addRow(row);
        });
    } catch (...) {
        // On a failed read, an open batch is ended and the model is emptied, so the grid never
        // shows a half-read list. The exception is rethrown for the caller's guard to show.
        if (m_listStarted)
            dsRenovacoes->endRows();
        m_listStarted = false;
        qryRenovacoes->close();
        dsRenovacoes->clear();
        throw;
    }
    // An empty result still goes through beginRows and endRows, so the model gets its columns with
    // no rows.
    if (!m_listStarted)
        dsRenovacoes->beginRows(qryRenovacoes->fieldNames());
    m_listStarted = false;
    // The header is read before endRows, while it still holds the previous read's sections. Zero
    // means no columns were ever shown, so default widths are set only on the first read, and
    // later reads keep widths the operator dragged.
    const bool firstColumns = DBGrid1->horizontalHeader()->count() == 0;
    dsRenovacoes->endRows();
    if (firstColumns) {
        static const std::pair<const char *, int> widths[] = {{"ID", 70}, {"NOME", 300}, {"SETOR", 180}, {"VALIDADE", 90}};
        for (const auto &[field, width] : widths) {
            const int column = dsRenovacoes->columnOf(QLatin1String(field));
            // Fields missing from the result have no column (columnOf gives -1) and are skipped.
            if (column >= 0)
                DBGrid1->setColumnWidth(column, width);
        }
    }
    // Nothing selected: the command then marks the whole list.
    DBGrid1->clearSelection();
    // Called directly as well, since clearSelection may not emit selectionChanged when nothing was
    // selected.
    updateCount();
}

// Maps rows to codes in the given order, and an empty row list gives an empty list. One row whose
// code does not parse throws a Failure naming its ID and NOME text, so the caller gets no codes at
// all rather than part of them.
QList<qint64> TFormRenovacoes::codesOf(const QList<int> &rows) const
{
    QList<qint64> codes;
    for (const int row : rows) {
        const auto code = dsRenovacoes->codeAt(row);
        // Marking some other set than the one shown would mark the wrong holders.
        if (!code)
            throw quorvel::Failure(
                QStringLiteral("O Código \"%1\" de %2 não é um número inteiro válido; nenhum titular foi marcado.")
                    .arg(dsRenovacoes->storedText(row, dsRenovacoes->columnOf(QStringLiteral("ID"))),
                         dsRenovacoes->storedText(row, dsRenovacoes->columnOf(QStringLiteral("NOME")))));
        codes << *code;
    }
    return codes;
}

QList<qint64> TFormRenovacoes::listedCodes() const
{
    // Every model row, top to bottom.
    QList<int> rows;
    for (int row = 0; row < dsRenovacoes->rowCount(); ++row)
        rows << row;
    return codesOf(rows);
}

QList<qint64> TFormRenovacoes::selectedCodes() const
{
    QList<int> rows;
    for (const QModelIndex &index : DBGrid1->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows follows selection order; sorting makes the codes follow the grid's order.
    std::sort(rows.begin(), rows.end());
    return codesOf(rows);
}

void TFormRenovacoes::updateCount()
{
    // Rows with a VALIDADE before m_today count as passed, and all others, unreadable dates
    // included, as "a vencer". For example, 5 rows with 2 passed read "5 titulares: 2 com a
    // validade vencida, 3 a vencer", and one selected row adds " — 1 selecionado".
    const int column = dsRenovacoes->columnOf(QStringLiteral("VALIDADE"));
    const int rows = dsRenovacoes->rowCount();
    int passed = 0;
    for (int row = 0; row < rows; ++row) {
        const QDate validity = storedDate(dsRenovacoes->storedText(row, column));
        if (validity.isValid() && validity < m_today)
            ++passed;
    }
    QString text;
    if (rows == 0) {
        text = QStringLiteral("Nenhum titular a renovar.");
    } else {
        text = QStringLiteral("%1: %2 com a validade vencida, %3 a vencer")
                   .arg(plural(rows, "titular", "titulares"))
                   .arg(passed)
                   .arg(rows - passed);
        const qsizetype selected = DBGrid1->selectionModel()->selectedRows().size();
        if (selected > 0)
            text += QStringLiteral(" — %1").arg(plural(selected, "selecionado", "selecionados"));
    }
    lblContagem->setText(text);
    // Marking needs at least one listed row.
    BtMarcar->setEnabled(rows > 0);
}

bool TFormRenovacoes::readAgainIfDayChanged()
{
    // Nothing happens while the window is hidden, before the first read (m_today invalid), or on
    // the same day. Otherwise the list is reread and true tells BtMarcarClick to stop.
    if (!isVisible() || !m_today.isValid() || QDate::currentDate() == m_today)
        return false;
    Listar();
    return true;
}

void TFormRenovacoes::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Coming back to the window after midnight rereads at once instead of waiting for the timer.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        msg::guard([this] { readAgainIfDayChanged(); });
}

void TFormRenovacoes::BtMarcarClick()
{
    if (!DM)
        throw quorvel::Failure(QStringLiteral("A conexão com o banco de dados não está aberta."));
    // The list shown was of another day's period: the operator sees the new one first.
    if (readAgainIfDayChanged()) {
        EvMsgDlg1->MsgInformation(
            QStringLiteral("A data mudou para %1 e a lista foi lida de novo; nenhum titular foi marcado. Confira a "
                           "lista e clique em Marcar para Impressão outra vez.")
                .arg(m_today.toString(QStringLiteral("dd/MM/yyyy"))));
        return;
    }
    // The whole list only when nothing is selected: then the list's own
    // period, in one statement, not the codes read when it was shown.
    const bool selection = !DBGrid1->selectionModel()->selectedRows().isEmpty();
    qint64 wanted = 0;
    qint64 marked = 0;
    if (selection) {
        const QList<qint64> codes = selectedCodes();
        // codesOf throws on a bad code, so this return covers only a selection that yields no
        // rows.
        if (codes.isEmpty())
            return;
        // wanted counts the codes sent, so the message can say whether some were already marked.
        wanted = codes.size();
        marked = quorvel::data::markForPrinting(DM->FDConn, codes);
    } else {
        // With an empty list there is nothing to mark, and no message is shown.
        if (dsRenovacoes->rowCount() == 0)
            return;
        wanted = dsRenovacoes->rowCount();
        // The whole period is marked in one statement using limit(). wanted is the number of rows
        // shown.
        marked = quorvel::data::markRenewals(DM->FDConn, limit());
    }
    // The holders it marked; one already marked is not counted again.
    QString text;
    // With wanted 5 and marked 3 the text is "3 titulares marcados para impressão; os demais já
    // estavam marcados."; with 1 of 1 it is "1 titular marcado para impressão.".
    if (marked == 0)
        text = QStringLiteral("Nenhum titular foi marcado: já estavam marcados para impressão.");
    else
        text = (marked == 1 ? QStringLiteral("1 titular marcado para impressão")
                            : QStringLiteral("%1 titulares marcados para impressão").arg(marked))
               + (marked < wanted ? QStringLiteral("; os demais já estavam marcados.") : QStringLiteral("."));
    EvMsgDlg1->MsgInformation(text);
    // The list is reread after marking, which also clears the selection.
    Listar();
}

namespace quorvel::registration {

void openRenewals()
{
    // FormShow runs on the window OpcaoClick hands back, whether it is new or an existing one.
    TAcoes::OpcaoClick(FormRenovacoes, [](TFormRenovacoes *window) { window->FormShow(); });
}

} // namespace quorvel::registration
