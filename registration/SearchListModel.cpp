#include "registration/SearchListModel.h"

#include "data/DatabaseError.h"

#include <QDate>
#include <algorithm>
#include <numeric>

namespace quorvel::registration {

namespace {

enum Kind { Text, Number, Date, Flag, Picture };

int kindOf(const QString &field)
{
    const QString f = field.toUpper();
    if (f == QLatin1String("ID"))
        return Number;
    if (f == QLatin1String("DATA_ADMISSAO") || f == QLatin1String("DATA_NASC") || f == QLatin1String("VALIDADE"))
        return Date;
    if (f == QLatin1String("IMPRIME"))
        return Flag;
    if (f == QLatin1String("FOTO"))
        return Picture;
    return Text;
}

QString dateText(const QVariant &v)
{
    if (v.isNull())
        return {};
    const QString stored = v.toString();
    const QDate d = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : stored;
}

} // namespace

SearchListModel::SearchListModel(QObject *parent) : QAbstractTableModel(parent) {}

void SearchListModel::setRows(const QStringList &fields, QList<quorvel::data::QueryRow> rows)
{
    beginResetModel();
    m_fields = fields;
    m_rows = std::move(rows);
    m_kind.clear();
    for (const QString &f : m_fields)
        m_kind.append(kindOf(f));
    m_sortColumn = m_sortField.isEmpty() ? -1 : int(m_fields.indexOf(m_sortField));
    applySort();
    endResetModel();
}

void SearchListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_order.clear();
    endResetModel();
}

int SearchListModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SearchListModel::setSortColumn(int column)
{
    if (column < 0 || column >= m_fields.size() || column == m_sortColumn)
        return;
    beginResetModel();
    m_sortColumn = column;
    m_sortField = m_fields.at(column);
    applySort();
    endResetModel();
}

void SearchListModel::applySort()
{
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn < 0 || m_kind.value(m_sortColumn) == Picture)
        return;
    const int c = m_sortColumn;
    const int kind = m_kind.at(c);
    auto less = [&](int a, int b) {
        const QVariant &va = m_rows.at(a).values().at(c);
        const QVariant &vb = m_rows.at(b).values().at(c);
        // Empty values first, as an index puts them.
        if (va.isNull() || vb.isNull())
            return va.isNull() && !vb.isNull();
        if (kind == Number || kind == Flag)
            return va.toLongLong() < vb.toLongLong();
        return va.toString() < vb.toString(); // dates are stored year first
    };
    std::stable_sort(m_order.begin(), m_order.end(), less);
}

const quorvel::data::QueryRow &SearchListModel::record(int row) const
{
    if (row < 0 || row >= m_order.size())
        throw quorvel::data::DatabaseError(QStringLiteral("Nenhum registro selecionado na lista."));
    return m_rows.at(m_order.at(row));
}

void SearchListModel::removeRecordRow(int row)
{
    if (row < 0 || row >= m_order.size())
        return;
    beginRemoveRows({}, row, row);
    const int removed = m_order.at(row);
    m_order.remove(row);
    m_rows.removeAt(removed);
    for (int &i : m_order)
        if (i > removed)
            --i;
    endRemoveRows();
}

int SearchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_order.size());
}

int SearchListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant SearchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size() || index.column() >= m_fields.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
        return {};
    const int kind = m_kind.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return kind == Number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    const QVariant &v = m_rows.at(m_order.at(index.row())).values().value(index.column());
    switch (kind) {
    case Date:
        return dateText(v);
    case Flag:
        return v.isNull() ? QString() : (v.toLongLong() == 1 ? QStringLiteral("Sim") : QStringLiteral("Não"));
    case Picture:
        return photoPlaceholder();
    default:
        return v.isNull() ? QString() : v.toString();
    }
}

QVariant SearchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace quorvel::registration
