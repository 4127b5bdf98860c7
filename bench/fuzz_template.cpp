// Fuzz target for the template loader (and the renderer, for whatever loads).
// Built with clang and -DQUORVEL_LIBFUZZER it is a libFuzzer target; otherwise
// it is a standalone driver that mutates a corpus for a given time:
//   fuzz_template <seconds> <seed files...>
// Every input must either load or fail with quorvel::Failure; anything else aborts.
#include "platform/Failure.h"
#include "platform/report/CardRenderer.h"
#include "platform/report/TemplateFile.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextStream>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quorvel;

namespace {

bool g_loaded = false;

void runOne(const QByteArray &bytes)
{
    report::ReportDefinition d;
    try {
        d = report::parseTemplate(bytes);
    } catch (const Failure &f) {
        if (f.message() != report::invalidTemplateMessage())
            std::abort();
        return;
    }
    g_loaded = true;
    // Whatever loads must also paint.
    static QImage image(170, 108, QImage::Format_ARGB32_Premultiplied);
    const report::CardRenderer renderer(std::move(d));
    report::MemoryPipeline data({{{"NOME", QStringLiteral("FULANO")}, {"FOTO", QByteArray("\xff\xd8\xff", 3)}}});
    QPainter p(&image);
    renderer.paint(p, QRectF(image.rect()), data, 0);
    renderer.texts(data, 0);
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "fuzz_template";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApp();
    runOne(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

#ifndef QUORVEL_LIBFUZZER

namespace {

QByteArray tinyPngBase64()
{
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 255, 100));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

// The same template with its pictures made tiny, so most mutations hit the structure.
QByteArray shrunk(const QByteArray &seed)
{
    QJsonObject o = QJsonDocument::fromJson(seed).object();
    QJsonArray elements = o.value(QLatin1String("elements")).toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        QJsonObject e = elements[i].toObject();
        if (e.contains(QLatin1String("png")))
            e[QLatin1String("png")] = QString::fromLatin1(tinyPngBase64());
        elements[i] = e;
    }
    o[QLatin1String("elements")] = elements;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray mutate(QByteArray in, const QList<QByteArray> &corpus, QRandomGenerator &rng)
{
    static const QList<QByteArray> interesting = {"0", "-1", "2147483647", "-2147483648", "1e309", "99999999999999",
                                                  "1.5", "\"\"", "null", "true", "[]", "{}", "\"\\u0000\"", "-0"};
    const int rounds = 1 + int(rng.bounded(4));
    for (int r = 0; r < rounds; ++r) {
        const qsizetype n = in.size();
        const int pos = n > 0 ? int(rng.bounded(quint32(n))) : 0;
        switch (rng.bounded(8)) {
        case 0: // flip a bit
            if (n > 0)
                in[pos] = char(in[pos] ^ char(1 << rng.bounded(8)));
            break;
        case 1: // random byte
            if (n > 0)
                in[pos] = char(rng.bounded(256));
            break;
        case 2: // delete a run
            in.remove(pos, qsizetype(rng.bounded(64)));
            break;
        case 3: // duplicate a run
            in.insert(pos, in.mid(pos, qsizetype(rng.bounded(256))));
            break;
        case 4: // truncate
            in.truncate(pos);
            break;
        case 5: { // a number replaced by an interesting value
            qsizetype a = pos;
            while (a < n && !(in[a] >= '0' && in[a] <= '9'))
                ++a;
            qsizetype b = a;
            while (b < n && ((in[b] >= '0' && in[b] <= '9') || in[b] == '.'))
                ++b;
            if (a < n)
                in.replace(a, b - a, interesting[int(rng.bounded(quint32(interesting.size())))]);
            break;
        }
        case 6: // a value's text replaced
            in.insert(pos, interesting[int(rng.bounded(quint32(interesting.size())))]);
            break;
        default: { // splice with another input
            const QByteArray &other = corpus[int(rng.bounded(quint32(corpus.size())))];
            if (!other.isEmpty()) {
                const int from = int(rng.bounded(quint32(other.size())));
                in = in.left(pos) + other.mid(from);
            }
            break;
        }
        }
    }
    return in;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    ensureApp();
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "uso: fuzz_template <segundos> <arquivos de partida...>\n";
        return 2;
    }
    const double seconds = args[1].toDouble();
    QList<QByteArray> corpus;
    for (qsizetype i = 2; i < args.size(); ++i) {
        QFile f(args[i]);
        if (!f.open(QIODevice::ReadOnly)) {
            out << "não foi possível ler " << args[i] << "\n";
            return 2;
        }
        const QByteArray seed = f.readAll();
        corpus << seed << shrunk(seed);
    }
    QRandomGenerator rng(20261213u);
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0, loaded = 0;
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const QByteArray &seed = corpus[int(rng.bounded(quint32(corpus.size())))];
        g_loaded = false;
        runOne(runs < corpus.size() ? corpus[runs] : mutate(seed, corpus, rng));
        loaded += g_loaded ? 1 : 0;
        ++runs;
    }
    out << QStringLiteral("%1 executions in %2 s, %3 loaded and painted, the rest refused with \"%4\"; no crash, no other failure\n")
               .arg(runs)
               .arg(double(timer.elapsed()) / 1000, 0, 'f', 0)
               .arg(loaded)
               .arg(report::invalidTemplateMessage());
    return 0;
}

#endif
