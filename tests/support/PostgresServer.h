#pragma once

#include "data/DatabaseSettings.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A PostgreSQL 15 server of the test's own: initdb in a temporary folder, the
// server listening only on a Unix socket in that folder (no TCP), trust
// authentication for the role "quorvel", no fsync. The server refuses to run
// as root, so under root it runs as the unprivileged account "nobody" with
// the folder handed to it. Each register of a test is a schema of its own in
// the database "postgres", reached through libpq's options (search_path), as
// a site may set them in [Database] Options.
//
// A test program built for Windows, run under Wine, cannot start the Linux
// server: it uses the one QUORVEL_TEST_POSTGRES names ("host:port"), started
// over TCP by quorvel-test-services, and cannot stop it.
class PostgresServer
{
public:
    // Tcp: listens on 127.0.0.1 at a free port instead, for programs that
    // cannot reach a Unix socket (Windows programs under Wine).
    enum class Listen { Socket, Tcp };
    explicit PostgresServer(Listen listen = Listen::Socket);
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // The server of this test program, started on first use and stopped when
    // the application object goes.
    static PostgresServer &shared();
    // The folder of initdb and postgres; empty when PostgreSQL 15 is not installed.
    static QString binDir();

    bool isRunning() const;
    // Why the server is not running (not installed, failed to start: its log).
    QString whyNot() const { return m_whyNot; }

    // Stops the server (fast: sessions are cut) and starts it again on the
    // same data, for tests of a server that goes away during work.
    bool stop();
    bool start();

    // Whether stop() and start() act on this server (not on one outside).
    bool canRestart() const { return !m_external; }

    QString socketDir() const;
    // Where clients reach it: the socket's folder, or a TCP host.
    QString host() const;
    int port() const { return m_port; }
    QString user() const { return QStringLiteral("quorvel"); }

    // A new empty register (a schema); its name.
    QString createDatabase();
    void dropDatabase(const QString &name);
    // What [Database] of Quorvel.ini says to reach the register `schema`.
    quorvel::data::DatabaseSettings settings(const QString &schema) const;
    // "host=... port=... dbname=... user=... options=..." for quorvel-setup.
    QString connectString(const QString &schema) const;

    // A connection of the test's own to the register `schema` (empty: the
    // database itself), under a name of its own.
    QSqlDatabase open(const QString &connectionName, const QString &schema) const;

private:
    static QString schemaOption(const QString &schema);
    bool init();
    bool waitUntilUp();
    QString serverLog() const;
    // Runs one statement on the server's own database; the error text, empty on success.
    QString adminExec(const QString &sql);

    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_initialised = false;
    QString m_whyNot;
    int m_databases = 0;
    Listen m_listen = Listen::Socket;
    int m_port = 5432;
    bool m_external = false;
    QString m_externalHost;
};
