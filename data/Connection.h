#pragma once

#include "data/DatabaseSettings.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace quorvel::data {

// The one connection to the register (the data module's FDConn): a SQLite
// file, or a PostgreSQL database shared by several desks (section [Database]
// of Quorvel.ini). Auto-commit: every statement commits on its own.
//
// Queries fetch database() for each run and keep no copy of it, so close()
// and the destructor remove the Qt connection without leaving users behind.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // SQLite: opens (creating the file when its folder exists) and sets the pragmas.
    // Throws DatabaseError naming the path; on failure the connection stays closed.
    void open(const QString &path);
    // The engine the settings name: the SQLite file at sqlitePath, or the
    // PostgreSQL server. Throws DatabaseError with the driver's text.
    void open(const DatabaseSettings &settings, const QString &sqlitePath);
    void close();
    bool isOpen() const;

    Engine engine() const { return m_settings.engine; }
    const DatabaseSettings &settings() const { return m_settings; }
    QString path() const { return m_path; }
    // Unique Qt connection name of this object.
    QString connectionName() const { return m_name; }
    // Invalid QSqlDatabase when closed. Do not keep the returned handle.
    QSqlDatabase database() const;

    // Before a statement: a server connection found lost by an earlier
    // statement is opened again. Throws DatabaseError when it cannot be.
    void ensureUsable();
    // A transaction of this connection's own, for a write that must go in
    // whole or not at all (the import): statements between begin() and
    // commit() take effect together; rollback() undoes them. Each throws
    // DatabaseError with the engine's text.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const { return m_inTransaction; }

    // After a failed statement: whether the server connection itself is gone;
    // the next statement then reconnects.
    bool checkAfterFailure();

    // PostgreSQL: the system version (xmin) of each record as this desk last
    // read or wrote it, by code, so that an update can refuse to overwrite what
    // another desk saved in between. Always empty on SQLite.
    std::optional<QString> rowVersion(qint64 code) const;
    void setRowVersion(qint64 code, const QString &version);
    // A held version becomes `after` only when it was `before`; otherwise it
    // stays stale, so that the next write of the form is refused.
    void refreshRowVersion(qint64 code, const QString &before, const QString &after);
    void forgetRowVersion(qint64 code);
    // The versions of the rows the search list last read (Ctrl+Delete acts on what it shows).
    std::optional<QString> listedVersion(qint64 code) const;
    void setListedVersion(qint64 code, const QString &version);
    void clearListedVersions() { m_listedVersions.clear(); }

private:
    void openServer();

    QString m_name;
    QString m_path;
    DatabaseSettings m_settings;
    bool m_lost = false;
    bool m_inTransaction = false;
    QHash<qint64, QString> m_rowVersions;
    QHash<qint64, QString> m_listedVersions;
};

} // namespace quorvel::data
