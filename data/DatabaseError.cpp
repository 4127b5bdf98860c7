#include "data/DatabaseError.h"

#include "data/DatabaseSettings.h"

#include <QRegularExpression>
#include <QSqlError>

namespace quorvel::data {

namespace {

// libpq's text comes as "ERROR:  <message>\nDETAIL: ...\n(SQLSTATE)" through
// Qt's driver: the operator sees the message line.
QString firstLineOfServerText(QString text)
{
    static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC|ERRO):\\s+"));
    text = text.trimmed();
    const qsizetype eol = text.indexOf(u'\n');
    if (eol >= 0)
        text.truncate(eol);
    static const QRegularExpression code(QStringLiteral("\\([0-9A-Z]{5}\\)$"));
    text.remove(code);
    text.remove(severity);
    return text.trimmed();
}

DatabaseError::Kind kindOf(Engine engine, const QString &message, const QString &code)
{
    using Kind = DatabaseError::Kind;
    if (engine == Engine::SQLite) {
        const int primary = code.toInt() & 0xff;
        if (primary == 5 || primary == 6)
            return Kind::Busy;
        if (primary == 19 && message.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)
            && message.contains(QLatin1String("ID")))
            return Kind::DuplicateKey;
        return Kind::Other;
    }
    if (code == QLatin1String("23505"))
        return Kind::DuplicateKey;
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01") || code == QLatin1String("40001"))
        return Kind::Busy;
    // Connection exceptions, the server shutting down, too many clients.
    if (code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P")) || code == QLatin1String("53300"))
        return Kind::Connection;
    return Kind::Other;
}

} // namespace

QString DatabaseError::engineText(const QSqlError &error)
{
    QString text = firstLineOfServerText(error.databaseText());
    if (text.isEmpty())
        text = error.driverText();
    return text;
}

DatabaseError DatabaseError::fromSqlError(const QSqlError &error, Engine engine)
{
    DatabaseError e = fromEngine(engine, engineText(error), error.nativeErrorCode());
    if (e.m_kind == Kind::Other && error.type() == QSqlError::ConnectionError)
        e.m_kind = Kind::Connection;
    return e;
}

DatabaseError DatabaseError::fromEngine(Engine engine, const QString &message, const QString &nativeCode)
{
    return DatabaseError(message, nativeCode, kindOf(engine, message, nativeCode));
}

DatabaseError DatabaseError::fromServerText(const QString &text, const QString &sqlState)
{
    return fromEngine(Engine::PostgreSQL, firstLineOfServerText(text), sqlState);
}

} // namespace quorvel::data
