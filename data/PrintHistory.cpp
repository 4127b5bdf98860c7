/*
 * Records and reads the card print history through Query. record writes one history row per holder
 * code in a single transaction, takes the copy number each insert returns, and adds a
 * change-record entry for it. On PostgreSQL it first takes a transaction-scoped advisory lock so
 * desks take turns. Readers list a holder's cards, the last issue of many codes, and the issues in
 * a date range. timeOf and storedTime convert between the time forms the two engines keep.
 */
#include "data/PrintHistory.h"

#include "data/ChangeRecord.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QSet>

#include <algorithm>

namespace quorvel::data {

namespace {

constexpr char kStoredTime[] = "yyyy-MM-dd HH:mm:ss";

// SQLite keeps the time as text, PostgreSQL as a timestamp.
QDateTime timeOf(const QueryRow &row, const QString &field)
{
    const QVariant v = row.value(field);
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString text = v.toString();
    // left(19) keeps "yyyy-MM-dd HH:mm:ss" and drops any fractional seconds or zone; text with a
    // 'T' separator fails this format and is retried as ISO.
    QDateTime t = QDateTime::fromString(text.left(19), QString::fromLatin1(kStoredTime));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(19), Qt::ISODate);
    return t;
}

QString storedTime(const QDateTime &t)
{
    return t.toString(QString::fromLatin1(kStoredTime));
}

IssuedCard cardOf(const QueryRow &row, bool withName)
{
    IssuedCard c;
    c.code = row.integer(QStringLiteral("CRACHA_ID"));
    if (withName)
        c.holderName = row.string(QStringLiteral("NOME")).trimmed();
    c.issued = timeOf(row, QStringLiteral("DATA_HORA"));
    c.operatorName = row.string(QStringLiteral("OPERADOR"));
    c.desk = row.string(QStringLiteral("ESTACAO"));
    // TIPO is compared after trimming, so a padded stored value still counts as a batch.
    c.batch = row.string(QStringLiteral("TIPO")).trimmed() == QLatin1String(PrintHistory::kBatch);
    c.templateName = row.string(QStringLiteral("MODELO"));
    c.templateSha256 = row.string(QStringLiteral("MODELO_SHA256")).trimmed();
    c.printerName = row.string(QStringLiteral("IMPRESSORA"));
    c.copy = int(row.integer(QStringLiteral("VIA")));
    return c;
}

// Any number, so that the history's writers of every desk take turns; it
// needs no right the operators' role might lack (LOCK TABLE would).
constexpr char kHistoryLock[] = "SELECT pg_advisory_xact_lock(4716534251630590003)";

} // namespace

bool PrintHistory::available(Connection &connection)
{
    Query query(&connection, QStringLiteral("qryEmissoesExiste"));
    query.setSql(QString::fromUtf8(statements::kHistoryTableExists));
    query.open();
    return query.rowCount() > 0;
}

QList<int> PrintHistory::record(Connection &connection, const PrintJob &job)
{
    QList<int> copies;
    // No codes means no transaction and an empty list.
    if (job.codes.isEmpty())
        return copies;
    copies.reserve(job.codes.size());
    connection.begin();
    try {
        // pg_advisory_xact_lock is released by PostgreSQL at commit or rollback, so the turn lasts
        // exactly this transaction.
        if (connection.engine() == Engine::PostgreSQL) {
            // Under READ COMMITTED two desks would both read the same last
            // copy; taking turns, each sees the other's rows once committed.
            Query lock(&connection, QStringLiteral("qryEmissoesVez"));
            lock.setSql(QString::fromLatin1(kHistoryLock));
            lock.open();
        }
        ChangeRecord record(connection);
        // SQLite: the insert takes the file's write lock before it counts.
        Query insert(&connection, QStringLiteral("qryEmissao"));
        insert.setSql(QString::fromUtf8(statements::kInsertIssue));
        // Every field but CRACHA_ID is the same for all codes, so it is bound once before the
        // loop.
        insert.setString(QStringLiteral("DATA_HORA"), storedTime(job.handedOver));
        insert.setString(QStringLiteral("OPERADOR"), job.operatorName);
        insert.setString(QStringLiteral("ESTACAO"), job.desk);
        insert.setString(QStringLiteral("TIPO"), QString::fromLatin1(job.batch ? kBatch : kSingle));
        insert.setString(QStringLiteral("MODELO"), job.templateName);
        insert.setString(QStringLiteral("MODELO_SHA256"), job.templateSha256);
        insert.setString(QStringLiteral("IMPRESSORA"), job.printerName);
        for (const qint64 code : job.codes) {
            insert.setInteger(QStringLiteral("CRACHA_ID"), code);
            insert.open();
            // The insert statement returns the new row's copy number; anything other than exactly
            // one row aborts and rolls back the whole job.
            if (insert.rowCount() != 1)
                throw DatabaseError(QStringLiteral("O histórico de emissões não devolveu o número da via."));
            copies.append(int(insert.row(0).integer(QStringLiteral("VIA"))));
            // Copies are returned in the order of job.codes, one per code.
            record.append(QStringLiteral("Emissão (%1 via)").arg(ordinal(copies.last())), code);
        }
        connection.commit();
    } catch (...) {
        // Any failure, including a change-record one, undoes every row of the job before the error
        // is passed on.
        connection.rollback();
        throw;
    }
    return copies;
}

QList<IssuedCard> PrintHistory::cardsOf(Connection &connection, qint64 code)
{
    Query query(&connection, QStringLiteral("qryEmissoesTitular"));
    query.setSql(QString::fromUtf8(statements::kIssuesOfHolder));
    query.setInteger(QStringLiteral("CRACHA_ID"), code);
    query.open();
    QList<IssuedCard> cards;
    cards.reserve(query.rowCount());
    for (const QueryRow &row : query.rows())
        cards.append(cardOf(row, false));
    return cards;
}

QHash<qint64, LastIssue> PrintHistory::lastIssues(Connection &connection, const QList<qint64> &codes)
{
    QHash<qint64, LastIssue> last;
    if (codes.isEmpty())
        return last;
    // One query over the range from the lowest to the highest code; e.g. codes {5, 900} read every
    // code from 5 to 900, and the set below drops codes that were not asked for.
    const auto [lowest, highest] = std::minmax_element(codes.cbegin(), codes.cend());
    Query query(&connection, QStringLiteral("qryUltimasEmissoes"));
    query.setSql(QString::fromUtf8(statements::kLastIssues));
    query.setInteger(QStringLiteral("PRIMEIRO"), *lowest);
    query.setInteger(QStringLiteral("ULTIMO"), *highest);
    query.open();
    const QSet<qint64> wanted(codes.cbegin(), codes.cend());
    for (const QueryRow &row : query.rows()) {
        const qint64 code = row.integer(QStringLiteral("CRACHA_ID"));
        if (wanted.contains(code))
            last.insert(code, LastIssue{int(row.integer(QStringLiteral("VIA"))), timeOf(row, QStringLiteral("DATA_HORA"))});
    }
    return last;
}

QList<IssuedCard> PrintHistory::issuedBetween(Connection &connection, const QDate &first, const QDate &last)
{
    Query query(&connection, QStringLiteral("qryEmissoes"));
    query.setSql(QString::fromUtf8(statements::kIssuesBetween));
    query.setString(QStringLiteral("DE"), storedTime(first.startOfDay()));
    // The upper bound is midnight after the last day, so a range whose first and last day are the
    // same covers that day's midnight up to the next midnight.
    query.setString(QStringLiteral("ATE"), storedTime(last.addDays(1).startOfDay()));
    query.open();
    QList<IssuedCard> cards;
    cards.reserve(query.rowCount());
    for (const QueryRow &row : query.rows())
        cards.append(cardOf(row, true));
    return cards;
}

QString PrintHistory::ordinal(int copy)
{
    // E.g. 3 gives "3ª", used in the change record's "Emissão (3ª via)".
    return QStringLiteral("%1ª").arg(copy);
}

} // namespace quorvel::data
