// Speed and memory of the badge cards: N cards, each with its own 1600 x 1200
// JPEG photo fetched when its page is painted, rendered to a 300 dpi image
// and to a PDF. Each run is a child process, so its peak memory is its own.
#include "platform/report/Report.h"
#include "printing/BadgeReports.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>

using namespace quorvel;

namespace {

// A camera-like photo: gradients and noise, so it compresses like one (~300 KB).
QByteArray cameraPhoto(int seed)
{
    // Every seed gives the same photo on each run, because the generator is seeded with it. The
    // red channel moves by 40 per seed, so the eight photos in the pool differ. Each pixel also
    // gets its own noise term of 0 to 19.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(20));
            // Masking with 255 wraps a channel instead of clamping it. At x = 1599 with seed 7,
            // red is 199 + 280 + n = 479 + n, which wraps to 223 + n.
            line[x] = qRgb((x / 8 + seed * 40 + n) & 255, (y / 6 + n) & 255, ((x + y) / 12 + n) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The JPEG is encoded at quality 85, and its byte count is the photo size that photoBytes
    // reports.
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Records whose photo is fetched (copied out of a small pool) on every read,
// as a pipeline over the register fetches a record's photo when it is needed.
class LazyPhotos : public report::DataPipeline
{
public:
    // All eight photos are encoded here in the constructor, so the JPEG encoding time falls
    // outside the timed rendering in runOne.
    explicit LazyPhotos(int count) : m_count(count)
    {
        for (int i = 0; i < 8; ++i)
            m_pool.append(cameraPhoto(i));
    }
    int recordCount() const override { return m_count; }
    QVariant value(int record, const QString &field) const override
    {
        if (field == QLatin1String("FOTO")) {
            // The variable is checked on every read, so setting it runs the same cards with no
            // photo and shows how much of the time the photo costs.
            if (qEnvironmentVariableIsSet("BENCH_NO_PHOTO"))
                return {};
            // The photo is chosen with record % 8, so record 13 gets pool photo 5. Building a new
            // QByteArray from the raw data hands each read its own copy of the bytes, as a fetch
            // would.
            const QByteArray &p = m_pool.at(record % m_pool.size());
            return QByteArray(p.constData(), p.size());
        }
        if (field == QLatin1String("NOME"))
            return QStringLiteral("PESSOA NÚMERO %1 DA SILVA").arg(record + 1);
        if (field == QLatin1String("CPF"))
            return QStringLiteral("%1.456.789-09").arg(100 + record % 900);
        // Each record's date is one day after the previous record's.
        if (field == QLatin1String("VALIDADE"))
            return QDate(2027, 1, 1).addDays(record);
        return {};
    }
    // Only the first pool photo is measured; the report line uses it as a typical photo size.
    qint64 photoBytes() const { return m_pool.first().size(); }

private:
    int m_count;
    QList<QByteArray> m_pool;
};

// Reads VmHWM, the peak resident memory in kB, from the Linux /proc file. Returns -1 when the file
// cannot be opened or has no such line.
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

int runOne(const QString &target, int count)
{
    QTextStream out(stdout);
    auto data = std::make_shared<LazyPhotos>(count);
    report::Report card(printing::ppReportUnicoDefinition());
    // The pages are laid out before the timer starts, so the timing covers painting only.
    const auto pages = card.pages(data);
    const qint64 before = peakKb();
    QElapsedTimer timer;
    const std::clock_t cpuStart = std::clock();
    qint64 fileBytes = 0;
    if (target == QLatin1String("image")) {
        // A single image is reused for every card and cleared to white before each page is
        // painted.
        QImage image(1004, 638, QImage::Format_ARGB32_Premultiplied); // 85 x 54 mm at 300 dpi
        timer.start();
        for (int i = 0; i < pages->pageCount(); ++i) {
            image.fill(Qt::white);
            QPainter p(&image);
            pages->paintPage(i, p, QRectF(image.rect()));
        }
    } else {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cartoes.pdf"));
        timer.start();
        {
            QPdfWriter pdf(path);
            pdf.setResolution(300);
            pdf.setPageLayout(report::pageLayout(card.definition().page));
            QPainter p(&pdf);
            for (int i = 0; i < pages->pageCount(); ++i) {
                // The writer starts with one page already open, so a new page is added only before
                // the second and later cards.
                if (i > 0)
                    pdf.newPage();
                pages->paintPage(i, p, QRectF(QPointF(0, 0), QSizeF(pdf.width(), pdf.height())));
            }
        }
        fileBytes = QFileInfo(path).size();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // std::clock counts processor time, not wall time. Comparing it with the wall-clock figure
    // shows time spent waiting rather than working.
    const double cpuMs = double(std::clock() - cpuStart) * 1000.0 / CLOCKS_PER_SEC;
    // arg fills the lowest-numbered marker first, so the seventh argument, processor time per
    // card, lands on %7 even though %7 sits in the middle of the text.
    out << QStringLiteral("%1 %2 cards: %3 ms a card (processor %7 ms; %4 ms total), peak memory %5 MB (%6 MB before the run)")
               .arg(target == QLatin1String("image") ? QStringLiteral("300 dpi image") : QStringLiteral("PDF          "))
               .arg(count, 5)
               .arg(ms / count, 0, 'f', 2)
               .arg(ms, 0, 'f', 0)
               .arg(double(peakKb()) / 1024, 0, 'f', 1)
               .arg(double(before) / 1024, 0, 'f', 1)
               .arg(cpuMs / count, 0, 'f', 2);
    if (fileBytes > 0)
        out << QStringLiteral(", file %1 KB").arg(fileBytes / 1024);
    out << QStringLiteral(", photo %1 KB\n").arg(data->photoBytes() / 1024);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the benchmark run without a display, and the child processes
    // inherit the variable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // A call with a target and a count is a child run. Otherwise this process starts four
    // children: image and pdf, each at 100 and at 1000 cards.
    if (args.size() == 3)
        return runOne(args[1], args[2].toInt());
    // Each configuration in a process of its own.
    for (const char *target : {"image", "pdf"})
        for (int n : {100, 1000}) {
            QProcess child;
            // ForwardedChannels sends each child's report straight to this process's output.
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(app.applicationFilePath(), {QLatin1String(target), QString::number(n)});
            // -1 means wait with no time limit. The children run one after another, so their peak
            // memories do not overlap.
            child.waitForFinished(-1);
        }
    return 0;
}
