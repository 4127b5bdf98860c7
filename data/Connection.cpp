#include "data/Connection.h"

#include "data/DatabaseError.h"
#include "data/WaitCursor.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace quorvel::data {

namespace {

QAtomicInteger<quint32> connectionSerial;

// Pragmas set right after opening, in this order. synchronous is FULL rather
// than OFF: a record the operator has just saved must survive a power cut.
// secure_delete overwrites freed space, so a value changed, deleted or erased
// on request does not linger in the file (Debian's SQLite does it by default,
// the one shipped on Windows does not).
constexpr const char *kPragmas[] = {
    "PRAGMA cache_size=10000",
    "PRAGMA secure_delete=ON",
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

DatabaseError connectFailure(const DatabaseSettings &settings, const QString &why)
{
    return DatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados PostgreSQL %1: %2")
                             .arg(settings.describe(), why),
                         QString(), DatabaseError::Kind::Connection);
}

// libpq waits for an unreachable host as long as the network does; a desk
// should hear of it within seconds. The same for a network that drops while
// a statement waits for its reply: the kernel's defaults keep a dead TCP
// session for many minutes, with the window frozen.
QString connectOptions(const DatabaseSettings &settings)
{
    static const std::pair<const char *, const char *> defaults[] = {
        {"connect_timeout", "10"},  {"keepalives", "1"},       {"keepalives_idle", "30"},
        {"keepalives_interval", "10"}, {"keepalives_count", "3"}, {"tcp_user_timeout", "30000"},
    };
    QString options = settings.options;
    for (const auto &[key, value] : defaults) {
        const QRegularExpression given(QStringLiteral("(^|[;\\s])%1\\s*=").arg(QLatin1String(key)),
                                       QRegularExpression::CaseInsensitiveOption);
        if (!given.match(options).hasMatch())
            options += (options.isEmpty() ? QString() : QStringLiteral(";"))
                       + QStringLiteral("%1=%2").arg(QLatin1String(key), QLatin1String(value));
    }
    return options;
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
    m_settings = DatabaseSettings{};
}

void Connection::open(const DatabaseSettings &settings, const QString &sqlitePath)
{
    if (settings.engine == Engine::SQLite) {
        open(sqlitePath);
        return;
    }
    close();
    m_settings = settings;
    m_rowVersions.clear();
    m_listedVersions.clear();
    try {
        openServer();
    } catch (...) {
        m_settings = DatabaseSettings{};
        throw;
    }
}

void Connection::openServer()
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DatabaseError(QStringLiteral("O driver PostgreSQL do Qt (QPSQL) não está instalado."), QString(),
                            DatabaseError::Kind::Connection);
    WaitCursor wait;
    QSqlError failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(m_settings.host);
        if (m_settings.port > 0)
            db.setPort(m_settings.port);
        db.setDatabaseName(m_settings.name);
        db.setUserName(m_settings.user);
        // No password: libpq reads its password or service file.
        db.setConnectOptions(connectOptions(m_settings));
        if (!db.open())
            failure = db.lastError();
        if (failure.type() != QSqlError::NoError)
            db.close();
    }
    if (failure.type() != QSqlError::NoError) {
        QSqlDatabase::removeDatabase(m_name);
        throw connectFailure(m_settings, DatabaseError::engineText(failure));
    }
    // The search's LIKE and the names' order are of UTF-8 text: on another
    // encoding "_" matches a byte, not a letter ("JO_O" misses "JOÃO").
    QString encoding;
    {
        QSqlQuery q(database());
        if (q.exec(QStringLiteral("SHOW server_encoding")) && q.next())
            encoding = q.value(0).toString();
        q.finish();
    }
    if (encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        throw connectFailure(m_settings,
                             QStringLiteral("o banco de dados usa a codificação %1; o Quorvel precisa de um banco "
                                            "em UTF8 (CREATE DATABASE ... ENCODING 'UTF8').")
                                 .arg(encoding.isEmpty() ? QStringLiteral("desconhecida") : encoding));
    }
    m_lost = false;
}

void Connection::begin()
{
    ensureUsable();
    if (!isOpen())
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    if (m_inTransaction)
        throw DatabaseError(QStringLiteral("Já há uma transação aberta nesta conexão."));
    QSqlDatabase db = database();
    if (engine() == Engine::SQLite) {
        // Every transaction here writes: the register's write lock is taken
        // (or waited for) now, so a read inside it is never outdated by
        // another program's write before ours, and the change record's rows
        // follow each other in one line.
        QSqlQuery immediate(db);
        if (!immediate.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw DatabaseError::fromSqlError(immediate.lastError(), engine());
        immediate.finish();
    } else if (!db.transaction()) {
        throw DatabaseError::fromSqlError(db.lastError(), engine());
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        throw DatabaseError(QStringLiteral("Não há transação aberta nesta conexão."));
    QSqlDatabase db = database();
    const bool done = db.commit();
    const QSqlError error = db.lastError();
    if (!done) {
        rollback();
        throw DatabaseError::fromSqlError(error, engine());
    }
    m_inTransaction = false;
}

void Connection::rollback() noexcept
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (isOpen())
        database().rollback();
}

void Connection::ensureUsable()
{
    if (m_settings.engine != Engine::PostgreSQL)
        return;
    if (!m_lost && QSqlDatabase::contains(m_name) && !isOpen())
        m_lost = true;
    if (!m_lost)
        return;
    // A new session would run the rest outside the transaction.
    if (m_inTransaction)
        throw DatabaseError(QStringLiteral("A conexão com o servidor caiu durante a transação; nada foi gravado."),
                            QString(), DatabaseError::Kind::Connection);
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    openServer();
}

bool Connection::checkAfterFailure()
{
    if (m_settings.engine != Engine::PostgreSQL || m_lost || !QSqlDatabase::contains(m_name))
        return m_lost;
    // Qt's driver reports a session libpq has given up as closed; a statement
    // the server refused leaves the session able to answer.
    if (!isOpen()) {
        m_lost = true;
    } else if (m_inTransaction) {
        // A failed statement aborts the server's transaction: a probe would
        // fail too. The session itself is there; the rollback ends the matter.
    } else {
        QSqlQuery probe(database());
        if (!probe.exec(QStringLiteral("SELECT 1")))
            m_lost = true;
        probe.finish();
    }
    return m_lost;
}

std::optional<QString> Connection::rowVersion(qint64 code) const
{
    const auto it = m_rowVersions.constFind(code);
    if (it == m_rowVersions.cend())
        return std::nullopt;
    return *it;
}

void Connection::setRowVersion(qint64 code, const QString &version)
{
    m_rowVersions.insert(code, version);
}

void Connection::refreshRowVersion(qint64 code, const QString &before, const QString &after)
{
    const auto it = m_rowVersions.find(code);
    if (it != m_rowVersions.end() && *it == before)
        *it = after;
}

void Connection::forgetRowVersion(qint64 code)
{
    m_rowVersions.remove(code);
    m_listedVersions.remove(code);
}

std::optional<QString> Connection::listedVersion(qint64 code) const
{
    const auto it = m_listedVersions.constFind(code);
    if (it == m_listedVersions.cend())
        return std::nullopt;
    return *it;
}

void Connection::setListedVersion(qint64 code, const QString &version)
{
    m_listedVersions.insert(code, version);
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
    m_lost = false;
    m_inTransaction = false;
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
