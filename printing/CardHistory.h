#pragma once

#include "data/PrintHistory.h"
#include "platform/report/PrintPreview.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace quorvel::data {
class Connection;
class Query;
} // namespace quorvel::data

namespace quorvel::report {
class Report;
}

namespace quorvel::printing {

// The print history of one print run's cards: the copy each card will be
// (the template's field "VIA"), the reprint warning, and the rows written once
// a job has gone to the printer. Off, and silent, on a register without the
// history's table.
class CardHistory : public report::PrintJobObserver
{
public:
    // `rows` (the run's cards) must stay open and `report` loaded while this is used.
    CardHistory(const data::Query &rows, data::Connection &connection, const report::Report &report, bool batch);

    bool isOn() const { return m_on; }

    // The copy the card of `record` is, printed now: 1 for a holder's first card.
    int nextCopy(int record) const;
    // What the field "VIA" shows: "2ª VIA", or nothing on a first copy.
    QString copyText(int record) const;
    // "já impresso em dd/mm/aaaa (Nª via)" when the holder's last card is at
    // most kRecentDays old on `today`; empty otherwise.
    QString reprintWarning(int record, const QDate &today) const;
    static constexpr int kRecentDays = 30;

    // The numbers read again just before a job, so that what prints is the
    // copy the history will give; then the job's rows, one transaction.
    void aboutToPrint(const QList<int> &pages) override;
    void handedOver(const QList<int> &pages, const QString &printerName) override;

    // The field's name in a template's data text.
    static constexpr char kCopyField[] = "VIA";

private:
    qint64 codeOf(int record) const;
    void readLastIssues();

    const data::Query &m_rows;
    data::Connection &m_connection;
    const report::Report &m_report;
    bool m_batch;
    bool m_on = false;
    QHash<qint64, data::LastIssue> m_last;
};

} // namespace quorvel::printing
