/*
 * Keeps the holder's last issue from the print history for each row ID of the run's query, and
 * answers copy numbers and reprint warnings from that map. aboutToPrint reads the map again before
 * a job. handedOver writes the job and puts the copies the history returned back into the map.
 * With the history unavailable, every answer is the default, and nothing is read or written.
 */
#include "printing/CardHistory.h"

#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/SystemUser.h"
#include "platform/Failure.h"
#include "platform/report/Report.h"

#include <QDateTime>
#include <QFileInfo>

namespace quorvel::printing {

CardHistory::CardHistory(const data::Query &rows, data::Connection &connection, const report::Report &report,
                         bool batch)
    : m_rows(rows), m_connection(connection), m_report(report), m_batch(batch)
{
    m_on = data::PrintHistory::available(connection);
    if (m_on)
        readLastIssues();
}

qint64 CardHistory::codeOf(int record) const
{
    return m_rows.row(record).integer(QStringLiteral("ID"));
}

void CardHistory::readLastIssues()
{
    QList<qint64> codes;
    const int count = m_rows.isActive() ? m_rows.rowCount() : 0;
    codes.reserve(count);
    for (int record = 0; record < count; ++record)
        codes << codeOf(record);
    m_last = data::PrintHistory::lastIssues(m_connection, codes);
}

int CardHistory::nextCopy(int record) const
{
    if (!m_on || !m_rows.isActive() || record < 0 || record >= m_rows.rowCount())
        return 1;
    // A holder missing from the map gets a default-constructed LastIssue; one whose last card was
    // copy 2 gets 3.
    return m_last.value(codeOf(record)).copies + 1;
}

QString CardHistory::copyText(int record) const
{
    const int copy = nextCopy(record);
    // Copy 1 shows nothing; copy 3 shows ordinal(3) followed by " VIA".
    return copy <= 1 ? QString() : data::PrintHistory::ordinal(copy) + QStringLiteral(" VIA");
}

QString CardHistory::reprintWarning(int record, const QDate &today) const
{
    if (!m_on || !m_rows.isActive() || record < 0 || record >= m_rows.rowCount())
        return {};
    const auto last = m_last.constFind(codeOf(record));
    if (last == m_last.cend() || !last->issued.isValid())
        return {};
    const QDate day = last->issued.date();
    // The limit is inclusive: a card issued 30 days before today still warns, and one issued 31
    // days before does not. A date after today gives a negative count and also warns.
    if (day.daysTo(today) > kRecentDays)
        return {};
    return QStringLiteral("já impresso em %1 (%2 via)")
        .arg(day.toString(QStringLiteral("dd/MM/yyyy")), data::PrintHistory::ordinal(last->copies));
}

void CardHistory::aboutToPrint(const QList<int> &)
{
    if (!m_on)
        return;
    // The pages argument is unused; the map for the whole run is read again.
    try {
        readLastIssues();
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("O histórico de emissões não pôde ser lido; nada foi impresso: %1")
                          .arg(e.message()));
    }
}

void CardHistory::handedOver(const QList<int> &pages, const QString &printerName)
{
    if (!m_on)
        return;
    data::PrintJob job;
    for (const int page : pages) {
        // A run without records prints one blank card: no holder's.
        if (m_rows.isActive() && page >= 0 && page < m_rows.rowCount())
            job.codes << codeOf(page);
    }
    // A job whose pages are all out of range writes no history.
    if (job.codes.isEmpty())
        return;
    job.handedOver = QDateTime::currentDateTime();
    job.operatorName = data::systemUserName();
    job.desk = data::deskName();
    job.batch = m_batch;
    job.templateName = QFileInfo(m_report.templateFileName()).fileName();
    job.templateSha256 = m_report.templateSha256();
    job.printerName = printerName;
    QList<int> copies;
    try {
        copies = data::PrintHistory::record(m_connection, job);
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("Os cartões foram enviados à impressora, mas o histórico de emissões não foi "
                                     "gravado: %1")
                          .arg(e.message()));
    }
    // The next job of this preview is the next copy.
    for (qsizetype i = 0; i < job.codes.size() && i < copies.size(); ++i)
        m_last.insert(job.codes.at(i), data::LastIssue{copies.at(i), job.handedOver});
}

} // namespace quorvel::printing
