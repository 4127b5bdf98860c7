#pragma once

#include "Ownership.h"

#include "data/DatabaseSettings.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace quorvel::data {
class Connection;
}

namespace quorvel::setup {

// Prepares a data root the way an installer would. Creates what is missing,
// never overwrites or deletes anything, and reports one line per item.
class Setup
{
public:
    Setup(QString root, std::optional<Owner> owner, QTextStream &out);

    // The group that shares the data root with its members (--group).
    void setGroup(std::optional<Group> group) { m_group = std::move(group); }
    // A register on a PostgreSQL server (--postgresql): its table and index
    // there, and [Database] in Quorvel.ini; no SQLite file is made.
    void setPostgres(std::optional<data::DatabaseSettings> server) { m_postgres = std::move(server); }
    // Copies the SQLite register into the server's empty table (--copy-to-postgresql).
    void setCopyTo(std::optional<data::DatabaseSettings> server) { m_copyTo = std::move(server); }

    // Throws quorvel::Failure with a message naming the path and the cause.
    void run();
    // Puts a backup back as the SQLite register after checking its integrity
    // and its table, written into the register file under an exclusive lock
    // (data::backup::restore); the register it replaces stays beside it under
    // a dated name. Refused on a desk whose register is on PostgreSQL.
    void restore(const QString &backupFile);
    // Walks the change record's chain of this desk's register (the SQLite
    // file, or the server [Database] names) and says whether it is whole or
    // where it breaks. Returns false on a break; throws quorvel::Failure when
    // the register or its record cannot be read.
    bool verifyChangeRecord();

private:
    void ensureFolder(const QString &path);
    void ensureDatabase();
    // The table and the list's index on the server.
    void preparePostgres(const data::DatabaseSettings &server);
    // Says so when this desk's SQLite register has records and the server's table none.
    void sayWhetherTheCopyIsDue(data::Connection &connection, const data::DatabaseSettings &server);
    // [Database] in Quorvel.ini: from now on the desk uses the server.
    void writeDatabaseSection(const data::DatabaseSettings &server);
    // Opens the connection on the server, with the table and the list's index there.
    void openPostgres(data::Connection &connection, const data::DatabaseSettings &server);
    void ensurePostgresTable(data::Connection &connection);
    // The change record's table (ALTERACOES) and its guards, beside CRACHAS;
    // a second run changes nothing. On PostgreSQL also the operators' rights.
    void ensureChangeRecord(data::Connection &connection);
    void grantChangeRecord(data::Connection &connection, const QString &role);
    // The print history's table (EMISSOES) and its index, on either engine.
    void ensureHistoryTable(data::Connection &connection);
    void copyToPostgres(const data::DatabaseSettings &server);
    void installTemplates();
    void handOver();
    void shareWithGroup();

    void report(const QString &line);

    QString m_root;
    std::optional<Owner> m_owner;
    std::optional<Group> m_group;
    std::optional<data::DatabaseSettings> m_postgres;
    std::optional<data::DatabaseSettings> m_copyTo;
    QTextStream &m_out;
    QStringList m_forOwner; // what the operator must be able to write
};

// Where the default templates are stored inside the program.
inline constexpr char kTemplateResourceDir[] = ":/modelos";

} // namespace quorvel::setup
