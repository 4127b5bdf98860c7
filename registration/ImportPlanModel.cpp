#include "registration/ImportPlanModel.h"

#include <QColor>

namespace quorvel::registration {

using importing::Action;

namespace {

const QColor kRefused(0xB0, 0x10, 0x20);
const QColor kWarned(0xA8, 0x55, 0x00);
const QColor kUpdated(0x00, 0x4E, 0x8C);
const QColor kWritten(0x1B, 0x6E, 0x20);

} // namespace

ImportPlanModel::ImportPlanModel(QObject *parent) : QAbstractTableModel(parent) {}

void ImportPlanModel::setPlan(const importing::Plan &plan)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(plan.rows.size());
    for (const importing::PlanRow &r : plan.rows) {
        QStringList notes = r.reasons;
        if (!r.changes.isEmpty())
            notes.append(QStringLiteral("Muda: ") + r.changes.join(QStringLiteral(", ")));
        for (const QString &warning : r.warnings)
            notes.append(QStringLiteral("Aviso: ") + warning);
        m_rows.append(Row{r.line, r.codeText, r.name, r.action, notes.join(QStringLiteral("; ")), !r.warnings.isEmpty(),
                          false});
    }
    endResetModel();
}

void ImportPlanModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ImportPlanModel::markWritten()
{
    for (Row &r : m_rows)
        r.written = r.action == Action::Insert || r.action == Action::Update;
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColumnCount - 1));
}

int ImportPlanModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ImportPlanModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ImportPlanModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case Line: return r.line;
        case Code: return r.code;
        case Name: return r.name;
        case Outcome:
            if (r.written)
                return r.action == Action::Insert ? QStringLiteral("Gravado") : QStringLiteral("Atualizado");
            return importing::actionText(r.action);
        case Notes: return r.notes;
        }
        return {};
    case Qt::ForegroundRole:
        if (r.written)
            return index.column() == Outcome ? QVariant(kWritten) : QVariant();
        if (r.action == Action::Refuse)
            return kRefused;
        if (index.column() == Notes && r.warned)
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
