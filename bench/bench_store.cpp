// Speed of the badge-holder store on a temporary register: saving a record
// (synchronous FULL as shipped, OFF for comparison), opening the data module,
// and the list statement over 5,000 records with photos.
#include "data/DataRoot.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/uDM.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

using namespace quorvel::data;
namespace st = quorvel::data::statements;

namespace {

// One stream serves all the report lines, and Qt::endl flushes each line as it is written.
QTextStream out(stdout);

struct Stats
{
    double mean = 0;
    double median = 0;
    double p95 = 0;
};

// Works on a sorted copy. The median averages the two middle values for an even count. p95 takes
// the index floor(n × 0.95), capped at n − 1: 200 runs give index 190, and 7 runs give 6, the
// largest. An empty vector gives all zeros.
Stats stats(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    s.mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    s.median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    s.p95 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    return s;
}

void print(const QString &what, const Stats &s, int runs)
{
    out << QStringLiteral("%1: median %2 ms, mean %3 ms, p95 %4 ms (%5 runs)")
               .arg(what)
               .arg(s.median, 0, 'f', 2)
               .arg(s.mean, 0, 'f', 2)
               .arg(s.p95, 0, 'f', 2)
               .arg(runs)
        << Qt::endl;
}

// Fills 7,680 quint32 words from a generator seeded with `seed`, so the same id always gets the
// same bytes, and runs repeat exactly.
QByteArray photo(quint32 seed)
{
    // Incompressible like a JPEG, about 30 KB.
    QByteArray b(30 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    return b;
}

const char *const kFirst[] = {"MARIA", "JOSE", "ANA", "JOAO", "ANTONIO", "FRANCISCA", "CARLOS", "PAULO",
                              "MARCOS", "LUCAS", "LUIZ", "PEDRO", "MARCELO", "JULIANA", "FERNANDA", "RAFAEL"};
const char *const kLast[] = {"SILVA", "SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA", "ALVES",
                             "PEREIRA", "LIMA", "GOMES", "COSTA", "RIBEIRO", "MARTINS", "CARVALHO"};

void insert(Query &q, qint32 id, const QByteArray &foto)
{
    // The name comes from the id: kFirst[id % 16], kLast[id % 14], kLast[(id / 14) % 14]. For
    // example, id 15 gives "RAFAEL SANTOS SANTOS".
    const QString nome = QStringLiteral("%1 %2 %3")
                             .arg(QString::fromLatin1(kFirst[id % 16]), QString::fromLatin1(kLast[id % 14]),
                                  QString::fromLatin1(kLast[(id / 14) % 14]));
    // The SQL is set again and every parameter is rebound on each call, so the query object can be
    // shared by all inserts.
    q.setSql(QString::fromUtf8(st::kInsertRecord));
    q.setInteger(QStringLiteral("ID"), id);
    q.setString(QStringLiteral("NOME"), nome);
    q.setString(QStringLiteral("PRIMEIRO_NOME"), nome.section(u' ', 0, 0));
    q.setString(QStringLiteral("CARGO_FUNCAO"), QStringLiteral("OPERADOR"));
    q.setString(QStringLiteral("SETOR"), QStringLiteral("PRODUCAO"));
    q.setDate(QStringLiteral("DATA_ADMISSAO"), QDate(2015, 3, 1).addDays(id % 3000));
    q.setDate(QStringLiteral("DATA_NASC"), QDate(1970, 1, 1).addDays(id % 15000));
    // CPF and RG are the id zero-padded to 11 and 9 digits; id 42 gives "00000000042" and
    // "000000042".
    q.setString(QStringLiteral("CPF"), QStringLiteral("%1").arg(id, 11, 10, QLatin1Char('0')));
    q.setString(QStringLiteral("RG"), QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0')));
    q.setString(QStringLiteral("PAI"), QStringLiteral("JOSE DA SILVA"));
    q.setString(QStringLiteral("MAE"), QStringLiteral("MARIA DA SILVA"));
    q.setDate(QStringLiteral("VALIDADE"), QDate(2030, 12, 31));
    q.setBlob(QStringLiteral("FOTO"), foto);
    q.setBoolean(QStringLiteral("IMPRIME"), id % 3 == 0);
    q.execute();
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs raw text on the data module's own connection, outside Query. finish() releases the
// statement before the next insert.
void pragma(TDM &dm, const QString &text)
{
    QSqlQuery q(dm.FDConn.database());
    q.exec(text);
    q.finish();
}

// Each photo is made before its timer starts, so only the insert itself is measured. Ids run
// consecutively from firstId.
std::vector<double> timeInserts(TDM &dm, qint32 firstId, int count)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const QByteArray foto = photo(quint32(firstId + i));
        QElapsedTimer t;
        t.start();
        insert(*dm.qryDados, firstId + i, foto);
        ms.push_back(msSince(t));
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // There are at least 10 inserts per batch and 200 by default. A non-numeric argument gives
    // toInt() 0, which is raised to 10.
    const int inserts = argc > 1 ? std::max(10, QByteArray(argv[1]).toInt()) : 200;
    constexpr int kRecords = 5000;

    QTemporaryDir tmp;
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = tmp.path();
    // TDM expects the DataBase folder under the root, so it is made first.
    QDir(root).mkpath(QStringLiteral("DataBase"));
    out << "register: " << QDir::toNativeSeparators(databasePath(root)) << Qt::endl;

    try {
        auto dm = std::make_unique<TDM>(root);
        {
            Query create(&dm->FDConn, QStringLiteral("qryCria"));
            create.setSql(QString::fromUtf8(st::kCreateTable));
            create.execute();
        }

        // The first batch uses ids 1..inserts and the second inserts+1..2·inserts, so no id
        // repeats. synchronous=OFF then stays in force through the fill loop.
        print(QStringLiteral("insert (synchronous=FULL, 30 KB photo)"), stats(timeInserts(*dm, 1, inserts)), inserts);
        pragma(*dm, QStringLiteral("PRAGMA synchronous=OFF"));
        print(QStringLiteral("insert (synchronous=OFF, 30 KB photo)"),
              stats(timeInserts(*dm, 1 + inserts, inserts)), inserts);

        // Fill up to 5,000 records (OFF only to get there quickly).
        for (qint32 id = 1 + 2 * inserts; id <= kRecords; ++id)
            insert(*dm->qryDados, id, photo(quint32(id)));
        // FULL is restored so the list timings and the later opening see the shipped setting.
        pragma(*dm, QStringLiteral("PRAGMA synchronous=FULL"));
        out << "register filled: " << kRecords << " records, "
            << QString::number(double(QFileInfo(databasePath(root)).size()) / (1024.0 * 1024.0), 'f', 1) << " MB"
            << Qt::endl;

        Query filtro(&dm->FDConn, QStringLiteral("qryFiltro"));
        filtro.setSql(QString::fromUtf8(st::kListStatement));
        for (const auto &[typed, label] : {std::pair{QStringLiteral("MAR"), QStringLiteral("prefix \"MAR\"")},
                                           std::pair{QString(), QStringLiteral("full list")}}) {
            std::vector<double> ms;
            int rows = 0;
            // Each of the 7 rounds closes and reopens the query, so the statement runs fresh every
            // time. rows keeps the count from the last round.
            for (int i = 0; i < 7; ++i) {
                filtro.close();
                filtro.setString(QStringLiteral("NOME"), typed);
                QElapsedTimer t;
                t.start();
                filtro.open();
                ms.push_back(msSince(t));
                rows = filtro.rowCount();
            }
            filtro.close();
            print(QStringLiteral("list statement, %1 over %2 records -> %3 rows").arg(label).arg(kRecords).arg(rows),
                  stats(ms), 7);
        }
        // The data module is destroyed before the opening loop, so each opening below starts with
        // no other connection to the file.
        dm.reset();

        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer t;
            t.start();
            TDM opened(root);
            // The time is read before `opened` goes out of scope, so closing the connection is not
            // counted.
            ms.push_back(msSince(t));
        }
        print(QStringLiteral("open TDM (connection + pragmas, %1 records)").arg(kRecords), stats(ms), 30);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
