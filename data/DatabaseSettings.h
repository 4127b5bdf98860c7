#pragma once

#include <QString>

namespace quorvel::data {

// The engine that keeps the register.
enum class Engine { SQLite, PostgreSQL };

// Section [Database] of Quorvel.ini: which engine keeps the register, and for
// PostgreSQL where to reach it. No password is ever kept here: libpq finds it
// in its own password file or service file, or the server needs none (peer,
// Kerberos, certificates).
struct DatabaseSettings
{
    Engine engine = Engine::SQLite;
    QString host;    // a name, an address, or the folder of the server's socket
    int port = -1;   // -1: libpq's default
    QString name;    // the database
    QString user;
    QString options; // libpq settings, "key=value" separated by ';' (Qt's connect options)

    bool operator==(const DatabaseSettings &) const = default;

    // The [Database] section of <root>/Quorvel.ini. No file or no section is
    // SQLite. Throws DatabaseError naming the file for an unreadable file, an
    // unknown driver, a bad port, options libpq would not take or a password
    // written in it (also password= or sslpassword= among the options).
    static DatabaseSettings read(const QString &dataRoot);

    // Reads a libpq connection string ("host=H port=P dbname=D user=U ...")
    // as libpq reads it: host, port, dbname and user into their fields, every
    // other setting into options. A password or an SSL key's password, a line
    // break, or what cannot be written as options is refused: a password
    // belongs in libpq's password file. Throws DatabaseError.
    static DatabaseSettings fromConnectString(const QString &text);

    // Writes the section (Driver, Host, Port, Name, User, Options) into
    // <root>/Quorvel.ini, leaving the rest of the file as it is. Values that
    // read() would refuse or that hold a line break are refused before the
    // file is touched. Throws DatabaseError.
    void write(const QString &dataRoot) const;

    // "base em servidor" for messages; never a secret.
    QString describe() const;
};

} // namespace quorvel::data
