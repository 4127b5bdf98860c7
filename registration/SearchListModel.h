#pragma once

#include "data/Query.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVector>

namespace quorvel::registration {

// The rows of the last search, as the list grid shows them: one column per
// field of the list statement, dates as day/month/year, the photo column as a
// placeholder (the list never reads photographs). A chosen sort column orders
// the rows in memory, ascending, and stays in force for later searches.
class SearchListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SearchListModel(QObject *parent = nullptr);

    // Takes the rows of an opened query (moved out of it).
    void setRows(const QStringList &fields, QList<quorvel::data::QueryRow> rows);
    void clear();

    // -1: the statement's own order.
    void setSortColumn(int column);
    int sortColumn() const { return m_sortColumn; }
    int columnOf(const QString &field) const;

    // The record shown at a row (after sorting); throws for a row outside the list.
    const quorvel::data::QueryRow &record(int row) const;
    void removeRecordRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString photoPlaceholder() { return QStringLiteral("(BLOB)"); }

private:
    void applySort();

    QStringList m_fields;
    QList<quorvel::data::QueryRow> m_rows;
    QVector<int> m_order; // shown row -> index in m_rows
    QVector<int> m_kind;  // per column: 0 text, 1 number, 2 date, 3 flag, 4 photo
    int m_sortColumn = -1;
    QString m_sortField;
};

} // namespace quorvel::registration
