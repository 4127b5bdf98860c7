#pragma once

#include "data/DatabaseSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A throw-away data root laid out like the real one: DataBase/ and modelos/,
// optionally with the register and its table in place. On PostgreSQL the
// register is a new database of the test server (PostgresServer::shared()),
// named in the root's Quorvel.ini, and dropped with the root.
class TempDataRoot
{
public:
    // WithChangeRecord: the table and the change record (ALTERACOES) as quorvel-setup makes them.
    enum Layout { Empty, FoldersOnly, WithTable, WithChangeRecord };
    explicit TempDataRoot(Layout layout = WithTable, quorvel::data::Engine engine = quorvel::data::Engine::SQLite);
    ~TempDataRoot();

    QString root() const { return m_dir.path(); }
    QString databasePath() const;
    quorvel::data::Engine engine() const { return m_engine; }
    bool isPostgres() const { return m_engine == quorvel::data::Engine::PostgreSQL; }
    // PostgreSQL: the register's database.
    QString databaseName() const { return m_database; }

    // A connection of the test's own to the register, for reading back with plain SQL.
    QSqlDatabase sql();

    // The print history's table, as quorvel-setup makes it (a register of
    // before it has none).
    void addHistoryTable();

private:
    QTemporaryDir m_dir;
    QString m_connectionName;
    quorvel::data::Engine m_engine;
    QString m_database;
};
