/*
 * Runs a throw-away PostgreSQL server for the tests, or uses an outside one named in
 * QUORVEL_TEST_POSTGRES where this system cannot start one. The constructor checks what is needed,
 * then init() makes the data folder with initdb and start() launches postgres and polls until a
 * connection opens. Every connection is made through open(), which points a named QPSQL connection
 * at host(), port() and user(). Each test register is a schema created by createDatabase() and
 * dropped by dropDatabase(). A server may be stopped and started again on the same folder, and
 * shared() keeps one instance for the whole program.
 */
#include "PostgresServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <memory>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif
#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char kUnprivileged[] = "nobody";

// The instance shared() makes on first call; it is reset by the post routine shared() registers.
std::unique_ptr<PostgresServer> sharedServer;

#ifdef Q_OS_UNIX
// A port nothing listens on now, as the system hands out for port 0.
int freeTcpPort()
{
    // Binding to port 0 on loopback lets the system pick a free port, read back with getsockname;
    // the socket is closed at once, so the port is only free at that moment.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    // When the socket, bind or getsockname fails, port stays 0 and 5433 is used instead.
    return port ? port : 5433;
}
#endif

#ifdef Q_OS_UNIX
// Under root: the account the server runs as, and its folder handed to it.
struct Account
{
    uid_t uid = 0;
    gid_t gid = 0;
};

// Not root gives no account, so the child runs as the test's own user; a missing account gives uid
// and gid of -1, which init() turns into a failure message.
std::optional<Account> runAs()
{
    if (::geteuid() != 0)
        return std::nullopt;
    const passwd *pw = ::getpwnam(kUnprivileged);
    if (!pw)
        return Account{uid_t(-1), gid_t(-1)};
    return Account{pw->pw_uid, pw->pw_gid};
}

// The server runs as `nobody` under root, and ends with the test program
// even when that one is killed.
void prepareChild(QProcess &process)
{
    const std::optional<Account> account = runAs();
    // The modifier runs in the child before the program starts; groups and gid go before setuid,
    // because once the uid is unprivileged it can no longer change them. Exiting with 126 keeps a
    // failed drop from running the server as root.
    process.setChildProcessModifier([account] {
        if (account && (::setgroups(0, nullptr) != 0 || ::setgid(account->gid) != 0 || ::setuid(account->uid) != 0))
            ::_exit(126);
#ifdef Q_OS_LINUX
        // After setuid, which clears it; SIGINT is the server's fast shutdown.
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
#endif
    });
}
#endif

} // namespace

PostgresServer &PostgresServer::shared()
{
    // Created lazily, so test programs that never touch PostgreSQL start no server.
    if (!sharedServer) {
        sharedServer = std::make_unique<PostgresServer>();
        // Before the application object goes, while QProcess still works.
        qAddPostRoutine([] { sharedServer.reset(); });
    }
    return *sharedServer;
}

QString PostgresServer::binDir()
{
    const QString dir = QStringLiteral("/usr/lib/postgresql/15/bin");
    // Both programs must be executable; if either is not, the folder counts as not installed.
    if (QFileInfo(dir + QStringLiteral("/initdb")).isExecutable() && QFileInfo(dir + QStringLiteral("/postgres")).isExecutable())
        return dir;
    return {};
}

PostgresServer::PostgresServer(Listen listen) : m_listen(listen)
{
#ifndef Q_OS_UNIX
    // The value is split at the first colon: "db:5432" gives host "db" and port 5432.
    const QString given = qEnvironmentVariable("QUORVEL_TEST_POSTGRES");
    if (!given.isEmpty()) {
        m_external = true;
        m_externalHost = given.section(u':', 0, 0);
        m_port = given.section(u':', 1).toInt();
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            m_whyNot = QStringLiteral("Qt's PostgreSQL driver is not deployed beside the tests");
        else if (!waitUntilUp())
            m_whyNot = QStringLiteral("the server QUORVEL_TEST_POSTGRES names (%1) does not answer").arg(given);
        return;
    }
    m_whyNot = QStringLiteral("no PostgreSQL server for this system's tests: QUORVEL_TEST_POSTGRES is not set "
                              "(scripts/windows/test.sh starts one)");
    return;
#endif
    // Checks run in order and stop at the first failure, leaving its reason in m_whyNot and no
    // server running.
    if (binDir().isEmpty()) {
        m_whyNot = QStringLiteral("PostgreSQL 15 is not installed (package postgresql)");
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        m_whyNot = QStringLiteral("Qt's PostgreSQL driver is not installed (package libqt6sql6-psql)");
        return;
    }
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return;
    }
    // start() runs only after initdb succeeded; a failure in either leaves its reason in m_whyNot.
    if (init())
        start();
}

PostgresServer::~PostgresServer()
{
    stop();
}

bool PostgresServer::isRunning() const
{
    // An outside server counts as running when its checks recorded no reason; our own when the
    // process is alive.
    return m_external ? m_whyNot.isEmpty() : m_server.state() == QProcess::Running;
}

QString PostgresServer::socketDir() const
{
    return m_dir.path();
}

QString PostgresServer::host() const
{
    if (m_external)
        return m_externalHost;
    // In socket mode the host is the folder path; libpq treats a host beginning with a slash as a
    // socket folder.
    return m_listen == Listen::Tcp ? QStringLiteral("127.0.0.1") : socketDir();
}

bool PostgresServer::init()
{
#ifndef Q_OS_UNIX
    m_whyNot = QStringLiteral("the test server is run on Unix systems only");
    return false;
#else
    if (const std::optional<Account> account = runAs()) {
        if (account->uid == uid_t(-1)) {
            m_whyNot = QStringLiteral("there is no account \"%1\" to run the server as").arg(QLatin1String(kUnprivileged));
            return false;
        }
        // The server's own folder: its data and its socket, readable by the tests.
        const QByteArray path = QFile::encodeName(m_dir.path());
        // The folder goes to the server's account so it can write its data and socket there; 0755
        // keeps it readable by the tests running as root.
        if (::chown(path.constData(), account->uid, account->gid) != 0 || ::chmod(path.constData(), 0755) != 0) {
            m_whyNot = QStringLiteral("cannot hand %1 to the account \"%2\"").arg(m_dir.path(), QLatin1String(kUnprivileged));
            return false;
        }
    }
    QProcess initdb;
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    prepareChild(initdb);
    initdb.start(binDir() + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-U"), user(),
                  QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")});
    // Fails on a timeout of two minutes, a crash or a non-zero exit; the merged output becomes the
    // reason.
    if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
        m_whyNot = QStringLiteral("initdb failed: %1").arg(QString::fromLocal8Bit(initdb.readAll()));
        // After a timeout initdb may still be running; it is killed and reaped before returning.
        if (initdb.state() != QProcess::NotRunning) {
            initdb.kill();
            initdb.waitForFinished();
        }
        return false;
    }
    // Gates start(), which does nothing until the data folder exists.
    m_initialised = true;
    return true;
#endif
}

bool PostgresServer::start()
{
#ifndef Q_OS_UNIX
    return false;
#else
    if (!m_initialised)
        return false;
    if (isRunning())
        return true;
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // Appended, so the log of a restart follows the earlier one; serverLog() reads its end.
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    prepareChild(m_server);
    // m_port is still 5432 only before the first start, so a free port is picked once and a
    // restart listens on the same one.
    if (m_listen == Listen::Tcp && m_port == 5432)
        m_port = freeTcpPort();
    // -k puts the socket in the temporary folder; an empty listen_addresses in socket mode opens
    // no TCP port; -F turns fsync off.
    m_server.start(binDir() + QStringLiteral("/postgres"),
                   {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-k"), socketDir(),
                    QStringLiteral("-p"), QString::number(port()), QStringLiteral("-F"), QStringLiteral("-c"),
                    QStringLiteral("listen_addresses=") + (m_listen == Listen::Tcp ? QStringLiteral("127.0.0.1") : QString()),
                    QStringLiteral("-c"), QStringLiteral("max_connections=60")});
    if (!m_server.waitForStarted(10000)) {
        m_whyNot = QStringLiteral("postgres did not start: %1").arg(m_server.errorString());
        return false;
    }
    // A process that started but never accepts a connection is stopped, so no half-started server
    // remains.
    if (!waitUntilUp()) {
        m_whyNot = QStringLiteral("postgres did not answer on %1: %2").arg(socketDir(), serverLog());
        stop();
        return false;
    }
    // Clears the reason left by an earlier failure, so whyNot() matches isRunning().
    m_whyNot.clear();
    return true;
#endif
}

bool PostgresServer::stop()
{
    // An outside server is not ours to stop; false tells the caller nothing changed.
    if (m_external)
        return false;
#ifdef Q_OS_UNIX
    // Already stopped counts as success.
    if (m_server.state() == QProcess::NotRunning)
        return true;
    // SIGINT: fast shutdown, open sessions are ended; SIGTERM would wait for them.
    ::kill(pid_t(m_server.processId()), SIGINT);
    // If fast shutdown takes longer than 30 seconds the process is killed outright.
    if (!m_server.waitForFinished(30000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
#endif
    return m_server.state() == QProcess::NotRunning;
}

bool PostgresServer::waitUntilUp()
{
    // A fresh connection name on each call, so polling never reuses a test's connection.
    const QString name = QStringLiteral("pg-ready-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool up = false;
    QDeadlineTimer deadline(60000);
    // Polls every 100 ms for up to 60 seconds, about 600 tries, and gives up early if our own
    // process exits.
    while (!up && !deadline.hasExpired() && (m_external || m_server.state() == QProcess::Running)) {
        {
            // The inner block ends the QSqlDatabase handle before removeDatabase(), which Qt
            // expects of a connection being removed.
            QSqlDatabase db = open(name, QString());
            up = db.isOpen();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!up)
            QThread::msleep(100);
    }
    return up;
}

QString PostgresServer::serverLog() const
{
    QFile f(m_dir.filePath(QStringLiteral("server.log")));
    // Only the last 4000 bytes, so a reason built from the log stays short.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(4000)) : QString();
}

QSqlDatabase PostgresServer::open(const QString &connectionName, const QString &schema) const
{
    // An existing connection of that name is reused without opening it; its host, port and user
    // are set again each call.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(host());
    db.setPort(port());
    db.setDatabaseName(QStringLiteral("postgres"));
    db.setUserName(user());
    // With an empty schema the options are left as they were, so a reused connection keeps the
    // search path it had.
    if (!schema.isEmpty())
        db.setConnectOptions(schemaOption(schema));
    // Opening may fail; the handle is returned either way and the caller checks isOpen().
    if (!db.isOpen())
        db.open();
    return db;
}

QString PostgresServer::adminExec(const QString &sql)
{
    const QString name = QStringLiteral("pg-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString why;
    {
        QSqlDatabase db = open(name, QString());
        QSqlQuery q(db);
        if (!q.exec(sql))
            why = q.lastError().text() + db.lastError().text();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return why;
}

QString PostgresServer::createDatabase()
{
    // Names of our own making: nothing from outside goes into the statement.
    const QString name = QStringLiteral("registro_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
    const QString why = adminExec(QStringLiteral("CREATE SCHEMA \"%1\"").arg(name));
    if (!why.isEmpty())
        throw std::runtime_error(("cannot create a test register: " + why).toStdString());
    return name;
}

void PostgresServer::dropDatabase(const QString &name)
{
    // With the server down there is nothing to drop; any error from the drop is ignored.
    if (isRunning())
        adminExec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(name));
}

QString PostgresServer::schemaOption(const QString &schema)
{
    // Sent through libpq's options as a server setting, so unqualified table names resolve in that
    // schema: schema registro_4242_1 gives options='-c search_path=registro_4242_1'.
    return QStringLiteral("options='-c search_path=%1'").arg(schema);
}

quorvel::data::DatabaseSettings PostgresServer::settings(const QString &schema) const
{
    quorvel::data::DatabaseSettings s;
    s.engine = quorvel::data::Engine::PostgreSQL;
    s.host = host();
    s.port = port();
    s.name = QStringLiteral("postgres");
    s.user = user();
    s.options = schemaOption(schema);
    return s;
}

QString PostgresServer::connectString(const QString &schema) const
{
    // For example host=/tmp/x port=5432 dbname=postgres user=quorvel options='-c
    // search_path=registro_4242_1'.
    return QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 %4")
        .arg(host())
        .arg(port())
        .arg(user(), schemaOption(schema));
}
