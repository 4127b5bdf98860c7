#include "data/DatabaseError.h"

#include <QSqlError>

namespace quorvel::data {

QString DatabaseError::engineText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.driverText();
    return text;
}

DatabaseError DatabaseError::fromSqlError(const QSqlError &error)
{
    return DatabaseError(engineText(error), error.nativeErrorCode());
}

} // namespace quorvel::data
