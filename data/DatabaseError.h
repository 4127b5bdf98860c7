#pragma once

#include "platform/Failure.h"

#include <QString>

class QSqlError;

namespace quorvel::data {

// A failure of the store. For a failed statement the message is SQLite's own
// text ("no such table: CRACHAS", "database is locked", ...), which is what
// the operator sees in the standard error box.
class DatabaseError : public quorvel::Failure
{
public:
    explicit DatabaseError(QString message, QString nativeCode = {})
        : Failure(std::move(message)), m_nativeCode(std::move(nativeCode))
    {
    }

    // SQLite's result code as text ("5" for busy, "19" for a constraint), empty when
    // the failure did not come from SQLite.
    const QString &nativeCode() const noexcept { return m_nativeCode; }

    // SQLite's message of the error; Qt's own text only when SQLite gave none.
    static QString engineText(const QSqlError &error);
    static DatabaseError fromSqlError(const QSqlError &error);

private:
    QString m_nativeCode;
};

} // namespace quorvel::data
