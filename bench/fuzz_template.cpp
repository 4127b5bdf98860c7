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

// Set by runOne when parsing succeeds. The standalone driver clears it before each input and
// counts the inputs that set it.
bool g_loaded = false;

// A Failure with the loader's own invalid-template message is the expected refusal. Any other
// Failure message calls abort, so the fuzzer records it as a crash. Exceptions of other types are
// not caught here.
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
    // A name that shrinks or wraps, then one no QR symbol holds.
    report::MemoryPipeline data(
        {{{"NOME", QStringLiteral("FULANO DE TAL DA SILVA")}, {"FOTO", QByteArray("\xff\xd8\xff", 3)}},
         {{"NOME", QString(3000, u'W')}}});
    // Both sides are painted for both records, and texts() is called too, so the renderer's
    // drawing path and its text path both see every loaded template.
    QPainter p(&image);
    for (const report::CardSide side : {report::CardSide::Front, report::CardSide::Back}) {
        for (int record = 0; record < data.recordCount(); ++record) {
            renderer.paint(p, QRectF(image.rect()), data, record, side);
            renderer.texts(data, record, side);
        }
    }
}

// Painting needs a QGuiApplication. The offscreen platform is set before it is built, so no
// display is needed. argc and argv are static because QGuiApplication keeps references to them for
// its whole life.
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

// libFuzzer calls this once per input. The standalone main below calls runOne directly with its
// own inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApp();
    runOne(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}

#ifndef QUORVEL_LIBFUZZER

namespace {

// Returns a 2×2 translucent blue PNG as base64 text.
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
    // Input that is not a JSON object yields an empty object, and the result is then
    // {"elements":[]}.
    QJsonObject o = QJsonDocument::fromJson(seed).object();
    QJsonArray elements = o.value(QLatin1String("elements")).toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        QJsonObject e = elements[i].toObject();
        // Only elements that carry a png key change. Every element is written back into the array
        // either way.
        if (e.contains(QLatin1String("png")))
            e[QLatin1String("png")] = QString::fromLatin1(tinyPngBase64());
        elements[i] = e;
    }
    o[QLatin1String("elements")] = elements;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A seed of the newer version: a back (short edge, black alone), every shape, a text that shrinks and
// wraps, a locked element, italics and a QR code reading a field.
QByteArray versionTwoSeed(const QByteArray &seed)
{
    report::ReportDefinition d;
    try {
        // A seed that does not parse returns an empty array, and the caller leaves it out of the
        // corpus.
        d = report::parseTemplate(shrunk(seed));
    } catch (const Failure &) {
        return {};
    }
    report::Element text;
    text.kind = report::ElementKind::DataText;
    text.name = QStringLiteral("Nome2");
    text.box = QRect(2000, 20000, 30000, 9000);
    text.pipeline = d.pipeline;
    text.field = QStringLiteral("NOME");
    text.font.italic = true;
    text.shrinkToFit = true;
    text.minPointSize = 4;
    text.wordWrap = true;
    text.locked = true;
    report::Element qr;
    qr.kind = report::ElementKind::QrCode;
    qr.name = QStringLiteral("QR2");
    qr.box = QRect(40000, 5000, 20000, 20000);
    qr.pipeline = d.pipeline;
    qr.field = QStringLiteral("NOME");
    d.elements << text << qr;
    d.hasBack = true;
    for (const auto kind : {report::ElementKind::Rectangle, report::ElementKind::RoundedRectangle,
                            report::ElementKind::Ellipse, report::ElementKind::Line}) {
        report::Element shape;
        shape.kind = kind;
        shape.name = QStringLiteral("Forma%1").arg(d.backElements.size());
        // The four shapes sit 5,000 apart on the x axis (0, 5,000, 10,000, 15,000). The Line shape
        // has height 0.
        shape.box = QRect(5000 * int(d.backElements.size()), 3000, 20000, kind == report::ElementKind::Line ? 0 : 10000);
        shape.shape.fill = Qt::yellow;
        d.backElements << shape;
    }
    d.backElements << text;
    d.backShortEdge = true;
    d.backMonochrome = true;
    // Written back to bytes, so this seed enters the corpus like any file and passes through the
    // parser on its first run.
    return report::writeTemplate(d);
}

QByteArray mutate(QByteArray in, const QList<QByteArray> &corpus, QRandomGenerator &rng)
{
    static const QList<QByteArray> interesting = {"0", "-1", "2147483647", "-2147483648", "1e309", "99999999999999",
                                                  "1.5", "\"\"", "null", "true", "[]", "{}", "\"\\u0000\"", "-0",
                                                  "\"none\"", "\"#zzzzzz\"", "2", "3", "10001"};
    // Names the loader knows, so a key or a kind swapped for another is tried too.
    static const QList<QByteArray> names = {"version", "back", "elements", "locked", "italic", "shrinkToFit", "minSize",
                                            "wordWrap", "fill", "stroke", "strokeWidth", "radius", "rising", "data",
                                            "pipeline", "field", "font", "kind", "label", "dataText", "qrCode",
                                            "rectangle", "roundedRectangle", "ellipse", "line", "picture",
                                            "edge", "monochrome", "short", "long"};
    // Applies 1 to 4 edits in turn, each to the bytes left by the one before.
    const int rounds = 1 + int(rng.bounded(4));
    for (int r = 0; r < rounds; ++r) {
        const qsizetype n = in.size();
        // pos lies in [0, n), or is 0 for empty input, so the bit and byte edits are skipped on
        // empty input.
        const int pos = n > 0 ? int(rng.bounded(quint32(n))) : 0;
        switch (rng.bounded(9)) {
        case 0: // flip a bit
            if (n > 0)
                in[pos] = char(in[pos] ^ char(1 << rng.bounded(8)));
            break;
        case 1: // random byte
            if (n > 0)
                in[pos] = char(rng.bounded(256));
            break;
        case 2: // delete a run
            // QByteArray clips remove and mid at the end, so a run reaching past the end just
            // shortens the input.
            in.remove(pos, qsizetype(rng.bounded(64)));
            break;
        case 3: // duplicate a run
            in.insert(pos, in.mid(pos, qsizetype(rng.bounded(256))));
            break;
        case 4: // truncate
            in.truncate(pos);
            break;
        case 5: { // a number replaced by an interesting value
            // Finds the first digit at or after pos and extends over digits and dots. For example,
            // in "minSize":12.5 the run "12.5" may become "1e309". Nothing changes if no digit
            // follows pos.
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
        case 7: { // a quoted name swapped for a known one
            // Uses the next quote at or after pos and the quote after it. Only quoted text of 1 to
            // 62 bytes is replaced; for example, "kind" may become "radius".
            const qsizetype a = in.indexOf('"', pos);
            const qsizetype b = a < 0 ? -1 : in.indexOf('"', a + 1);
            if (b > a + 1 && b - a < 64)
                in.replace(a + 1, b - a - 1, names[int(rng.bounded(quint32(names.size())))]);
            break;
        }
        default: { // splice with another input
            const QByteArray &other = corpus[int(rng.bounded(quint32(corpus.size())))];
            // Keeps the bytes before pos and appends the tail of another corpus entry, starting
            // from a random point in it.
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
        // Each file adds up to three entries: the seed itself, its shrunk form and, if it parses,
        // its version-two form.
        corpus << seed << shrunk(seed);
        if (const QByteArray v2 = versionTwoSeed(seed); !v2.isEmpty())
            corpus << v2;
    }
    // A fixed seed makes the mutation sequence repeat for the same corpus, although the number of
    // runs depends on the time allowed.
    QRandomGenerator rng(20261213u);
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0, loaded = 0;
    while (timer.elapsed() < qint64(seconds * 1000)) {
        const QByteArray &seed = corpus[int(rng.bounded(quint32(corpus.size())))];
        g_loaded = false;
        // The first corpus.size() runs feed each entry unchanged. After that, a randomly chosen
        // entry is mutated. A seed is drawn on every pass, so the draws stay in step either way.
        runOne(runs < corpus.size() ? corpus[runs] : mutate(seed, corpus, rng));
        loaded += g_loaded ? 1 : 0;
        ++runs;
    }
    // Reaching this line means no input aborted, so the report counts the inputs that loaded and
    // treats the rest as refused with the expected message.
    out << QStringLiteral("%1 executions in %2 s, %3 loaded and painted, the rest refused with \"%4\"; no crash, no other failure\n")
               .arg(runs)
               .arg(double(timer.elapsed()) / 1000, 0, 'f', 0)
               .arg(loaded)
               .arg(report::invalidTemplateMessage());
    return 0;
}

#endif
