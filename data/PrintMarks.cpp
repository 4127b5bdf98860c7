#include "data/PrintMarks.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QSqlError>

namespace quorvel::data {

void markForPrinting(Connection &connection, const QList<qint32> &codes)
{
    if (codes.isEmpty())
        return;
    connection.ensureUsable();
    QSqlDatabase db = connection.database();
    if (!db.transaction())
        throw DatabaseError::fromSqlError(db.lastError(), connection.engine());
    // Versions refreshed by statements that are then undone would be wrong.
    const auto undo = [&] {
        db.rollback();
        for (const qint32 code : codes)
            connection.forgetRowVersion(code);
    };
    try {
        Query mark(&connection, QStringLiteral("qryMarcar"));
        mark.setSql(QString::fromLatin1(statements::kMarkForPrinting));
        for (const qint32 code : codes) {
            mark.setInteger(QStringLiteral("ID"), code);
            mark.execute();
        }
    } catch (...) {
        undo();
        throw;
    }
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        undo();
        throw DatabaseError::fromSqlError(error, connection.engine());
    }
}

} // namespace quorvel::data
