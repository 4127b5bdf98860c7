/*
 * Collects page warnings from a WarningSource in time slices on the event loop and lists them. The
 * constructor builds the title, list, progress and hint labels and starts a zero-interval
 * single-shot timer; each timeout runs step, which checks pages from m_next until the slice is
 * used up, appends warnings and list items, refreshes the title, then either restarts the timer or
 * emits finished. The widget stays hidden until the first warning arrives, and clicking or
 * activating an item emits pageChosen with its 0-based page.
 */
#include "platform/report/PreviewWarnings.h"

#include "platform/Failure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel::report {

namespace {
// Each turn of the event loop looks at pages for about this long, so paging
// and zooming stay smooth while a long run is being checked.
constexpr int kSliceMs = 12;
} // namespace

TPreviewWarnings::TPreviewWarnings(const WarningSource &source, QWidget *parent)
    : QWidget(parent), m_source(source), m_count(std::max(0, source.pageCount()))
{
    setObjectName(QStringLiteral("pnlAvisos"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblAvisos"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstAvisos"));
    m_list->setWordWrap(true);
    m_list->setUniformItemSizes(false);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setIconSize(QSize(16, 16));
    m_list->setSpacing(1);

    auto *hint = new QLabel(QStringLiteral("Clique num aviso para ver o cartão. Os avisos não impedem a impressão."),
                            this);
    hint->setObjectName(QStringLiteral("lblAvisosDica"));
    hint->setWordWrap(true);
    hint->setForegroundRole(QPalette::PlaceholderText);

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("lblAvisosProgresso"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_title);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_progress);
    layout->addWidget(hint);

    connect(m_list, &QListWidget::itemClicked, this, &TPreviewWarnings::choose);
    connect(m_list, &QListWidget::itemActivated, this, &TPreviewWarnings::choose);

    // Hidden until there is something to say.
    setVisible(false);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &TPreviewWarnings::step);
    // With no pages the timer never starts, so finished is never emitted and the widget stays
    // hidden.
    if (m_count > 0)
        m_timer->start();
}

QSize TPreviewWarnings::sizeHint() const
{
    // A fixed preferred width of 300 pixels; the height comes from the layout.
    return QSize(300, QWidget::sizeHint().height());
}

void TPreviewWarnings::step()
{
    QElapsedTimer clock;
    clock.start();
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const bool hadAny = !m_warnings.isEmpty();
    // Pages are checked until kSliceMs have passed; page 0 is always taken even if the slice is
    // already over.
    while (m_next < m_count && (m_next == 0 || clock.elapsed() < kSliceMs)) {
        const int page = m_next++;
        QStringList lines;
        // Nothing throws through the event loop; a failed check ends the
        // checking with one line that says so, and the preview goes on.
        try {
            lines = m_source.warnings(page);
        } catch (const std::exception &e) {
            // A Failure's own message is preferred over what() when the exception is one.
            const auto *failure = dynamic_cast<const Failure *>(&e);
            lines = {QStringLiteral("a verificação dos cartões parou aqui: %1")
                         .arg(failure ? failure->message() : QString::fromLocal8Bit(e.what()))};
            // Setting m_next to the count ends this loop and makes isFinished true, so no later
            // page is checked.
            m_next = m_count;
        } catch (...) {
            lines = {QStringLiteral("a verificação dos cartões parou aqui")};
            m_next = m_count;
        }
        for (const QString &text : std::as_const(lines)) {
            m_warnings.append(PreviewWarning{page, text});
            auto *item = new QListWidgetItem(icon, QStringLiteral("Página %1 — %2").arg(page + 1).arg(text), m_list);
            // The 0-based page rides on the item for choose.
            item->setData(Qt::UserRole, page);
            item->setToolTip(item->text());
        }
    }
    // Shown only on the slice that adds the first warning.
    if (!hadAny && !m_warnings.isEmpty())
        setVisible(true);
    updateTitle();
    if (isFinished())
        Q_EMIT finished();
    else
        m_timer->start();
}

void TPreviewWarnings::updateTitle()
{
    const qsizetype n = m_warnings.size();
    QSet<int> pages;
    // Distinct pages: warnings on pages 2, 2 and 5 read as 3 warnings on 2 cards.
    for (const PreviewWarning &w : std::as_const(m_warnings))
        pages.insert(w.page);
    m_title->setText(n == 1 ? QStringLiteral("1 aviso antes de imprimir")
                            : QStringLiteral("%1 avisos antes de imprimir, em %2 %3")
                                  .arg(n)
                                  .arg(pages.size())
                                  .arg(pages.size() == 1 ? QStringLiteral("cartão") : QStringLiteral("cartões")));
    // After 40 of 120 pages the line reads 40 of 120; it is hidden once every page is checked.
    m_progress->setText(isFinished() ? QString()
                                     : QStringLiteral("Verificando os cartões… %1 de %2").arg(m_next).arg(m_count));
    m_progress->setVisible(!isFinished());
}

void TPreviewWarnings::choose(QListWidgetItem *item)
{
    // Both a click and activation by keyboard or double click arrive here.
    if (item)
        Q_EMIT pageChosen(item->data(Qt::UserRole).toInt());
}

} // namespace quorvel::report
