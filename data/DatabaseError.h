#pragma once

#include "platform/Failure.h"

#include <QString>

class QSqlError;

namespace quorvel::data {

enum class Engine;

// A failure of the store. For a failed statement the message is the engine's
// own text ("no such table: CRACHAS", "database is locked", ...), which is
// what the operator sees in the standard error box.
class DatabaseError : public quorvel::Failure
{
public:
    // What the windows may answer in words of their own; the engines' codes stay here.
    enum class Kind {
        Other,
        Busy,         // another holds the register for writing
        DuplicateKey, // a code that is already stored
        Conflict,     // the record changed at another desk since it was read
        Connection,   // the server could not be reached, or the connection was lost
    };

    explicit DatabaseError(QString message, QString nativeCode = {}, Kind kind = Kind::Other)
        : Failure(std::move(message)), m_nativeCode(std::move(nativeCode)), m_kind(kind)
    {
    }

    // The engine's code as text: SQLite's result code ("5" for busy, "19" for
    // a constraint) or PostgreSQL's SQLSTATE ("23505"); empty when the failure
    // did not come from the engine.
    const QString &nativeCode() const noexcept { return m_nativeCode; }
    Kind kind() const noexcept { return m_kind; }
    bool isBusy() const noexcept { return m_kind == Kind::Busy; }
    bool isDuplicateKey() const noexcept { return m_kind == Kind::DuplicateKey; }

    // The engine's message of the error, on one line; Qt's own text only when the engine gave none.
    static QString engineText(const QSqlError &error);
    static DatabaseError fromSqlError(const QSqlError &error, Engine engine);
    // A failure with the engine's code, its kind read from that code.
    static DatabaseError fromEngine(Engine engine, const QString &message, const QString &nativeCode);
    // libpq's own text of a failure ("ERROR:  ...\nDETAIL: ...") and its SQLSTATE.
    static DatabaseError fromServerText(const QString &text, const QString &sqlState);

private:
    QString m_nativeCode;
    Kind m_kind = Kind::Other;
};

} // namespace quorvel::data
