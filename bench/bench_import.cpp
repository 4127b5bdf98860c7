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
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace quorvel;

namespace {

QTextStream out(stdout);

// A 20 KB-ish portrait: noise keeps JPEG from compressing it to nothing.
QByteArray portrait()
{
    QImage image(300, 375, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int v = 90 + int(random.bounded(60)) + x / 6;
            line[x] = qRgb(v, v - 20, v + 30);
        }
    }
    QPainter p(&image);
    p.setBrush(QColor(0xF2, 0xC9, 0xA0));
    p.drawEllipse(QRect(90, 60, 120, 150));
    p.end();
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
    const int length = int(text.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(text);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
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
    QDir().mkpath(dir.filePath(QStringLiteral("DataBase")));
    const QString database = dir.filePath(QStringLiteral("DataBase/BancoDeDados.db"));

    // The spreadsheet and the photo folder.
    const QByteArray jpeg = portrait();
    QByteArray csv = "\xEF\xBB\xBFMatrícula;Nome;Função;Setor;Admissão;Nascimento;CPF;RG;Pai;Mãe;Validade;Imprime\r\n";
    qint64 photoBytes = 0;
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        csv += n + ";Portador Número " + n + " da Silva;Analista;Operações;01/02/2020;15/03/1980;;" + n +
               ";José da Silva;Maria da Silva;31/12/2027;Sim\r\n";
        QFile f(photos + u'/' + QString::number(i) + QStringLiteral(".jpg"));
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
        const importing::Progress progress = [&](qsizetype, qsizetype) {
            ++calls;
            return true;
        };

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
        return outcome.inserted == rows ? 0 : 1;
    } catch (const Failure &failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
}
