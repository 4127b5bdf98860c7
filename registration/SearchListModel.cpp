#include "registration/SearchListModel.h"

#include "platform/Failure.h"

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

QString dateText(QStringView stored)
{
    const QDate d = QDate::fromString(stored.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : stored.toString();
}

} // namespace

SearchListModel::SearchListModel(QObject *parent) : QAbstractTableModel(parent) {}

void SearchListModel::beginRows(const QStringList &fields)
{
    if (fields.size() > kMaxColumns)
        throw quorvel::Failure(QStringLiteral("A lista de pesquisa tem colunas demais (%1).").arg(fields.size()));
    beginResetModel();
    m_filling = true;
    m_fields = fields;
    m_rows.clear();
    m_order.clear();
    m_kind.clear();
    m_scratch.reserve(512);
    for (const QString &f : m_fields)
        m_kind.append(kindOf(f));
}

void SearchListModel::addRow(const std::function<QVariant(int column)> &value)
{
    Row row;
    // Built in one reused buffer, then copied once at its exact size.
    m_scratch.resize(0);
    const int columns = int(m_fields.size());
    for (int c = 0; c < columns; ++c) {
        if (m_kind.at(c) != Picture) {
            const QVariant v = value(c);
            if (v.isNull())
                row.nulls |= 1u << c;
            else if (v.typeId() == QMetaType::QString)
                m_scratch += *static_cast<const QString *>(v.constData());
            else
                m_scratch += v.toString();
        }
        row.end[c] = quint32(m_scratch.size());
    }
    row.text = QString(m_scratch.constData(), m_scratch.size());
    m_rows.append(std::move(row));
}

void SearchListModel::endRows()
{
    m_filling = false;
    m_rows.squeeze();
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

QStringView SearchListModel::cell(const Row &row, int column) const
{
    const quint32 begin = column == 0 ? 0 : row.end[column - 1];
    return QStringView(row.text).mid(begin, row.end[column] - begin);
}

void SearchListModel::applySort()
{
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn < 0 || m_kind.value(m_sortColumn) == Picture)
        return;
    const int c = m_sortColumn;
    const bool numeric = m_kind.at(c) == Number || m_kind.at(c) == Flag;
    const quint32 bit = 1u << c;
    auto less = [&](int a, int b) {
        const Row &ra = m_rows.at(a);
        const Row &rb = m_rows.at(b);
        // Empty values first, as an index puts them.
        const bool na = ra.nulls & bit, nb = rb.nulls & bit;
        if (na || nb)
            return na && !nb;
        if (numeric)
            return cell(ra, c).toLongLong() < cell(rb, c).toLongLong();
        return cell(ra, c).compare(cell(rb, c)) < 0; // dates are stored year first
    };
    std::stable_sort(m_order.begin(), m_order.end(), less);
}

const SearchListModel::Row &SearchListModel::shown(int row) const
{
    if (row < 0 || row >= m_order.size())
        throw quorvel::Failure(QStringLiteral("Nenhum registro selecionado na lista."));
    return m_rows.at(m_order.at(row));
}

QString SearchListModel::storedText(int row, int column) const
{
    if (column < 0 || column >= m_fields.size())
        return {};
    return cell(shown(row), column).toString();
}

bool SearchListModel::isNull(int row, int column) const
{
    return column >= 0 && column < m_fields.size() && (shown(row).nulls & (1u << column));
}

qint32 SearchListModel::codeAt(int row) const
{
    return qint32(storedText(row, columnOf(QStringLiteral("ID"))).toLongLong());
}

void SearchListModel::removeRecordRow(int row)
{
    if (row < 0 || row >= m_order.size())
        return;
    beginRemoveRows({}, row, row);
    const int removed = m_order.at(row);
    m_order.remove(row);
    m_rows.remove(removed);
    for (int &i : m_order)
        if (i > removed)
            --i;
    endRemoveRows();
}

int SearchListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || m_filling ? 0 : int(m_order.size());
}

int SearchListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant SearchListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || m_filling || index.row() >= m_order.size() || index.column() >= m_fields.size())
        return {};
    const int kind = m_kind.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return kind == Number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (kind == Picture)
        return photoPlaceholder();
    const Row &row = m_rows.at(m_order.at(index.row()));
    if (row.nulls & (1u << index.column()))
        return QString();
    const QStringView text = cell(row, index.column());
    switch (kind) {
    case Date:
        return dateText(text);
    case Flag:
        return text.toLongLong() == 1 ? QStringLiteral("Sim") : QStringLiteral("Não");
    default:
        return text.toString();
    }
}

QVariant SearchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace quorvel::registration
