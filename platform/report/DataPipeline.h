#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quorvel::report {

// The records a report is produced from. A report asks for one value at a
// time, so a pipeline over a query can fetch a record's large columns (a
// photo) only when that record's page is painted, and drop them afterwards.
// Dates come as QDate; pictures as the bytes of the picture file.
class DataPipeline
{
public:
    virtual ~DataPipeline() = default;

    virtual int recordCount() const = 0;
    // An invalid QVariant when the record has no such field or it is empty.
    virtual QVariant value(int record, const QString &field) const = 0;

    // Why a value read since the last call could not be had (the store did
    // not answer), and forgets it; empty when every read succeeded. A value
    // that cannot be read comes back empty, so the page is still drawn.
    virtual QString takeReadFailure() const { return {}; }
};

// Records held in memory: the tests', the benchmarks' and small runs' pipeline.
class MemoryPipeline : public DataPipeline
{
public:
    MemoryPipeline() = default;
    explicit MemoryPipeline(QList<QVariantMap> records) : m_records(std::move(records)) {}

    void append(QVariantMap record) { m_records.append(std::move(record)); }

    int recordCount() const override { return int(m_records.size()); }
    QVariant value(int record, const QString &field) const override
    {
        if (record < 0 || record >= m_records.size())
            return {};
        return m_records.at(record).value(field);
    }

private:
    QList<QVariantMap> m_records;
};

} // namespace quorvel::report
