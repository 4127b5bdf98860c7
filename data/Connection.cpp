#include "data/Connection.h"

#include "data/DatabaseError.h"
#include "data/WaitCursor.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::data {

namespace {

QAtomicInteger<quint32> connectionSerial;

// Pragmas set right after opening, in this order. synchronous is FULL rather
// than OFF: a record the operator has just saved must survive a power cut.
constexpr const char *kPragmas[] = {
    "PRAGMA cache_size=10000",
    "PRAGMA locking_mode=NORMAL",
    "PRAGMA synchronous=FULL",
    "PRAGMA journal_mode=DELETE",
    "PRAGMA foreign_keys=ON",
};

DatabaseError openFailure(const QString &path, const QSqlError &error)
{
    return DatabaseError(QStringLiteral("Não foi possível abrir o banco de dados \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), DatabaseError::engineText(error)),
                         error.nativeErrorCode());
}

} // namespace

Connection::Connection()
    : m_name(QStringLiteral("quorvel-FDConn-%1").arg(connectionSerial.fetchAndAddRelaxed(1) + 1))
{
}

Connection::~Connection()
{
    close();
}

void Connection::open(const QString &path)
{
    close();
    if (path.isEmpty() || path.startsWith(u':'))
        // SQLite would open a private temporary or in-memory database instead of a file.
        throw DatabaseError(QStringLiteral("Caminho do banco de dados inválido: \"%1\"").arg(path));
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        throw DatabaseError(QStringLiteral("O driver SQLite do Qt (QSQLITE) não está instalado."));

    WaitCursor wait;
    QSqlError failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // A statement meeting another process's lock waits a moment, so the
        // short write of a second copy passes; a lock held longer still fails
        // soon with "database is locked" and the window stays responsive.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
        if (!db.open()) {
            failure = db.lastError();
        } else {
            // A file that is not a database fails here, on the first pragma.
            QSqlQuery pragma(db);
            for (const char *text : kPragmas) {
                if (!pragma.exec(QString::fromLatin1(text))) {
                    failure = pragma.lastError();
                    break;
                }
                pragma.finish();
            }
            pragma.finish();
        }
        if (failure.type() != QSqlError::NoError)
            db.close();
    }
    if (failure.type() != QSqlError::NoError) {
        QSqlDatabase::removeDatabase(m_name);
        throw openFailure(path, failure);
    }
    m_path = path;
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_path.clear();
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!QSqlDatabase::contains(m_name))
        return {};
    return QSqlDatabase::database(m_name, false);
}

} // namespace quorvel::data
