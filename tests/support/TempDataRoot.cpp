/*
 * Builds a temporary data root for a test and the register behind it: on SQLite a file under
 * DataBase/, on PostgreSQL a new schema on the shared test server whose settings are written into
 * the root. The layout decides how much is built, each step adding to the one before. sql() hands
 * out one named connection per root, and the destructor closes it before the schema is dropped.
 */
#include "TempDataRoot.h"

#include "PostgresServer.h"

#include "data/ChangeRecord.h"
#include "data/Statements.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <stdexcept>

using quorvel::data::Engine;

// The connection name is unique per root, so several roots can be open at once without sharing a
// connection.
TempDataRoot::TempDataRoot(Layout layout, Engine engine)
    : m_connectionName(QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces)), m_engine(engine)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // Done before the layout check, so even an Empty root names its register in its settings; a
    // server that is not running becomes an exception carrying its reason.
    if (isPostgres()) {
        PostgresServer &server = PostgresServer::shared();
        if (!server.isRunning())
            throw std::runtime_error(server.whyNot().toStdString());
        m_database = server.createDatabase();
        server.settings(m_database).write(root());
    }
    if (layout == Empty)
        return;
    QDir(root()).mkpath(QStringLiteral("DataBase"));
    QDir(root()).mkpath(QStringLiteral("modelos"));
    // WithChangeRecord also creates the main table here before its own statements run after it.
    if (layout == WithTable || layout == WithChangeRecord) {
        QSqlQuery q(sql());
        const char *create = isPostgres() ? quorvel::data::statements::kCreateTablePostgres
                                          : quorvel::data::statements::kCreateTable;
        if (!q.exec(QString::fromUtf8(create)))
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    if (layout == WithChangeRecord) {
        for (const QString &statement : quorvel::data::changerecord::createStatements(engine)) {
            QSqlQuery q(sql());
            if (!q.exec(statement))
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }
}

TempDataRoot::~TempDataRoot()
{
    // The connection is closed and removed before the schema is dropped.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    if (isPostgres())
        PostgresServer::shared().dropDatabase(m_database);
}

void TempDataRoot::addHistoryTable()
{
    using namespace quorvel::data::statements;
    QSqlQuery q(sql());
    const QList<const char *> statements = isPostgres()
                                               ? QList<const char *>{kCreateHistoryTablePostgres, kCreateHistoryIndexPostgres}
                                               : QList<const char *>{kCreateHistoryTable, kCreateHistoryIndex};
    for (const char *statement : statements)
        if (!q.exec(QString::fromUtf8(statement)))
            throw std::runtime_error(q.lastError().text().toStdString());
}

QString TempDataRoot::databasePath() const
{
    return root() + QStringLiteral("/DataBase/BancoDeDados.db");
}

QSqlDatabase TempDataRoot::sql()
{
    if (isPostgres()) {
        QSqlDatabase db = PostgresServer::shared().open(m_connectionName, m_database);
        // A server stopped and started again by the test: a new session.
        if (db.isOpen() && !QSqlQuery(db).exec(QStringLiteral("SELECT 1"))) {
            db.close();
            db.open();
        }
        if (!db.isOpen())
            throw std::runtime_error(db.lastError().text().toStdString());
        return db;
    }
    if (!QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(databasePath());
        // A busy timeout of zero makes a locked database fail at once rather than wait.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    }
    // database() opens the connection when it is closed; a failed open throws with the driver's
    // error.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName);
    if (!db.isOpen())
        throw std::runtime_error(db.lastError().text().toStdString());
    return db;
}
