#pragma once

#include "PostgresServer.h"

#include "data/DatabaseSettings.h"

#include <QSqlDatabase>
#include <QTest>

// One table of engines for tests that must hold on both: call
// addEngineRows() from initTestCase_data(); every test function then runs
// once per engine, and QUORVEL_ENGINE() gives the row's engine.
namespace testengines {

inline void addEngineRows()
{
    QTest::addColumn<quorvel::data::Engine>("engine");
    QTest::newRow("SQLite") << quorvel::data::Engine::SQLite;
    QTest::newRow("PostgreSQL") << quorvel::data::Engine::PostgreSQL;
}

// Empty when the engine's programs are installed here; otherwise why not.
inline QString notInstalled(quorvel::data::Engine engine)
{
    if (engine != quorvel::data::Engine::PostgreSQL)
        return {};
#ifndef Q_OS_UNIX
    // Under Wine the server is Linux's, started outside the test program.
    if (qEnvironmentVariableIsEmpty("QUORVEL_TEST_POSTGRES"))
        return PostgresServer::shared().whyNot();
    return {};
#endif
    if (PostgresServer::binDir().isEmpty())
        return QStringLiteral("PostgreSQL 15 is not installed (package postgresql)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral("Qt's PostgreSQL driver is not installed (package libqt6sql6-psql)");
    return {};
}

} // namespace testengines

Q_DECLARE_METATYPE(quorvel::data::Engine)

// The engine of the current row.
#define QUORVEL_ENGINE()                                                                                           \
    [&] {                                                                                                          \
        QFETCH_GLOBAL(quorvel::data::Engine, engine);                                                              \
        return engine;                                                                                             \
    }()

// Skips the row only when the engine is not installed; a server that is
// installed but will not start is a failure.
#define QUORVEL_REQUIRE_ENGINE(engine)                                                                             \
    do {                                                                                                           \
        if (const QString why_ = testengines::notInstalled(engine); !why_.isEmpty())                               \
            QSKIP(qPrintable(why_));                                                                               \
        if ((engine) == quorvel::data::Engine::PostgreSQL && !PostgresServer::shared().isRunning())                \
            QFAIL(qPrintable(PostgresServer::shared().whyNot()));                                                  \
    } while (false)

// A property of SQLite's file (pragmas, file locks, file modes), not of the store's statements.
#define QUORVEL_SQLITE_ONLY(engine, what)                                                                          \
    do {                                                                                                           \
        if ((engine) != quorvel::data::Engine::SQLite)                                                             \
            QSKIP("SQLite's own: " what);                                                                          \
    } while (false)
