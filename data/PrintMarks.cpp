#include "data/PrintMarks.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <algorithm>
#include <optional>

namespace quorvel::data {

namespace {

// Runs `statement` once per code in the connection's own transaction (a
// statement failing inside it, a lock held too long, is then not taken for a
// lost connection), then `after`; all of it or, on a failure, none.
template<typename After>
qint64 changeMarks(Connection &connection, const QList<qint64> &codes, const char *statement, After &&after)
{
    // The versions held now are the rows' own again once the marks are undone;
    // dropping them would leave the next Alterar nothing to check against.
    QList<std::optional<QString>> held;
    held.reserve(codes.size());
    for (const qint64 code : codes)
        held.append(connection.rowVersion(code));
    const auto undo = [&] {
        connection.rollback();
        for (qsizetype i = 0; i < codes.size(); ++i) {
            if (held.at(i))
                connection.setRowVersion(codes.at(i), *held.at(i));
        }
    };
    qint64 changed = 0;
    connection.begin();
    try {
        Query mark(&connection, QStringLiteral("qryMarcar"));
        mark.setSql(QString::fromLatin1(statement));
        for (const qint64 code : codes) {
            mark.setInteger(QStringLiteral("ID"), code);
            changed += std::max<qint64>(mark.execute(), 0);
        }
        after();
        connection.commit();
    } catch (...) {
        undo();
        throw;
    }
    return changed;
}

} // namespace

qint64 markForPrinting(Connection &connection, const QList<qint64> &codes)
{
    if (codes.isEmpty())
        return 0;
    return changeMarks(connection, codes, statements::kMarkForPrinting, [] {});
}

qint64 markRenewals(Connection &connection, const QDate &limit)
{
    qint64 changed = 0;
    connection.begin();
    try {
        Query mark(&connection, QStringLiteral("qryMarcarRenovacoes"));
        mark.setSql(QString::fromLatin1(statements::kMarkRenewals));
        mark.setDate(QStringLiteral("LIMITE"), limit);
        changed = std::max<qint64>(mark.execute(), 0);
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
    return changed;
}

qint64 unmarkPrinted(Connection &connection, const QList<qint64> &codes)
{
    qint64 left = 0;
    // Counted in the same transaction: the number told is what stays marked.
    changeMarks(connection, codes, statements::kUnmarkPrinted, [&] {
        Query count(&connection, QStringLiteral("qryMarcados"));
        count.setSql(QString::fromLatin1(statements::kCountMarked));
        count.open();
        left = count.rowCount() > 0 ? count.row(0).integer(QStringLiteral("MARCADOS")) : 0;
    });
    return left;
}

} // namespace quorvel::data
