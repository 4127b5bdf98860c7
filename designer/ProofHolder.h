#pragma once

#include "platform/report/DataPipeline.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace quorvel::data {
class Connection;
}

// The holder whose values fill a template's fields in the designer: one of
// the register's, chosen by name, or a sample when the register has none.
// Values come as the print pipelines give them: dates as QDate, the photo as
// its stored bytes, VIA as the copy line ("2ª VIA").
namespace quorvel::designer {

struct HolderChoice
{
    qint64 code = 0;
    QString name;
};

// A made-up holder with every field filled (long enough names to show how a
// card copes) and a drawn photo, 3:4.
QVariantMap sampleHolder();

// The holders whose name begins with `beginning`, in name order, at most `limit`.
QList<HolderChoice> holdersNamed(data::Connection &connection, const QString &beginning, int limit = 200);

// The holder's record with the photo; empty when the code is not there.
QVariantMap holderRecord(data::Connection &connection, qint64 code);

// For each text field of the register, the longest value stored (as a card
// shows it); fields with no value are left out.
QMap<QString, QString> longestValues(data::Connection &connection);

// One record, for the renderer.
class HolderPipeline : public report::DataPipeline
{
public:
    explicit HolderPipeline(QVariantMap record) : m_record(std::move(record)) {}
    int recordCount() const override { return 1; }
    QVariant value(int record, const QString &field) const override;
    const QVariantMap &record() const { return m_record; }

private:
    QVariantMap m_record;
};

} // namespace quorvel::designer
