// The change record at scale: rows appended one transaction at a time (as
// the windows write) and many in one transaction (as the import writes), then
// the whole chain walked (as quorvel-setup --verificar-registro and the daily
// backup do), on a SQLite register in the system's temporary folder.
//
//   build-test/bench/bench_changerecord [rows]
#include "data/ChangeRecord.h"
#include "data/Connection.h"
#include "platform/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace quorvel;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The row count defaults to 100,000. atoi returns 0 for text that is not a number, and max
    // raises that to 1.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    // At most 1000 rows are written one call at a time. With rows = 500, all 500 go this way and
    // the batch phase writes none.
    const int single = std::min(rows, 1000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BancoDeDados.db"));
    QTextStream out(stdout);
    try {
        data::Connection connection;
        connection.open(path);
        // Creates the change-record tables with the SQLite statements the record supplies. Any
        // failing statement throws, which ends the run in the catch with exit code 1.
        for (const QString &statement : data::changerecord::createStatements(data::Engine::SQLite)) {
            QSqlQuery q(connection.database());
            if (!q.exec(statement))
                throw Failure(q.lastError().text());
        }
        const QStringList fields{QStringLiteral("SETOR"), QStringLiteral("CPF")};
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < single; ++i)
            data::recordedChange(connection, {}, [&](data::ChangeRecord &record) {
                record.append(QStringLiteral("Alteração"), i, fields);
            });
        const double each = double(t.nsecsElapsed()) / 1e6 / single;
        t.restart();
        // A single recordedChange call appends all remaining rows, numbered from single upward,
        // with the holder columns.
        data::recordedChange(connection, {}, [&](data::ChangeRecord &record) {
            for (int i = single; i < rows; ++i)
                record.append(QStringLiteral("Importação (inclusão)"), i, data::changerecord::holderColumns());
        });
        // max(1, …) keeps the division defined when rows ≤ 1000 and the batch is empty.
        const double batch = double(t.nsecsElapsed()) / 1e6 / std::max(1, rows - single);
        t.restart();
        const data::changerecord::Verification v = data::changerecord::verify(connection.database(), data::Engine::SQLite);
        const double walk = double(t.nsecsElapsed()) / 1e9;
        connection.close();
        out << QStringLiteral("bench_changerecord: %1 rows, register %2 MB").arg(rows).arg(
                   double(QFileInfo(path).size()) / (1024 * 1024), 0, 'f', 1)
            << Qt::endl;
        out << QStringLiteral("  one row a transaction (a window's save, synchronous=FULL): %1 ms a row (%2 rows)")
                   .arg(each, 0, 'f', 3)
                   .arg(single)
            << Qt::endl;
        out << QStringLiteral("  many rows in one transaction (the import): %1 ms a row").arg(batch, 0, 'f', 4) << Qt::endl;
        out << QStringLiteral("  chain walked: %1 s (%2 rows a second); %3").arg(walk, 0, 'f', 2)
                   .arg(qint64(v.rows / std::max(walk, 1e-9)))
                   .arg(v.message())
            << Qt::endl;
        // Exits 0 only when the verification reports the chain whole and counted exactly the rows
        // written, so a broken or short chain fails the benchmark.
        return v.whole() && v.rows == rows ? 0 : 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", qPrintable(failure.message()));
        return 1;
    }
}
