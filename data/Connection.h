#pragma once

#include <QSqlDatabase>
#include <QString>

namespace quorvel::data {

// The one connection to the register (the data module's FDConn). Opened
// read-write, file created when missing, a short busy wait, auto-commit: the
// program never starts a transaction, so every statement commits on its own.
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

    // Opens (creating the file when its folder exists) and sets the pragmas.
    // Throws DatabaseError naming the path; on failure the connection stays closed.
    void open(const QString &path);
    void close();
    bool isOpen() const;

    QString path() const { return m_path; }
    // Unique Qt connection name of this object.
    QString connectionName() const { return m_name; }
    // Invalid QSqlDatabase when closed. Do not keep the returned handle.
    QSqlDatabase database() const;

private:
    QString m_name;
    QString m_path;
};

} // namespace quorvel::data
