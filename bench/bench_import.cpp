// The spreadsheet import at scale: 10,000 rows, each with a JPEG photo of
// about 20 KB found in a folder, read, checked and written in one transaction
// into a fresh SQLite register. Prints the time of each step and the total.
#include "data/ChangeRecord.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "importing/Import.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace quorvel;

namespace {

// All output shares this stream. Child processes write through their own copy, which reaches the
// parent through the forwarded channels.
QTextStream out(stdout);

// A 20 KB-ish portrait: noise keeps JPEG from compressing it to nothing.
QByteArray portrait()
{
    // The portrait is a 300 x 375 image of noise over a horizontal gradient, with a filled ellipse
    // painted over it.
    QImage image(300, 375, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // v runs from 90 to 198, as 90 + 59 + 49 at the right edge. So v - 20 and v + 30 stay
            // within 70 to 228 and never need clamping.
            const int v = 90 + int(random.bounded(60)) + x / 6;
            line[x] = qRgb(v, v - 20, v + 30);
        }
    }
    QPainter p(&image);
    p.setBrush(QColor(0xF2, 0xC9, 0xA0));
    p.drawEllipse(QRect(90, 60, 120, 150));
    p.end();
    // Quality drops by 5 from 90 until the JPEG fits in 21 KB. If even quality 10 is too large,
    // the result is empty.
    for (int quality = 90; quality > 5; quality -= 5) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.write(image);
        if (bytes.size() <= 21 * 1024)
            return bytes;
    }
    return {};
}

// The same picture, made a file of its own by a comment segment after SOI.
QByteArray withComment(const QByteArray &jpeg, int n)
{
    const QByteArray text = "foto " + QByteArray::number(n);
    QByteArray segment("\xFF\xFE", 2);
    // The segment's length field counts its own two bytes plus the text. "foto 12" is 7 bytes, so
    // the field holds 9, written high byte first.
    const int length = int(text.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(text);
    // The segment goes right after the first two bytes. Each photo file then has different bytes
    // while showing the same picture.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// The peak resident memory of this process so far, in MB (Linux).
double peakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return -1;
}

// One row as an office's sheet has it: names, job, department, CPF, RG,
// parents, dates; `extra` further columns the import does not use.
QByteArray realisticRow(int n, int extra)
{
    static const char *const first[] = {"MARIA", "JOSÉ", "ANA", "JOÃO", "ANTÔNIO", "FRANCISCA", "CARLOS", "PAULO"};
    static const char *const middle[] = {"APARECIDA", "DOS SANTOS", "DA CONCEIÇÃO", "PEREIRA", "RODRIGUES"};
    static const char *const last[] = {"SILVA", "OLIVEIRA", "SOUZA", "LIMA", "ALBUQUERQUE", "CARVALHO"};
    static const char *const jobs[] = {"ANALISTA ADMINISTRATIVO", "AUXILIAR DE SERVIÇOS", "TÉCNICO DE SEGURANÇA"};
    static const char *const sectors[] = {"RECURSOS HUMANOS", "OPERAÇÕES E LOGÍSTICA", "ATENDIMENTO AO CLIENTE"};
    // Name parts cycle through the arrays by n modulo each array's length, and the trailing number
    // keeps every name distinct.
    const QByteArray name = QByteArray(first[n % 8]) + ' ' + middle[n % 5] + ' ' + last[n % 6] + ' ' +
                            QByteArray::number(n);
    // Takes the last 11 digits of 10000000000 + 7919n. For n = 1 that is 10000007919, formatted as
    // 100.000.079-19.
    QByteArray cpf = QByteArray::number(10000000000LL + n * 7919LL).right(11);
    cpf = cpf.left(3) + '.' + cpf.mid(3, 3) + '.' + cpf.mid(6, 3) + '-' + cpf.right(2);
    // Fields follow the header's order. Parent names are shifted picks from the same arrays, so
    // they differ from the holder's own name.
    QByteArray row = QByteArray::number(n) + ';' + name + ';' + jobs[n % 3] + ';' + sectors[n % 3] +
                     ";01/02/2020;15/03/1980;" + cpf + ";MG-" + QByteArray::number(1000000 + n) + ';' +
                     QByteArray(first[(n + 3) % 8]) + ' ' + last[(n + 1) % 6] + ';' + first[(n + 5) % 8] + ' ' +
                     middle[(n + 2) % 5] + ' ' + last[(n + 4) % 6] + ";31/12/2027;Sim";
    // The extra columns come after the last named column, matching the Observação headers that
    // writeSheet adds.
    for (int c = 0; c < extra; ++c)
        row += ";observação da coluna " + QByteArray::number(c) + " do portador " + QByteArray::number(n);
    return row + "\r\n";
}

// Plans (and, unless asked not to, writes) a sheet in a process of its own,
// so that its peak memory is the import's: `bench_import --measure SHEET PHOTOS DB [--plan-only]`.
int measure(const QString &sheet, const QString &photos, const QString &database, bool planOnly)
{
    // This is the child's entry point. It creates only the table, without the list index or change
    // record that main can add.
    try {
        data::Connection connection;
        connection.open(database);
        {
            data::Query create(&connection);
            create.setSql(QString::fromUtf8(data::statements::kCreateTable));
            create.execute();
        }
        importing::ImportOptions options;
        options.photoDir = photos;
        QElapsedTimer step;
        step.start();
        const importing::Plan plan = importing::planFile(sheet, options, connection);
        out << QStringLiteral("    plan: %1 s, %2 rows (%3 new, %4 refused), peak %5 MB")
                   .arg(seconds(step), 0, 'f', 2)
                   .arg(plan.rows.size())
                   .arg(plan.count(importing::Action::Insert))
                   .arg(plan.count(importing::Action::Refuse))
                   .arg(peakMb(), 0, 'f', 0)
            << Qt::endl;
        // --plan-only stops after the plan. The million-row case uses it.
        if (!planOnly) {
            step.restart();
            const importing::Outcome outcome = importing::writePlan(plan, connection);
            out << QStringLiteral("    write: %1 s, %2 inserted, peak %3 MB")
                       .arg(seconds(step), 0, 'f', 2)
                       .arg(outcome.inserted)
                       .arg(peakMb(), 0, 'f', 0)
                << Qt::endl;
        }
        connection.close();
        return 0;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}

// Sheets of 100,000 holders: realistic widths, then the same rows with many
// columns the import ignores (about 200 MB), then a million rows without a
// photo folder; each measured in a child process.
int sheets(const QString &program)
{
    // The temporary folder, with every sheet, photo and register in it, is removed when sheets
    // returns.
    QTemporaryDir dir;
    const QString photos = dir.filePath(QStringLiteral("fotos"));
    QDir().mkpath(photos);
    // A small JPEG for every holder: the plan decodes each, the write stores each.
    QImage small(48, 60, QImage::Format_RGB32);
    small.fill(QColor(0x80, 0x90, 0xA0));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG", 80);
    }
    constexpr int kHolders = 100000;
    for (int i = 1; i <= kHolders; ++i) {
        QFile f(photos + u'/' + QString::number(i) + QStringLiteral(".jpg"));
        // A failed open or a short write ends the run with exit code 1.
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            return 1;
    }
    const QByteArray header = "\xEF\xBB\xBFMatrícula;Nome;Função;Setor;Admissão;Nascimento;CPF;RG;Pai;Mãe;Validade;Imprime";
    // Each row is written as soon as it is built, so the sheet is never held in memory whole. The
    // lambda returns the file's path, or an empty string if the file cannot be opened.
    const auto writeSheet = [&](const QString &name, int rows, int extra) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        QByteArray head = header;
        for (int c = 0; c < extra; ++c)
            head += ";Observação " + QByteArray::number(c);
        f.write(head + "\r\n");
        for (int n = 1; n <= rows; ++n)
            f.write(realisticRow(n, extra));
        return f.fileName();
    };
    struct Case
    {
        const char *title;
        QString sheet;
        QString photos;
        bool planOnly;
    };
    // The third case passes no photo folder and plans only, as its title says every row is
    // refused.
    const QList<Case> cases{
        {"100,000 rows, realistic widths, a photo each", writeSheet(QStringLiteral("realista.csv"), kHolders, 0), photos,
         false},
        {"100,000 rows with 40 more columns the import ignores", writeSheet(QStringLiteral("larga.csv"), kHolders, 40),
         photos, false},
        {"1,000,000 rows, realistic widths, no photo folder (every row refused)",
         writeSheet(QStringLiteral("milhao.csv"), 1000000, 0), QString(), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        out << QStringLiteral("bench_import: %1: %2 MB").arg(QLatin1String(c.title))
                   .arg(double(QFileInfo(c.sheet).size()) / (1024 * 1024), 0, 'f', 1)
            << Qt::endl;
        // Each case gets its own register file, registro1.db, registro2.db and so on, so no case
        // sees another's rows.
        QStringList arguments{QStringLiteral("--measure"), c.sheet, c.photos,
                              dir.filePath(QStringLiteral("registro%1.db").arg(++n))};
        if (c.planOnly)
            arguments << QStringLiteral("--plan-only");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, arguments);
        // A child that does not finish, or exits with a nonzero code, stops the remaining cases.
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The --measure and --sheets modes are checked first. Any other first argument is read as a
    // row count.
    if (arguments.value(1) == QLatin1String("--measure"))
        return measure(arguments.value(2), arguments.value(3), arguments.value(4),
                       arguments.value(5) == QLatin1String("--plan-only"));
    if (arguments.value(1) == QLatin1String("--sheets"))
        return sheets(app.applicationFilePath());
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    // As quorvel-setup makes a register now: with the change record, one row per holder
    // imported; "sem-registro" measures a register made before it.
    const bool withRecord = !(argc > 2 && qstrcmp(argv[2], "sem-registro") == 0);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString photos = dir.filePath(QStringLiteral("fotos"));
    QDir().mkpath(photos);
    // The register is placed in a DataBase subfolder inside the temporary folder.
    QDir().mkpath(dir.filePath(QStringLiteral("DataBase")));
    const QString database = dir.filePath(QStringLiteral("DataBase/BancoDeDados.db"));

    // The spreadsheet and the photo folder.
    const QByteArray jpeg = portrait();
    QByteArray csv = "\xEF\xBB\xBFMatrícula;Nome;Função;Setor;Admissão;Nascimento;CPF;RG;Pai;Mãe;Validade;Imprime\r\n";
    qint64 photoBytes = 0;
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The CPF field is left empty (the ";;"), and the RG is the row number. Only the number
        // varies in each holder's name.
        csv += n + ";Portador Número " + n + " da Silva;Analista;Operações;01/02/2020;15/03/1980;;" + n +
               ";José da Silva;Maria da Silva;31/12/2027;Sim\r\n";
        QFile f(photos + u'/' + QString::number(i) + QStringLiteral(".jpg"));
        // Every photo is the same portrait with its own comment. photoBytes adds up their sizes
        // for the average in the report.
        const QByteArray bytes = withComment(jpeg, i);
        photoBytes += bytes.size();
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write the photos\n");
            return 1;
        }
    }
    const QString sheet = dir.filePath(QStringLiteral("portadores.csv"));
    {
        QFile f(sheet);
        if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
            return 1;
    }

    try {
        data::Connection connection;
        connection.open(database);
        {
            data::Query create(&connection);
            create.setSql(QString::fromUtf8(data::statements::kCreateTable));
            create.execute();
            // The same query object runs the list index statement after the table.
            create.setSql(QString::fromUtf8(data::statements::kCreateListIndex));
            create.execute();
        }
        if (withRecord) {
            for (const QString &statement : data::changerecord::createStatements(data::Engine::SQLite)) {
                QSqlQuery q(connection.database());
                if (!q.exec(statement))
                    throw Failure(q.lastError().text());
            }
        }

        importing::ImportOptions options;
        options.photoDir = photos;
        // The window's progress, as it is asked for.
        qsizetype calls = 0;
        // Both callbacks only count calls and return true, so the timings include the cost of
        // being asked for progress.
        const importing::Progress progress = [&](qsizetype, qsizetype) {
            ++calls;
            return true;
        };

        // The total covers planning and writing only; building the files and the register comes
        // before it.
        QElapsedTimer total;
        total.start();
        QElapsedTimer step;
        step.start();
        const importing::PlanProgress planProgress = [&](importing::PlanStep, qsizetype, qsizetype) {
            ++calls;
            return true;
        };
        const importing::Plan plan = importing::planFile(sheet, options, connection, planProgress);
        const double planned = seconds(step);
        step.restart();
        const importing::Outcome outcome = importing::writePlan(plan, connection, progress);
        const double written = seconds(step);
        const double all = seconds(total);

        out << QStringLiteral("bench_import: %1 rows, photos of %2 KB on average (%3 MB in all)")
                   .arg(rows)
                   .arg(double(photoBytes) / rows / 1024, 0, 'f', 1)
                   .arg(double(photoBytes) / (1024 * 1024), 0, 'f', 1)
            << Qt::endl;
        out << QStringLiteral("  read and check (the plan): %1 s, %2 ms a row; %3 new, %4 refused")
                   .arg(planned, 0, 'f', 2)
                   .arg(planned * 1000 / rows, 0, 'f', 3)
                   .arg(plan.count(importing::Action::Insert))
                   .arg(plan.count(importing::Action::Refuse))
            << Qt::endl;
        out << QStringLiteral("  write in one transaction: %1 s, %2 ms a row; %3 inserted; change record %4")
                   .arg(written, 0, 'f', 2)
                   .arg(written * 1000 / rows, 0, 'f', 3)
                   .arg(outcome.inserted)
                   .arg(withRecord ? QStringLiteral("on") : QStringLiteral("off (sem-registro)"))
            << Qt::endl;
        out << QStringLiteral("  total: %1 s (target: 10 s for 10,000 rows); register %2 MB")
                   .arg(all, 0, 'f', 2)
                   .arg(double(QFileInfo(database).size()) / (1024 * 1024), 0, 'f', 1)
            << Qt::endl;
        connection.close();
        // Exits 0 only when every row of the sheet was inserted.
        return outcome.inserted == rows ? 0 : 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
