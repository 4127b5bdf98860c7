// The report engine on a small definition of the test's own: template files
// (good and hostile), the QR symbol, text and picture drawing.
#include "ImageCheck.h"
#include "PdfCheck.h"
#include "SystemDifferences.h"
#include "platform/Failure.h"
#include "platform/report/QrCode.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace quorvel;
using namespace quorvel::report;

namespace {

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A card with a half-transparent picture, a label, a cut data text, a photo and a QR code.
ReportDefinition sample()
{
    ReportDefinition d;
    d.name = QStringLiteral("ppTeste");
    d.pipeline = QStringLiteral("Dados");
    d.page.printerName = QStringLiteral("Impressora");
    d.page.deviceSettings = QByteArray("\x01\x02\x00\xff", 4);
    d.bandHeight = 50000;
    Element pic;
    pic.kind = ElementKind::Picture;
    pic.name = QStringLiteral("Fundo");
    pic.box = QRect(0, 0, 20000, 10000);
    pic.picture = solid({8, 4}, QColor(0, 0, 255, 128));
    pic.pictureData = encode(pic.picture, "PNG");
    Element label;
    label.kind = ElementKind::Label;
    label.name = QStringLiteral("Titulo");
    label.box = QRect(30000, 2000, 20000, 5000);
    label.text = QStringLiteral("Título");
    label.font.pointSize = 12;
    label.alignment = TextAlignment::Center;
    label.autoSize = true;
    Element name;
    name.kind = ElementKind::DataText;
    name.name = QStringLiteral("Nome");
    name.box = QRect(2000, 20000, 30000, 4763);
    name.pipeline = d.pipeline;
    name.field = QStringLiteral("NOME");
    name.font.bold = true;
    Element date = name;
    date.name = QStringLiteral("Validade");
    date.box = QRect(2000, 30000, 30000, 4763);
    date.field = QStringLiteral("VALIDADE");
    Element photo;
    photo.kind = ElementKind::DataPicture;
    photo.name = QStringLiteral("Foto");
    photo.box = QRect(60000, 20000, 20000, 30000);
    photo.pipeline = d.pipeline;
    photo.field = QStringLiteral("FOTO");
    Element qr;
    qr.kind = ElementKind::QrCode;
    qr.name = QStringLiteral("QR");
    qr.box = QRect(35000, 20000, 24342, 29104);
    qr.text = QStringLiteral("2DBarCode");
    qr.font.pointSize = 12;
    d.elements = {pic, label, name, date, photo, qr};
    return d;
}

QImage render(const CardRenderer &renderer, const DataPipeline &data, int record, int dpi = 150)
{
    const QSizeF mm(toMm(renderer.definition().page.paperWidth), toMm(renderer.definition().page.paperHeight));
    QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.paint(p, QRectF(image.rect()), data, record);
    return image;
}

// Pixels of `box` (micrometres) on an image of the 85 x 54 mm page.
QRect pixels(const QImage &image, QRectF um)
{
    const double sx = image.width() / 85000.0, sy = image.height() / 54000.0;
    return QRectF(um.x() * sx, um.y() * sy, um.width() * sx, um.height() * sy).toAlignedRect();
}

using imagecheck::differences;
using imagecheck::sameInside;

QByteArray withJson(const QByteArray &base, const std::function<void(QJsonObject &)> &change)
{
    QJsonObject o = QJsonDocument::fromJson(base).object();
    change(o);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void setElementKey(QJsonObject &top, int index, const char *key, const QJsonValue &value)
{
    QJsonArray elements = top[QLatin1String("elements")].toArray();
    QJsonObject e = elements[index].toObject();
    e[QLatin1String(key)] = value;
    elements[index] = e;
    top[QLatin1String("elements")] = elements;
}

void setPageKey(QJsonObject &top, const char *key, const QJsonValue &value)
{
    QJsonObject page = top[QLatin1String("page")].toObject();
    page[QLatin1String(key)] = value;
    top[QLatin1String("page")] = page;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 c = 0xffffffffu;
    for (const char ch : bytes) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG that declares width x height pixels but carries almost no data.
QByteArray declaredPng(quint32 width, quint32 height)
{
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png.append(ihdr);
    qToBigEndian(crc32(ihdr), be);
    png.append(be, 4);
    return png;
}

// The error-correction level written in a QR symbol's format bits (read
// independently of the encoder): the bits along row 8 and column 8 are matched
// against the 32 valid masked format words.
QChar formatLevel(const QrSymbol &s)
{
    const QList<QPoint> at = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                              {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
    quint32 msbFirst = 0, lsbFirst = 0;
    for (int i = 0; i < at.size(); ++i) {
        const bool bit = s.dark(at[i].x(), at[i].y());
        msbFirst = (msbFirst << 1) | quint32(bit);
        lsbFirst |= quint32(bit) << i;
    }
    for (quint32 data = 0; data < 32; ++data) {
        quint32 rem = data << 10;
        for (int b = 14; b >= 10; --b)
            if (rem & (1u << b))
                rem ^= 0x537u << (b - 10);
        const quint32 word = ((data << 10) | rem) ^ 0x5412u;
        if (word == msbFirst || word == lsbFirst)
            return QStringLiteral("MLHQ").at(int(data >> 3)); // 00 M, 01 L, 10 H, 11 Q
    }
    return u'?';
}

} // namespace

class TestReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void qrSymbolIsVersionOneLevelM();
    void templateWrittenReadsBackTheSame();
    void badTemplatesAreRefused();
    void loadKeepsDefinitionOnFailureAndChecksPipeline();
    void textsCutAtTheBoxAndDatesShownDayFirst();
    void badPhotosLeaveTheBoxEmpty();
    void photoDecodedAtDrawnSize();
    void pagesOnePerRecordOrBlank();
    void scaledArtworkGoesWithTheRun();
    void printedArtworkCappedLikePhotos();
};

void TestReport::qrSymbolIsVersionOneLevelM()
{
    const QrSymbol s = QrSymbol::encode("2DBarCode", QrLevel::M);
    QCOMPARE(s.version(), 1);
    QCOMPARE(s.width(), 21);
    QCOMPARE(formatLevel(s), u'M');
    QCOMPARE(formatLevel(QrSymbol::encode("2DBarCode", QrLevel::H)), u'H'); // the reader tells levels apart
    QVERIFY(QrSymbol::encode(QByteArray(3000, 'x'), QrLevel::M).isNull());  // more than a symbol holds
    QVERIFY(QrSymbol::encode(QByteArray(100, 'x'), QrLevel::M, 1).isNull()); // more than version 1 holds
}

void TestReport::templateWrittenReadsBackTheSame()
{
    const ReportDefinition d = sample();
    const QByteArray bytes = writeTemplate(d);
    const ReportDefinition back = parseTemplate(bytes);
    QVERIFY(back.sameAs(d));
    QCOMPARE(back.elements[0].picture.size(), QSize(8, 4));
    QCOMPARE(back.elements[0].picture.pixelColor(0, 0).alpha(), 128);
    QCOMPARE(writeTemplate(back), bytes);
}

void TestReport::badTemplatesAreRefused()
{
    const QByteArray good = writeTemplate(sample());
    QJsonObject labelObj = QJsonDocument::fromJson(good).object()[QLatin1String("elements")].toArray()[1].toObject();
    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(labelObj);
    const QByteArray bigPicture = declaredPng(20000, 20000).toBase64();
    // Small files that decode to a lot: five 2048 x 2048 pictures of one colour.
    QJsonObject pictureObj = QJsonDocument::fromJson(good).object()[QLatin1String("elements")].toArray()[0].toObject();
    pictureObj[QLatin1String("png")] = QString::fromLatin1(encode(solid({2048, 2048}, Qt::blue), "PNG").toBase64());
    QJsonArray heavy;
    for (int i = 0; i < 5; ++i)
        heavy.append(pictureObj);

    const QList<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"other format's text form", "object ppReport1: TppReport\r\n  AutoStop = False\r\nend\r\n"},
        {"a picture", encode(solid({4, 4}, Qt::red), "PNG")},
        {"truncated", good.left(good.size() / 2)},
        {"JSON but not an object", "[1, 2, 3]"},
        {"deep nesting", QByteArray(200000, '[')},
        {"format tag", withJson(good, [](QJsonObject &o) { o[QLatin1String("format")] = QStringLiteral("Outro"); })},
        {"newer version", withJson(good, [](QJsonObject &o) { o[QLatin1String("version")] = 2; })},
        {"version as text", withJson(good, [](QJsonObject &o) { o[QLatin1String("version")] = QStringLiteral("1"); })},
        {"missing page", withJson(good, [](QJsonObject &o) { o.remove(QLatin1String("page")); })},
        {"unknown key", withJson(good, [](QJsonObject &o) { o[QLatin1String("script")] = QStringLiteral("x"); })},
        {"paper width as text", withJson(good, [](QJsonObject &o) { setPageKey(o, "paperWidth", QStringLiteral("85000")); })},
        {"paper width zero", withJson(good, [](QJsonObject &o) { setPageKey(o, "paperWidth", 0); })},
        {"paper width absurd", withJson(good, [](QJsonObject &o) { setPageKey(o, "paperWidth", 1e12); })},
        {"negative width", withJson(good, [](QJsonObject &o) { setElementKey(o, 1, "width", -5); })},
        {"fractional length", withJson(good, [](QJsonObject &o) { setElementKey(o, 1, "left", 1.5); })},
        {"absurd font", withJson(good, [](QJsonObject &o) {
             setElementKey(o, 1, "font", QJsonObject{{"family", "Arial"}, {"size", 100000}, {"bold", false}, {"color", "#000000"}});
         })},
        {"bad colour", withJson(good, [](QJsonObject &o) {
             setElementKey(o, 1, "font", QJsonObject{{"family", "Arial"}, {"size", 10}, {"bold", false}, {"color", "blue"}});
         })},
        {"unknown kind", withJson(good, [](QJsonObject &o) { setElementKey(o, 1, "kind", QStringLiteral("script")); })},
        {"elements not a list", withJson(good, [](QJsonObject &o) { o[QLatin1String("elements")] = QJsonObject(); })},
        {"thousands of elements", withJson(good, [&](QJsonObject &o) { o[QLatin1String("elements")] = many; })},
        {"pictures too large together", withJson(good, [&](QJsonObject &o) { o[QLatin1String("elements")] = heavy; })},
        {"invalid base64", withJson(good, [](QJsonObject &o) { setElementKey(o, 0, "png", QStringLiteral("@@not base64@@")); })},
        {"picture not a PNG", withJson(good, [](QJsonObject &o) {
             setElementKey(o, 0, "png", QString::fromLatin1(encode(solid({4, 4}, Qt::red), "JPEG").toBase64()));
         })},
        {"20000 x 20000 picture", withJson(good, [&](QJsonObject &o) { setElementKey(o, 0, "png", QString::fromLatin1(bigPicture)); })},
        {"device settings not base64", withJson(good, [](QJsonObject &o) { setPageKey(o, "deviceSettings", QStringLiteral("%%%")); })},
        {"data text of another pipeline", withJson(good, [](QJsonObject &o) { setElementKey(o, 2, "pipeline", QStringLiteral("Outro")); })},
        {"QR data too long for its version", withJson(good, [](QJsonObject &o) {
             setElementKey(o, 5, "version", 1);
             setElementKey(o, 5, "data", QString(200, u'x'));
         })},
    };
    QElapsedTimer timer;
    for (const auto &[what, bytes] : cases) {
        timer.start();
        try {
            parseTemplate(bytes);
            QFAIL(qPrintable(QStringLiteral("accepted: %1").arg(QLatin1String(what))));
        } catch (const Failure &f) {
            QVERIFY2(f.message() == QStringLiteral("Formato de matriz inválido"), what);
        }
        QVERIFY2(timer.elapsed() < 5000, what); // a hostile file never hangs the load
    }
}

void TestReport::loadKeepsDefinitionOnFailureAndChecksPipeline()
{
    QTemporaryDir dir;
    Report report(sample());
    const QString path = dir.filePath(QStringLiteral("Modelo.rtm"));

    report.setTemplateFileName(path);
    try {
        report.loadFromFile();
        QFAIL("missing file loaded");
    } catch (const Failure &f) {
        QCOMPARE(f.message(), QStringLiteral("Arquivo não encontrado: ") + QDir::toNativeSeparators(path));
    }

    ReportDefinition other = sample();
    other.pipeline = QStringLiteral("Outro");
    for (Element &e : other.elements)
        if (!e.pipeline.isEmpty())
            e.pipeline = other.pipeline;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(writeTemplate(other));
    }
    try {
        report.loadFromFile();
        QFAIL("another pipeline's template loaded");
    } catch (const Failure &f) {
        QCOMPARE(f.message(), QStringLiteral("Formato de matriz inválido"));
    }
    QCOMPARE(report.definition().pipeline, QStringLiteral("Dados"));

    ReportDefinition changed = sample();
    changed.elements[1].text = QStringLiteral("Trocado");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(writeTemplate(changed));
    }
    report.loadFromFile();
    QCOMPARE(report.definition().elements[1].text, QStringLiteral("Trocado"));
}

void TestReport::textsCutAtTheBoxAndDatesShownDayFirst()
{
    const CardRenderer renderer(sample());
    MemoryPipeline data({{{"NOME", QString(60, u'W')}, {"VALIDADE", QDate(2027, 3, 7)}}, {}});
    const QList<PageText> texts = renderer.texts(data, 0);
    QStringList shown;
    for (const PageText &t : texts)
        shown.append(t.text);
    QCOMPARE(shown, QStringList({QStringLiteral("Título"), QString(60, u'W'), QStringLiteral("07/03/2027"), QStringLiteral("2DBarCode")}));
    // The auto-sized label keeps its centre; the data text keeps its box.
    QCOMPARE(texts[0].boxMm.center().x(), 40.0);
    QVERIFY(texts[0].boxMm.width() < 20.0);
    QCOMPARE(texts[1].boxMm, QRectF(2, 20, 30, 4.763));
    // The QR caption lies under the symbol and its quiet zone.
    QCOMPARE(texts[3].boxMm.top(), 20 + 23 * 1.059);

    const QImage full = render(renderer, data, 0);
    const QImage empty = render(renderer, data, 1);
    const QRect box = pixels(full, QRectF(2000, 20000, 30000, 4763));
    QVERIFY(!sameInside(full, empty, box.adjusted(box.width() - 20, 0, 0, 0))); // text up to the edge
    QVERIFY(sameInside(full, empty, QRect(box.right() + 1, box.top() - 5, 60, box.height() + 10))); // nothing beyond
    QCOMPARE(CardRenderer::displayText(QDateTime(QDate(1985, 3, 7), QTime(10, 0))), QStringLiteral("07/03/1985"));
    QVERIFY(CardRenderer::displayText(QVariant()).isEmpty());
}

void TestReport::badPhotosLeaveTheBoxEmpty()
{
    const CardRenderer renderer(sample());
    QByteArray jpeg = encode(solid({64, 96}, Qt::red), "JPEG");
    QByteArray huge = jpeg;
    // The frame header's height and width, declared as 60000 x 60000.
    const int sof = int(huge.indexOf(QByteArray("\xff\xc0", 2)));
    QVERIFY(sof > 0);
    qToBigEndian(quint16(60000), huge.data() + sof + 5);
    qToBigEndian(quint16(60000), huge.data() + sof + 7);
    const QList<std::pair<const char *, QByteArray>> cases = {
        {"zero bytes", QByteArray()},
        {"text", QByteArray("isto não é uma foto")},
        {"JPEG header only", jpeg.left(20)},
        {"declared 60000 x 60000", huge},
        {"PNG of 20000 x 20000", declaredPng(20000, 20000)},
    };
    MemoryPipeline reference({{{"NOME", QStringLiteral("ANA")}}});
    const QImage without = render(renderer, reference, 0);
    const QRect photoBox = pixels(without, QRectF(60000, 20000, 20000, 30000));
    for (const auto &[what, bytes] : cases) {
        MemoryPipeline data({{{"NOME", QStringLiteral("ANA")}, {"FOTO", bytes}}});
        QVERIFY2(render(renderer, data, 0) == without, what);
    }
    // A damaged photo prints what can be read of it, or nothing; the card still prints.
    QByteArray damaged = jpeg;
    for (qsizetype i = damaged.size() / 2; i < damaged.size() - 2; i += 7)
        damaged[i] = char(0xff);
    MemoryPipeline data({{{"NOME", QStringLiteral("ANA")}, {"FOTO", damaged}}});
    const QImage card = render(renderer, data, 0);
    QVERIFY(sameInside(card, without, QRect(0, 0, photoBox.left() - 1, card.height())));
}

void TestReport::photoDecodedAtDrawnSize()
{
    // Drawn inside its box only, stretched to fill it.
    const CardRenderer renderer(sample());
    MemoryPipeline data({{{"FOTO", encode(solid({1600, 1200}, Qt::red), "JPEG")}}, {}});
    const QImage with = render(renderer, data, 0);
    const QImage without = render(renderer, data, 1);
    const QRect box = pixels(with, QRectF(60000, 20000, 20000, 30000));
    QVERIFY(box.adjusted(-1, -1, 1, 1).contains(differences(with, without)));
    const QColor c = with.pixelColor(box.center());
    QVERIFY2(c.red() > 240 && c.green() < 20 && c.blue() < 20, qPrintable(c.name()));
    QCOMPARE(CardRenderer::decodeAtSize(encode(solid({1600, 1200}, Qt::red), "JPEG"), QSize(95, 177)).size(), QSize(95, 177));
}

void TestReport::pagesOnePerRecordOrBlank()
{
    Report report(sample());
    auto data = std::make_shared<MemoryPipeline>(QList<QVariantMap>{{{"NOME", "ANA"}}, {{"NOME", "BIA"}}, {{"NOME", ""}}});
    auto pages = report.pages(data);
    pages->setCaptionField(QStringLiteral("NOME"));
    QCOMPARE(pages->pageCount(), 3);
    QCOMPARE(pages->pageTexts(1).value(1).text, QStringLiteral("BIA"));
    QCOMPARE(pages->pageCaption(0), QStringLiteral("ANA"));
    QCOMPARE(pages->pageCaption(2), QStringLiteral("Página 3"));
    QCOMPARE(pages->pageSizeMm(), QSizeF(85, 54));
    QCOMPARE(pages->documentName(), QStringLiteral("Report"));
    QCOMPARE(pages->printerName(), QStringLiteral("Impressora"));
    const QPageLayout layout = pageLayout(report.definition().page);
    QCOMPARE(layout.orientation(), QPageLayout::Landscape);
    QCOMPARE(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(85, 54));
    QCOMPARE(layout.margins(), QMarginsF());

    auto none = report.pages(std::make_shared<MemoryPipeline>());
    QCOMPARE(none->pageCount(), 1);
    QVERIFY(none->pageTexts(0).isEmpty());
    QImage image(170, 108, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    none->paintPage(0, p, QRectF(image.rect()));
    p.end();
    QImage white(image.size(), QImage::Format_ARGB32);
    white.fill(Qt::white);
    QCOMPARE(image, white);
}

void TestReport::scaledArtworkGoesWithTheRun()
{
    // The fixed picture is scaled for the pixels a run paints it on; once the
    // run's pages are gone (the preview closed), nothing of it stays with the report.
    Report report(sample());
    const auto paint = [](const ReportPages &pages) {
        QImage image(340, 216, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        pages.paintPage(0, p, QRectF(image.rect()));
        return image;
    };
    const auto data = std::make_shared<MemoryPipeline>(QList<QVariantMap>{{{"NOME", "ANA"}}});
    auto pages = report.pages(data);
    const QImage first = paint(*pages);
    const std::weak_ptr<const CardRenderer> renderer = pages->renderer();
    pages.reset();
    QVERIFY(renderer.expired());
    // The next run paints the same card.
    QCOMPARE(paint(*report.pages(data)), first);
}

void TestReport::printedArtworkCappedLikePhotos()
{
    // However fine the device, the artwork goes no larger than a photo is decoded.
    SYSTEMDIFF_NEED_LINUX_TOOLS();
    QVERIFY2(pdfcheck::toolsThere(), "pdfimages (poppler-utils) is needed");
    ReportDefinition d = sample();
    d.elements.first().box = QRect(0, 0, 85000, 2000);
    d.elements.first().picture = solid({6000, 40}, Qt::blue);
    Report report(d);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cartao.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(2400);
        writer.setPageLayout(pageLayout(d.page));
        QPainter p(&writer);
        report.pages(std::make_shared<MemoryPipeline>(QList<QVariantMap>{{{"NOME", "ANA"}}}))
            ->paintPage(0, p, QRectF(QPointF(0, 0), QSizeF(writer.width(), writer.height())));
    }
    const QList<pdfcheck::Picture> pictures = pdfcheck::pictures(pdf);
    QVERIFY(!pictures.isEmpty());
    for (const pdfcheck::Picture &picture : pictures)
        QVERIFY2(picture.size.width() <= 4096, qPrintable(QString::number(picture.size.width())));
}

QTEST_MAIN(TestReport)
#include "tst_report.moc"
