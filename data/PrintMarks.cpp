#include "data/PrintMarks.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <optional>

namespace quorvel::data {

void markForPrinting(Connection &connection, const QList<qint64> &codes)
{
    if (codes.isEmpty())
        return;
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
    // The connection's own transaction: a statement failing inside it (a lock
    // held too long) is then not taken for a lost connection.
    connection.begin();
    try {
        Query mark(&connection, QStringLiteral("qryMarcar"));
        mark.setSql(QString::fromLatin1(statements::kMarkForPrinting));
        for (const qint64 code : codes) {
            mark.setInteger(QStringLiteral("ID"), code);
            mark.execute();
        }
        connection.commit();
    } catch (...) {
        undo();
        throw;
    }
}

} // namespace quorvel::data
