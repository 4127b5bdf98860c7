#pragma once

#include "data/SqliteDirect.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel::registration {

// The rows of the last search, as the list grid shows them: one column per
// field of the list statement, dates as day/month/year, the photo column as a
// placeholder (the list never reads photographs). The rows' texts are kept
// as they come from the store, UTF-8, one after another in one buffer, and
// become strings only for the cells shown: a list of the whole register
// stays small and fills at the pace of the store. A chosen sort column orders the rows in memory, ascending, and stays
// in force for later searches.
class SearchListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kMaxColumns = 16;

    explicit SearchListModel(QObject *parent = nullptr);

    // Filling: begin with the statement's fields, add each row, end.
    void beginRows(const QStringList &fields);
    void addRow(const quorvel::data::StreamRow &row);
    void endRows();
    void clear();

    // -1: the statement's own order.
    void setSortColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    int columnOf(const QString &field) const;
    // A row's place among the rows as read, which a new order leaves alone; -1 when none.
    int readRow(int shownRow) const;
    int shownRow(int readRow) const;

    // The stored text of a cell at a shown row (empty for a null); the code of a row.
    QString storedText(int row, int column) const;
    bool isNull(int row, int column) const;
    // The row's code when its stored value is a whole number (64 bits), written
    // as the store writes one; empty otherwise (other tools write the file too,
    // and a code read any other way could name another holder's record).
    // Throws for a row outside the list.
    std::optional<qint64> codeAt(int row) const;
    void removeRecordRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString photoPlaceholder() { return QStringLiteral("(BLOB)"); }

private:
    struct Row
    {
        const char *text = nullptr;                // in one of m_blocks
        std::array<quint32, kMaxColumns> end{};    // end of each column in text
        quint32 nulls = 0;                         // bit per column
    };
    QByteArrayView cell(const Row &row, int column) const;
    const Row &shown(int row) const;
    void applySort();

    QStringList m_fields;
    QVector<Row> m_rows;
    QVector<int> m_order; // shown row -> index in m_rows
    QVector<int> m_kind;  // per column: text, number, date, flag, photo
    int m_sortColumn = -1;
    QString m_sortField;
    bool m_filling = false;
    // The rows' texts, UTF-8, one after another in blocks that are never
    // moved: filling copies each value once and never regrows a buffer.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_next = nullptr;      // free space of the last block
    char *m_blockEnd = nullptr;
    char *startBlock(const char *row, qsizetype used, qsizetype need);
    void freeText();
};

} // namespace quorvel::registration
