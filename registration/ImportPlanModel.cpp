/*
 * Presents an import plan as a five-column read-only table, building each cell's text, colour and
 * alignment only when the view asks. setPlan and clear swap the plan inside a model reset and drop
 * any earlier write. markWritten sets one flag so rows whose action is Insert or Update read as
 * written, then repaints every cell. The written flag outranks the colour rules, so a written row
 * keeps a colour only in its Outcome column.
 */
#include "registration/ImportPlanModel.h"

#include <QColor>

namespace quorvel::registration {

using importing::Action;

namespace {

// The foreground colours data() hands out: refused rows in every column, warnings in Notes,
// updates in Outcome, and written rows in Outcome.
const QColor kRefused(0xB0, 0x10, 0x20);
const QColor kWarned(0xA8, 0x55, 0x00);
const QColor kUpdated(0x00, 0x4E, 0x8C);
const QColor kWritten(0x1B, 0x6E, 0x20);

} // namespace

ImportPlanModel::ImportPlanModel(QObject *parent) : QAbstractTableModel(parent) {}

void ImportPlanModel::setPlan(const importing::Plan &plan)
{
    beginResetModel();
    m_plan = plan;
    // A new plan has not been written, so its rows show their planned action again.
    m_written = false;
    endResetModel();
}

void ImportPlanModel::clear()
{
    beginResetModel();
    m_plan = {};
    m_written = false;
    endResetModel();
}

void ImportPlanModel::markWritten()
{
    m_written = true;
    // Only the flag changed, so one dataChanged over the whole grid is enough; it is skipped on an
    // empty plan, where index(-1, …) would be invalid.
    if (!m_plan.rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_plan.rows.size()) - 1, ColumnCount - 1));
}

int ImportPlanModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_plan.rows.size());
}

int ImportPlanModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportPlanModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_plan.rows.size())
        return {};
    const importing::PlanRow &r = m_plan.rows.at(index.row());
    // Refused and other non-writing rows keep their planned text and colour even after
    // markWritten.
    const bool written = m_written && (r.action == Action::Insert || r.action == Action::Update);
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell's text, so a long Notes cell can be read in full.
    case Qt::ToolTipRole:
        switch (index.column()) {
        case Line: return r.line;
        case Code: return m_plan.codeText(r);
        case Name: return m_plan.name(r);
        case Outcome:
            if (written)
                return r.action == Action::Insert ? QStringLiteral("Gravado") : QStringLiteral("Atualizado");
            return importing::actionText(r.action);
        case Notes: {
            QStringList notes = m_plan.reasons(r);
            // Changes are listed only when the row counts changed fields; e.g. one reason, two
            // changes and a warning read "reason; Muda: a, b; Aviso: w".
            if (r.changed != 0)
                notes.append(QStringLiteral("Muda: ") + m_plan.changes(r).join(QStringLiteral(", ")));
            for (const QString &warning : m_plan.warnings(r))
                notes.append(QStringLiteral("Aviso: ") + warning);
            return notes.join(QStringLiteral("; "));
        }
        }
        return {};
    case Qt::ForegroundRole:
        // Written rows return no colour outside Outcome, which drops the refused, warned and
        // updated tints.
        if (written)
            return index.column() == Outcome ? QVariant(kWritten) : QVariant();
        if (r.action == Action::Refuse)
            return kRefused;
        if (index.column() == Notes && r.warningCount > 0)
            return kWarned;
        if (index.column() == Outcome && r.action == Action::Update)
            return kUpdated;
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == Line || index.column() == Code ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant ImportPlanModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display titles are given; vertical headers and other roles get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Line: return QStringLiteral("Linha");
    case Code: return QStringLiteral("Código");
    case Name: return QStringLiteral("Nome");
    case Outcome: return QStringLiteral("Situação");
    case Notes: return QStringLiteral("Motivo / Avisos");
    }
    return {};
}

} // namespace quorvel::registration
