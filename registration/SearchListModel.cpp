/*
 * Keeps the rows of a search as raw UTF-8 bytes packed into large blocks, with a per-row table of
 * column end offsets and a null bitmask. Only the cells a view asks for become strings. Filling
 * runs beginRows, then addRow for each streamed row, then endRows; until endRows the model reports
 * no rows and no data. Sorting never moves rows: m_order maps each shown row to an index in
 * m_rows, and applySort rebuilds it after filling and on a new sort column. The sort is kept by
 * field name, so it carries over to later searches.
 */
#include "registration/SearchListModel.h"

#include "data/Code.h"
#include "platform/Failure.h"

#include <QDate>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace quorvel::registration {

namespace {

// The kind of a column decides both how its cells are shown and how they compare when sorting.
enum Kind { Text, Number, Date, Flag, Picture };

// Field names are matched ignoring case, so "id" gives Number; any name not listed here is Text.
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

// When the first ten bytes read as yyyy-MM-dd, the value is shown as dd/MM/yyyy and anything after
// them, such as a time, is dropped. Any other value is shown as stored.
QString dateText(QByteArrayView stored)
{
    const QDate d = QDate::fromString(QString::fromLatin1(stored.first(qMin<qsizetype>(10, stored.size()))),
                                      QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString::fromUtf8(stored);
}

} // namespace

SearchListModel::SearchListModel(QObject *parent) : QAbstractTableModel(parent) {}

void SearchListModel::beginRows(const QStringList &fields)
{
    // The limit exists because Row::end holds 16 offsets and nulls has one bit per column. The
    // check comes before beginResetModel, so a throw leaves the model as it was.
    if (fields.size() > kMaxColumns)
        throw quorvel::Failure(QStringLiteral("A lista de pesquisa tem colunas demais (%1).").arg(fields.size()));
    beginResetModel();
    m_filling = true;
    m_fields = fields;
    m_rows.clear();
    m_order.clear();
    m_kind.clear();
    // The old rows are dropped together with the blocks their text pointers point into.
    freeText();
    for (const QString &f : m_fields)
        m_kind.append(kindOf(f));
}

void SearchListModel::freeText()
{
    m_blocks.clear();
    m_next = m_blockEnd = nullptr;
}

// A new block for the row being built (its `used` bytes so far move along).
char *SearchListModel::startBlock(const char *row, qsizetype used, qsizetype need)
{
    constexpr qsizetype kBlock = 1 << 20;
    // The new block holds at least 1 MiB, or twice the row so far plus the new cell. For example,
    // 900 KB already used plus a 300 KB cell gives a 2.4 MB block.
    const qsizetype size = std::max(kBlock, 2 * (used + need));
    m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(size)));
    char *block = m_blocks.back().get();
    // The row's bytes so far are copied over so that each row's text stays contiguous in one
    // block, which cell() relies on. Earlier rows stay in the old block.
    if (used > 0)
        std::memcpy(block, row, size_t(used));
    m_next = block;
    m_blockEnd = block + size;
    return block;
}

void SearchListModel::addRow(const quorvel::data::StreamRow &value)
{
    Row row;
    // The row's text starts at the current free position; used counts this row's bytes.
    char *text = m_next;
    qsizetype used = 0;
    const int columns = int(m_fields.size());
    for (int c = 0; c < columns; ++c) {
        QByteArrayView cellText;
        // Photo columns are never read, so they add no bytes and their end offset equals the
        // previous column's.
        if (m_kind.at(c) != Picture) {
            // A failed read marks the cell null. Null and empty cells both take no bytes, so only
            // the null bit tells them apart.
            if (!value.read(c, &cellText)) {
                row.nulls |= 1u << c;
            } else if (!cellText.isEmpty()) {
                // At first m_next and m_blockEnd are both null, so the free space is zero and the
                // first non-empty cell opens a block.
                if (m_blockEnd - text - used < cellText.size())
                    text = startBlock(text, used, cellText.size());
                std::memcpy(text + used, cellText.data(), size_t(cellText.size()));
                used += cellText.size();
            }
        }
        // Offsets are stored as quint32, so a row longer than that range cannot be recorded.
        if (used > std::numeric_limits<quint32>::max())
            throw quorvel::Failure(QStringLiteral("Um registro da lista é grande demais para ser mostrado."));
        // Offsets are cumulative: cells "12" and "Ana" give end offsets 2 and 5, so column 1 spans
        // bytes 2 to 5.
        row.end[c] = quint32(used);
    }
    row.text = text;
    m_next = text + used;
    m_rows.append(row);
}

void SearchListModel::endRows()
{
    m_filling = false;
    // The sort field is looked up by name in the new fields; when it is missing, indexOf gives -1
    // and the statement's order is kept.
    m_sortColumn = m_sortField.isEmpty() ? -1 : int(m_fields.indexOf(m_sortField));
    // Sorting happens before endResetModel, so views first see the rows already in order.
    applySort();
    endResetModel();
}

void SearchListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_order.clear();
    freeText();
    endResetModel();
}

// Returns the first field that matches ignoring case, or -1.
int SearchListModel::columnOf(const QString &field) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int SearchListModel::readRow(int shownRow) const
{
    return shownRow >= 0 && shownRow < m_order.size() ? m_order.at(shownRow) : -1;
}

int SearchListModel::shownRow(int readRow) const
{
    return readRow < 0 ? -1 : int(m_order.indexOf(readRow));
}

void SearchListModel::setSortColumn(int column)
{
    // Choosing the current column again does nothing, so there is no descending toggle.
    if (column < 0 || column >= m_fields.size() || column == m_sortColumn)
        return;
    beginResetModel();
    m_sortColumn = column;
    m_sortField = m_fields.at(column);
    applySort();
    endResetModel();
}

QByteArrayView SearchListModel::cell(const Row &row, int column) const
{
    const quint32 begin = column == 0 ? 0 : row.end[column - 1];
    return QByteArrayView(row.text + begin, row.end[column] - begin);
}

void SearchListModel::applySort()
{
    // The order starts as the identity. With no sort column, or a photo column, the rows stay in
    // the order they were read.
    m_order.resize(m_rows.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (m_sortColumn < 0 || m_kind.value(m_sortColumn) == Picture)
        return;
    const int c = m_sortColumn;
    // Numbers and flags compare through toLongLong, so text that does not parse counts as 0.
    const bool numeric = m_kind.at(c) == Number || m_kind.at(c) == Flag;
    const quint32 bit = 1u << c;
    auto less = [&](int a, int b) {
        const Row &ra = m_rows.at(a);
        const Row &rb = m_rows.at(b);
        // Empty values first, as an index puts them.
        const bool na = ra.nulls & bit, nb = rb.nulls & bit;
        // Nulls come before every value, and two nulls compare equal.
        if (na || nb)
            return na && !nb;
        if (numeric)
            return cell(ra, c).toLongLong() < cell(rb, c).toLongLong();
        // Byte order of UTF-8 is the order of the characters' codes; dates are stored year first.
        const QByteArrayView x = cell(ra, c), y = cell(rb, c);
        const qsizetype n = qMin(x.size(), y.size());
        const int r = n == 0 ? 0 : std::memcmp(x.data(), y.data(), size_t(n));
        // Bytes are compared first, then length, so "AB" comes before "ABC".
        return r < 0 || (r == 0 && x.size() < y.size());
    };
    // A stable sort keeps the statement's order among rows with equal values.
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
    return QString::fromUtf8(cell(shown(row), column));
}

bool SearchListModel::isNull(int row, int column) const
{
    return column >= 0 && column < m_fields.size() && (shown(row).nulls & (1u << column));
}

std::optional<qint64> SearchListModel::codeAt(int row) const
{
    const int column = columnOf(QStringLiteral("ID"));
    const Row &r = shown(row); // throws for a row outside the list
    if (column < 0 || (r.nulls & (1u << column)))
        return std::nullopt;
    const QString stored = QString::fromUtf8(cell(r, column));
    const std::optional<qint64> code = quorvel::data::storedCodeValue(stored);
    // "007" or "+7" would find record 7, which is not this row's record.
    if (!code || QString::number(*code) != stored)
        return std::nullopt;
    return code;
}

void SearchListModel::removeRecordRow(int row)
{
    if (row < 0 || row >= m_order.size())
        return;
    // Only this one row is removed, without a reset. Its text stays in its block until the next
    // fill or clear.
    beginRemoveRows({}, row, row);
    const int removed = m_order.at(row);
    m_order.remove(row);
    m_rows.remove(removed);
    // m_rows closes the gap left by the removed row, so every index above it moves down by one.
    for (int &i : m_order)
        if (i > removed)
            --i;
    endRemoveRows();
}

int SearchListModel::rowCount(const QModelIndex &parent) const
{
    // While filling, no rows are reported, so a view never reads a half-built list.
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
    // The photo column shows the placeholder for every row, whether null or not.
    if (kind == Picture)
        return photoPlaceholder();
    const Row &row = m_rows.at(m_order.at(index.row()));
    // A null cell shows as empty text, the same as an empty one.
    if (row.nulls & (1u << index.column()))
        return QString();
    const QByteArrayView text = cell(row, index.column());
    switch (kind) {
    case Date:
        return dateText(text);
    case Flag:
        // Only a value reading as 1 shows as Sim; any other value, including unparsable text,
        // shows as Não.
        return text.toLongLong() == 1 ? QStringLiteral("Sim") : QStringLiteral("Não");
    default:
        return QString::fromUtf8(text);
    }
}

QVariant SearchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The titles are the statement's field names as given.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace quorvel::registration
