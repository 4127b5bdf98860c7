// The report engine on a small definition of the test's own: template files
// (good and hostile), the QR symbol, text and picture drawing.
#include "ImageCheck.h"
#include "PdfCheck.h"
#include "SystemDifferences.h"
#include "platform/Failure.h"
#include "platform/report/QrCode.h"
#include "platform/report/Report.h"
#include "platform/report/TemplateFile.h"
#include "platform/ui/Fonts.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace quorvel;
using namespace quorvel::report;

namespace {

// Saves the image into an in-memory buffer in the given format and returns the bytes. The result
// of save is not checked. The tests use these bytes as template pictures and as photo field
// values.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Uses ARGB32 so a colour's alpha is kept. The sample's picture relies on this: alpha 128 goes
// into the template and must read back as 128.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A card with a half-transparent picture, a label, a cut data text, a photo and a QR code.
ReportDefinition sample()
{
    // Lengths are in micrometres, so 20000 is 20 mm. The tests index elements by position: 0
    // picture, 1 label, 2 name, 3 date, 4 photo, 5 QR. Reordering this list breaks them.
    ReportDefinition d;
    d.name = QStringLiteral("ppTeste");
    d.pipeline = QStringLiteral("Dados");
    d.page.printerName = QStringLiteral("Impressora");
    // Opaque bytes; the round-trip tests only need them to survive a write and a read unchanged.
    d.page.deviceSettings = QByteArray("\x01\x02\x00\xff", 4);
    d.bandHeight = 50000;
    Element pic;
    pic.kind = ElementKind::Picture;
    pic.name = QStringLiteral("Fundo");
    pic.box = QRect(0, 0, 20000, 10000);
    // An 8 x 4 pixel picture of alpha 128. pictureData carries the same picture as PNG so the
    // written template has the bytes to store.
    pic.picture = solid({8, 4}, QColor(0, 0, 255, 128));
    pic.pictureData = encode(pic.picture, "PNG");
    Element label;
    label.kind = ElementKind::Label;
    label.name = QStringLiteral("Titulo");
    // The box runs from 30 to 50 mm, so its centre is at 40 mm. The texts test checks that the
    // auto-sized label keeps that centre.
    label.box = QRect(30000, 2000, 20000, 5000);
    label.text = QStringLiteral("Título");
    label.font.pointSize = 12;
    label.alignment = TextAlignment::Center;
    label.autoSize = true;
    Element name;
    name.kind = ElementKind::DataText;
    name.name = QStringLiteral("Nome");
    // A 4.763 mm high box. The texts test expects exactly QRectF(2, 20, 30, 4.763) back.
    name.box = QRect(2000, 20000, 30000, 4763);
    name.pipeline = d.pipeline;
    name.field = QStringLiteral("NOME");
    name.font.bold = true;
    // Copies the name element, so the date shares its kind, pipeline and bold font. Only its name,
    // box and field differ.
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
    // The QR symbol with its quiet zone starts at the box's top-left. The texts test expects the
    // caption's top at 20 + 23 × 1.059 mm.
    qr.box = QRect(35000, 20000, 24342, 29104);
    qr.text = QStringLiteral("2DBarCode");
    qr.font.pointSize = 12;
    d.elements = {pic, label, name, date, photo, qr};
    return d;
}

QImage render(const CardRenderer &renderer, const DataPipeline &data, int record, int dpi = 150,
             CardSide side = CardSide::Front)
{
    // Paper size in millimetres, turned into pixels at `dpi`. For an 85 x 54 mm page at 150 dpi:
    // 85 / 25.4 × 150 = 501.97, rounded to 502, and 54 / 25.4 × 150 = 318.9, rounded to 319.
    const QSizeF mm(toMm(renderer.definition().page.paperWidth), toMm(renderer.definition().page.paperHeight));
    QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_ARGB32);
    // A white background, so areas the renderer leaves alone compare equal between two renders.
    image.fill(Qt::white);
    QPainter p(&image);
    renderer.paint(p, QRectF(image.rect()), data, record, side);
    return image;
}

QImage blank(int dpi = 150)
{
    // An empty definition over an empty pipeline. Tests diff their cards against this page to find
    // where anything was drawn.
    return render(CardRenderer(ReportDefinition{}), MemoryPipeline(), 0, dpi);
}

Element shape(ElementKind kind, QRect box)
{
    // Red fill, blue stroke 1 mm wide and a 3 mm corner radius. Each test overrides only what it
    // varies.
    Element e;
    e.kind = kind;
    e.name = QStringLiteral("Forma");
    e.box = box;
    e.shape.fill = Qt::red;
    e.shape.stroke = Qt::blue;
    e.shape.strokeWidth = 1000;
    e.shape.cornerRadius = 3000;
    return e;
}

// A card of one element.
ReportDefinition cardOf(const Element &e)
{
    // 54 mm of band height, the card's full height. The pipeline is "Dados", the same one the
    // sample's data elements name, so their copies keep a matching pipeline.
    ReportDefinition d;
    d.pipeline = QStringLiteral("Dados");
    d.bandHeight = 54000;
    d.elements = {e};
    return d;
}

// sample() with everything version 2 adds: shapes, a text that shrinks and
// wraps, a locked element, italics, a QR code reading a field, and a back.
ReportDefinition sampleV2()
{
    // Edits are by the index order of sample(): 1 label, 2 name, 3 date, 5 QR.
    ReportDefinition d = sample();
    d.elements[1].locked = true;
    d.elements[2].font.italic = true;
    d.elements[2].shrinkToFit = true;
    d.elements[2].minPointSize = 4;
    d.elements[3].wordWrap = true;
    // The QR loses its fixed text and reads CPF from the pipeline. Text and field are exclusive:
    // badTemplatesAreRefused refuses a QR with both.
    Element &qr = d.elements[5];
    qr.text.clear();
    qr.pipeline = d.pipeline;
    qr.field = QStringLiteral("CPF");
    qr.font.italic = true;
    // A level box (height 0) at 52 mm across the whole 85 mm width. It sits only on the back,
    // where the tests expect it at back index 2.
    Element line = shape(ElementKind::Line, QRect(0, 52000, 85000, 0));
    line.shape.rising = true;
    line.shape.stroke = QColor(0x12, 0x34, 0x56);
    // Appended as front element 6. badTemplatesAreRefused takes its JSON as the rectangle to add
    // and change.
    d.elements << shape(ElementKind::Rectangle, QRect(1000, 1000, 5000, 3000));
    d.hasBack = true;
    // Taken from a fresh sample(), not from the edited `qr`, so this back QR keeps a fixed text
    // instead of reading a field.
    Element fixedQr = sample().elements[5];
    fixedQr.text = QStringLiteral("Verso");
    Element noFill = shape(ElementKind::Ellipse, QRect(40000, 10000, 20000, 20000));
    noFill.shape.fill = Qt::transparent;
    Element noStroke = shape(ElementKind::RoundedRectangle, QRect(5000, 5000, 30000, 20000));
    noStroke.shape.stroke = Qt::transparent;
    noStroke.shape.cornerRadius = 4500;
    // Back order: 0 rounded rectangle, 1 ellipse, 2 line, 3 QR, 4 label. The change list in
    // versionTwoOnlyForWhatNeedsIt indexes by this order.
    d.backElements = {noStroke, noFill, line, fixedQr, sample().elements[1]};
    return d;
}

int versionOf(const QByteArray &bytes)
{
    // Gives 0 when the bytes are not a JSON object or the key is missing or not a number. That
    // value matches neither template version.
    return QJsonDocument::fromJson(bytes).object()[QLatin1String("version")].toInt();
}

QByteArray resource(const char *name)
{
    QFile f(QStringLiteral(":/modelos/") + QLatin1String(name));
    // Reads from the Qt resource tree. It returns an empty array when the resource is missing,
    // which the installed-templates test reports by file name.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// The runs of rows inside `r` that hold some ink: the lines of text drawn there.
int inkBands(const QImage &image, const QRect &r)
{
    // Scans rows from top to bottom, bounds inclusive. A row is inked if any pixel's grey is below
    // 160, and each change from a blank row to an inked one starts a band. Example: two text lines
    // with white rows between them count 2; lines that touch count 1.
    int bands = 0;
    bool inBand = false;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        bool ink = false;
        // Stops at the first inked pixel of a row; one pixel is enough.
        for (int x = r.left(); x <= r.right() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 160;
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    return bands;
}

bool similarColour(QColor a, QColor b)
{
    // Each of red, green and blue must be within 9 of the other colour's; alpha is ignored. This
    // absorbs antialiasing and JPEG drift.
    return std::abs(a.red() - b.red()) < 10 && std::abs(a.green() - b.green()) < 10 && std::abs(a.blue() - b.blue()) < 10;
}

// Pixels of `box` (micrometres) on an image of the 85 x 54 mm page.
QRect pixels(const QImage &image, QRectF um)
{
    // Pixels per micrometre on each axis. Example: on a 502-pixel-wide image, sx = 502 / 85000 ≈
    // 0.0059, so x = 60000 µm lands at 354.4 px. toAlignedRect then widens the box outward to
    // whole pixels.
    const double sx = image.width() / 85000.0, sy = image.height() / 54000.0;
    return QRectF(um.x() * sx, um.y() * sy, um.width() * sx, um.height() * sy).toAlignedRect();
}

using imagecheck::differences;
using imagecheck::sameInside;

QByteArray withJson(const QByteArray &base, const std::function<void(QJsonObject &)> &change)
{
    // Parses the template, lets the caller edit the object, and writes it back compactly. A
    // hostile case can then change one key and keep the rest valid.
    QJsonObject o = QJsonDocument::fromJson(base).object();
    change(o);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void setElementKey(QJsonObject &top, int index, const char *key, const QJsonValue &value)
{
    // QJsonObject and QJsonArray hand out copies. Each nested level is edited and then stored back
    // into its parent; otherwise the change would be lost.
    QJsonArray elements = top[QLatin1String("elements")].toArray();
    QJsonObject e = elements[index].toObject();
    e[QLatin1String(key)] = value;
    elements[index] = e;
    top[QLatin1String("elements")] = elements;
}

void setPageKey(QJsonObject &top, const char *key, const QJsonValue &value)
{
    // Same write-back as for elements, one level deep.
    QJsonObject page = top[QLatin1String("page")].toObject();
    page[QLatin1String(key)] = value;
    top[QLatin1String("page")] = page;
}

quint32 crc32(const QByteArray &bytes)
{
    // The reflected CRC-32 used by PNG chunks: start at all ones, shift each byte in from the low
    // bit, and invert at the end.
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
    // The IHDR chunk's type and data: width and height big-endian, then five header bytes. This is
    // what the chunk CRC covers.
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(width, be);
    ihdr.append(be, 4);
    qToBigEndian(height, be);
    ihdr.append(be, 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    // The PNG signature, then the data length 13 (4 + 4 + 5) in front of the chunk.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png.append(ihdr);
    // A correct CRC makes the header itself well formed. A refusal must then come from the
    // declared size, since no image data or end chunk follows.
    qToBigEndian(crc32(ihdr), be);
    png.append(be, 4);
    return png;
}

// The error-correction level written in a QR symbol's format bits (read
// independently of the encoder): the bits along row 8 and column 8 are matched
// against the 32 valid masked format words.
QChar formatLevel(const QrSymbol &s)
{
    // Fifteen positions along row and column 8 beside the top-left finder. Index 6 is skipped on
    // both lines because the timing pattern sits there.
    const QList<QPoint> at = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                              {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
    quint32 msbFirst = 0, lsbFirst = 0;
    // Packs the bits both ways, first bit high and first bit low. The match then holds whichever
    // order the encoder placed them in.
    for (int i = 0; i < at.size(); ++i) {
        const bool bit = s.dark(at[i].x(), at[i].y());
        msbFirst = (msbFirst << 1) | quint32(bit);
        lsbFirst |= quint32(bit) << i;
    }
    // Tries all 32 five-bit format values. Two bits give the level and three the mask, and each
    // value becomes its 15-bit masked word.
    for (quint32 data = 0; data < 32; ++data) {
        // Long division over GF(2): for each set bit from 14 down to 10, xor in 0x537 aligned to
        // it. This leaves the 10-bit remainder that is appended to the data.
        quint32 rem = data << 10;
        for (int b = 14; b >= 10; --b)
            if (rem & (1u << b))
                rem ^= 0x537u << (b - 10);
        // Example: data 0 has remainder 0, so its word is 0x5412 itself. Its top two bits, 00,
        // read as level M.
        const quint32 word = ((data << 10) | rem) ^ 0x5412u;
        if (word == msbFirst || word == lsbFirst)
            return QStringLiteral("MLHQ").at(int(data >> 3)); // 00 M, 01 L, 10 H, 11 Q
    }
    // No valid word matched: the symbol's format bits are not readable.
    return u'?';
}

} // namespace

// Each private slot is one test case; QTest runs them in declaration order.
class TestReport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void qrSymbolIsVersionOneLevelM();
    void templateWrittenReadsBackTheSame();
    void installedTemplatesWrittenByteForByte();
    void versionTwoOnlyForWhatNeedsIt();
    void badTemplatesAreRefused();
    void loadKeepsDefinitionOnFailureAndChecksPipeline();
    void textsCutAtTheBoxAndDatesShownDayFirst();
    void badPhotosLeaveTheBoxEmpty();
    void photoDecodedAtDrawnSize();
    void pagesOnePerRecordOrBlank();
    void scaledArtworkGoesWithTheRun();
    void printedArtworkCappedLikePhotos();
    void shrinkToFitDrawsTheWholeTextSmaller();
    void wordWrapBreaksAtWordsInsideTheBox();
    void shapesPaintInsideTheirBox();
    void backDrawsOnlyItsOwnElements();
    void bothSidesPrintTheirPicturesOpaque();
    void backInBlackAlone();
    void qrCodeShowsItsFieldPerRecord();
    void photosAndArtworkKeptForTheNextRendererNeverMixed();
};

void TestReport::qrSymbolIsVersionOneLevelM()
{
    // A version 1 symbol is 21 modules wide, since each version adds 4 to 17.
    const QrSymbol s = QrSymbol::encode("2DBarCode", QrLevel::M);
    QCOMPARE(s.version(), 1);
    QCOMPARE(s.width(), 21);
    QCOMPARE(formatLevel(s), u'M');
    // H is checked too, so a reader that always answered M would fail here.
    QCOMPARE(formatLevel(QrSymbol::encode("2DBarCode", QrLevel::H)), u'H'); // the reader tells levels apart
    QVERIFY(QrSymbol::encode(QByteArray(3000, 'x'), QrLevel::M).isNull());  // more than a symbol holds
    // The third argument is given as 1, and 100 bytes do not fit that version at M, so no symbol
    // is made.
    QVERIFY(QrSymbol::encode(QByteArray(100, 'x'), QrLevel::M, 1).isNull()); // more than version 1 holds
}

void TestReport::templateWrittenReadsBackTheSame()
{
    const ReportDefinition d = sample();
    const QByteArray bytes = writeTemplate(d);
    const ReportDefinition back = parseTemplate(bytes);
    // sameAs is the comparison all round-trip tests use. The picture must also come back at 8 x 4
    // with its alpha.
    QVERIFY(back.sameAs(d));
    QCOMPARE(back.elements[0].picture.size(), QSize(8, 4));
    QCOMPARE(back.elements[0].picture.pixelColor(0, 0).alpha(), 128);
    // Writing the parsed definition again must give the same bytes, so a load and save never
    // changes a file.
    QCOMPARE(writeTemplate(back), bytes);
}

void TestReport::installedTemplatesWrittenByteForByte()
{
    for (const char *file : {"Modelo01.rtm", "Modelo02.rtm"}) {
        const QByteArray bytes = resource(file);
        // An empty array means the resource was not found.
        QVERIFY2(!bytes.isEmpty(), file);
        QCOMPARE(versionOf(bytes), kTemplateVersion1);
        // Both installed templates are version 1 and must come back byte for byte. The writer has
        // to keep their exact layout.
        QVERIFY2(writeTemplate(parseTemplate(bytes)) == bytes, file); // opened and saved unchanged
    }
}

void TestReport::versionTwoOnlyForWhatNeedsIt()
{
    // Each case makes one change to sample(). Only "nothing new" may stay at version 1; every
    // other change needs the newer version.
    const QList<std::pair<const char *, std::function<void(ReportDefinition &)>>> cases = {
        {"nothing new", [](ReportDefinition &) {}},
        {"a back", [](ReportDefinition &d) { d.hasBack = true; }},
        {"a locked picture", [](ReportDefinition &d) { d.elements[0].locked = true; }},
        {"italic label", [](ReportDefinition &d) { d.elements[1].font.italic = true; }},
        {"italic QR caption", [](ReportDefinition &d) { d.elements[5].font.italic = true; }},
        {"shrink to fit", [](ReportDefinition &d) { d.elements[2].shrinkToFit = true; }},
        {"least size", [](ReportDefinition &d) { d.elements[2].minPointSize = 7; }},
        {"word wrap", [](ReportDefinition &d) { d.elements[3].wordWrap = true; }},
        {"QR reading a field", [](ReportDefinition &d) {
             d.elements[5].text.clear();
             d.elements[5].pipeline = d.pipeline;
             d.elements[5].field = QStringLiteral("ID");
         }},
        {"rectangle", [](ReportDefinition &d) { d.elements << shape(ElementKind::Rectangle, QRect(0, 0, 1000, 1000)); }},
        {"rounded rectangle", [](ReportDefinition &d) {
             d.elements << shape(ElementKind::RoundedRectangle, QRect(0, 0, 1000, 1000));
         }},
        {"ellipse without stroke", [](ReportDefinition &d) {
             d.elements << shape(ElementKind::Ellipse, QRect(0, 0, 1000, 1000));
             d.elements.last().shape.stroke = Qt::transparent;
         }},
        {"level line", [](ReportDefinition &d) { d.elements << shape(ElementKind::Line, QRect(0, 3000, 85000, 0)); }},
        {"everything on both sides", [](ReportDefinition &d) { d = sampleV2(); }},
        {"a back turned on its short edge", [](ReportDefinition &d) {
             d.hasBack = true;
             d.backShortEdge = true;
         }},
        {"a back in black alone", [](ReportDefinition &d) {
             d.hasBack = true;
             d.backMonochrome = true;
         }},
    };
    for (const auto &[what, change] : cases) {
        ReportDefinition d = sample();
        change(d);
        const QByteArray bytes = writeTemplate(d);
        // The plain case is found by its label, so that row's text must stay as it is.
        const bool plain = QByteArray(what) == "nothing new";
        QVERIFY2(versionOf(bytes) == (plain ? kTemplateVersion1 : kTemplateVersion), what);
        // This also proves each lambda really changed something sameAs compares.
        QVERIFY2(plain == d.sameAs(sample()), what); // the change is one sameAs sees
        const ReportDefinition back = parseTemplate(bytes);
        QVERIFY2(back.sameAs(d), what);
        QVERIFY2(writeTemplate(back) == bytes, what);
        // In version 2 every element carries its new keys.
        for (const QJsonValue &e : QJsonDocument::fromJson(bytes).object()[QLatin1String("elements")].toArray())
            QVERIFY2(e.toObject().contains(QLatin1String("locked")) == !plain, what);
    }
    // A text smaller than the least size it shrinks to keeps version 1: it never shrinks.
    ReportDefinition small = sample();
    // Only the point size changes here, with no shrinking asked for, and the file must still be
    // version 1.
    small.elements[2].font.pointSize = 5;
    QCOMPARE(versionOf(writeTemplate(small)), kTemplateVersion1);
    // Back elements are part of the card only when it has a back.
    ReportDefinition v2 = sampleV2();
    const ReportDefinition read = parseTemplate(writeTemplate(v2));
    // The five back elements of sampleV2 survive a write and a read; index 2 is the rising line.
    QCOMPARE(read.backElements.size(), 5);
    QCOMPARE(read.backElements[2].shape.rising, true);
    QCOMPARE(read.elements[5].field, QStringLiteral("CPF"));
    // Every new setting of a kind is one sameAs sees (back: rounded rectangle, ellipse, line, QR, label).
    const QList<std::pair<int, std::function<void(Element &)>>> changes = {
        {0, [](Element &e) { e.locked = !e.locked; }},
        {3, [](Element &e) { e.font.italic = !e.font.italic; }},
        {4, [](Element &e) { e.shrinkToFit = !e.shrinkToFit; }},
        {4, [](Element &e) { e.minPointSize = 3; }},
        {4, [](Element &e) { e.wordWrap = !e.wordWrap; }},
        {1, [](Element &e) { e.shape.fill = Qt::green; }},
        {1, [](Element &e) { e.shape.stroke = Qt::green; }},
        {2, [](Element &e) { e.shape.strokeWidth = 1; }},
        {0, [](Element &e) { e.shape.cornerRadius = 1; }},
        {2, [](Element &e) { e.shape.rising = !e.shape.rising; }},
    };
    for (const auto &[index, change] : changes) {
        ReportDefinition changed = read;
        change(changed.backElements[index]);
        QVERIFY2(!changed.sameAs(read), qPrintable(QString::number(index)));
    }
    // The back's own settings: written only when not the default.
    const QJsonObject plainBack = QJsonDocument::fromJson(writeTemplate(read)).object()[QLatin1String("back")].toObject();
    QCOMPARE(plainBack.keys(), QStringList{QStringLiteral("elements")});
    const QList<std::pair<const char *, std::function<void(ReportDefinition &)>>> backSettings = {
        {"edge", [](ReportDefinition &d) { d.backShortEdge = true; }},
        {"monochrome", [](ReportDefinition &d) { d.backMonochrome = true; }},
    };
    // Each non-default back setting changes sameAs, is written under its own key and reads back
    // equal.
    for (const auto &[key, change] : backSettings) {
        ReportDefinition changed = read;
        change(changed);
        QVERIFY2(!changed.sameAs(read), key);
        const QByteArray bytes = writeTemplate(changed);
        QVERIFY2(QJsonDocument::fromJson(bytes).object()[QLatin1String("back")].toObject().contains(QLatin1String(key)), key);
        QVERIFY2(parseTemplate(bytes).sameAs(changed), key);
    }
    v2.hasBack = false;
    // Back elements of a card without a back do not survive a write and a read.
    QCOMPARE(parseTemplate(writeTemplate(v2)).backElements.size(), 0);
}

void TestReport::badTemplatesAreRefused()
{
    const QByteArray good = writeTemplate(sample());
    // The label's JSON, copied 5000 times, makes a file with thousands of elements that are each
    // valid on their own.
    QJsonObject labelObj = QJsonDocument::fromJson(good).object()[QLatin1String("elements")].toArray()[1].toObject();
    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(labelObj);
    // A picture whose header declares 20000 x 20000 pixels, with no pixel data behind it.
    const QByteArray bigPicture = declaredPng(20000, 20000).toBase64();
    // Small files that decode to a lot: five 2048 x 2048 pictures of one colour.
    QJsonObject pictureObj = QJsonDocument::fromJson(good).object()[QLatin1String("elements")].toArray()[0].toObject();
    // A one-colour 2048 x 2048 PNG compresses to little. Five of them decode to 5 × 2048 × 2048 ×
    // 4 = 83,886,080 bytes at four bytes a pixel.
    pictureObj[QLatin1String("png")] = QString::fromLatin1(encode(solid({2048, 2048}, Qt::blue), "PNG").toBase64());
    QJsonArray heavy;
    for (int i = 0; i < 5; ++i)
        heavy.append(pictureObj);
    const QByteArray goodV2 = writeTemplate(sampleV2());
    // The version 2 baseline loads by itself, so each version 2 case below fails only for its own
    // change.
    QVERIFY(parseTemplate(goodV2).sameAs(sampleV2()));
    const QJsonArray v2Elements = QJsonDocument::fromJson(goodV2).object()[QLatin1String("elements")].toArray();

    const QList<std::pair<const char *, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"other format's text form", "object ppReport1: TppReport\r\n  AutoStop = False\r\nend\r\n"},
        {"a picture", encode(solid({4, 4}, Qt::red), "PNG")},
        {"truncated", good.left(good.size() / 2)},
        {"JSON but not an object", "[1, 2, 3]"},
        {"deep nesting", QByteArray(200000, '[')},
        {"format tag", withJson(good, [](QJsonObject &o) { o[QLatin1String("format")] = QStringLiteral("Outro"); })},
        {"newer version", withJson(good, [](QJsonObject &o) { o[QLatin1String("version")] = 3; })},
        {"version as text", withJson(good, [](QJsonObject &o) { o[QLatin1String("version")] = QStringLiteral("1"); })},
        {"missing page", withJson(good, [](QJsonObject &o) { o.remove(QLatin1String("page")); })},
        {"unknown key", withJson(good, [](QJsonObject &o) { o[QLatin1String("script")] = QStringLiteral("x"); })},
        {"paper width as text", withJson(good, [](QJsonObject &o) { setPageKey(o, "paperWidth", QStringLiteral("85000")); })},
        {"paper width zero", withJson(good, [](QJsonObject &o) { setPageKey(o, "paperWidth", 0); })},
        {"paper width absurd", withJson(good, [](QJsonObject &o) { setPageKey(o, "paperWidth", 1e12); })},
        {"negative width", withJson(good, [](QJsonObject &o) { setElementKey(o, 1, "width", -5); })},
        {"fractional length", withJson(good, [](QJsonObject &o) { setElementKey(o, 1, "left", 1.5); })},
        {"absurd font", withJson(good, [](QJsonObject &o) {
             // The size is far out of range; the other font keys are valid.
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
             // 200 characters with the version fixed at 1. The QR test above shows even 100 bytes
             // do not fit version 1 at M.
             setElementKey(o, 5, "version", 1);
             setElementKey(o, 5, "data", QString(200, u'x'));
         })},
        // Version 1 stays as it was: nothing of version 2 in it.
        {"version 1 with a locked element", withJson(good, [](QJsonObject &o) { setElementKey(o, 1, "locked", false); })},
        {"version 1 with a back", withJson(good, [](QJsonObject &o) {
             o[QLatin1String("back")] = QJsonObject{{"elements", QJsonArray()}};
         })},
        {"version 1 with italic", withJson(good, [](QJsonObject &o) {
             setElementKey(o, 1, "font", QJsonObject{{"family", "Arial"}, {"size", 10}, {"bold", false}, {"italic", true}, {"color", "#000000"}});
         })},
        {"version 1 with a shape", withJson(good, [&](QJsonObject &o) {
             QJsonArray elements = o[QLatin1String("elements")].toArray();
             // Element 6 of the version 2 file is the rectangle sampleV2 appended. Without
             // "locked" it looks like version 1, so only its kind is out of place.
             QJsonObject rectangle = v2Elements[6].toObject();
             rectangle.remove(QLatin1String("locked"));
             elements.append(rectangle);
             o[QLatin1String("elements")] = elements;
         })},
        {"version 1 QR reading a field", withJson(good, [](QJsonObject &o) {
             setElementKey(o, 5, "pipeline", QStringLiteral("Dados"));
             setElementKey(o, 5, "field", QStringLiteral("CPF"));
         })},
        {"version 2 element without locked", withJson(goodV2, [](QJsonObject &o) {
             // The same element list, with "locked" taken off element 0 only.
             QJsonArray elements = o[QLatin1String("elements")].toArray();
             QJsonObject e = elements[0].toObject();
             e.remove(QLatin1String("locked"));
             elements[0] = e;
             o[QLatin1String("elements")] = elements;
         })},
        {"version 2 font without italic", withJson(goodV2, [](QJsonObject &o) {
             setElementKey(o, 1, "font", QJsonObject{{"family", "Arial"}, {"size", 10}, {"bold", false}, {"color", "#000000"}});
         })},
        {"QR with both data and field", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 5, "data", QStringLiteral("x")); })},
        {"QR with a pipeline and no field", withJson(goodV2, [](QJsonObject &o) {
             QJsonArray elements = o[QLatin1String("elements")].toArray();
             // The version 2 QR reads CPF; removing the field leaves a pipeline with nothing to
             // read.
             QJsonObject e = elements[5].toObject();
             e.remove(QLatin1String("field"));
             elements[5] = e;
             o[QLatin1String("elements")] = elements;
         })},
        {"QR of another pipeline", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 5, "pipeline", QStringLiteral("Outro")); })},
        {"least size above the text's", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 2, "minSize", 11); })},
        {"least size zero", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 2, "minSize", 0); })},
        {"shape with bad colour", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 6, "fill", QStringLiteral("red")); })},
        {"shape colour with alpha", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 6, "stroke", QStringLiteral("#ff000080")); })},
        {"stroke wider than 1 cm", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 6, "strokeWidth", 10001); })},
        {"radius on a rectangle", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 6, "radius", 1000); })},
        {"line with a fill", withJson(goodV2, [](QJsonObject &o) {
             // Back element 2 is the line, which has no area to fill.
             QJsonObject back = o[QLatin1String("back")].toObject();
             QJsonArray elements = back[QLatin1String("elements")].toArray();
             QJsonObject line = elements[2].toObject();
             line[QLatin1String("fill")] = QStringLiteral("none");
             elements[2] = line;
             back[QLatin1String("elements")] = elements;
             o[QLatin1String("back")] = back;
         })},
        {"unknown kind in version 2", withJson(goodV2, [](QJsonObject &o) { setElementKey(o, 6, "kind", QStringLiteral("triangle")); })},
        {"back not an object", withJson(goodV2, [](QJsonObject &o) { o[QLatin1String("back")] = QJsonArray(); })},
        {"back turned on no edge there is", withJson(goodV2, [](QJsonObject &o) {
             o[QLatin1String("back")] = QJsonObject{{"elements", QJsonArray()}, {"edge", "diagonal"}};
         })},
        {"back's edge as a flag", withJson(goodV2, [](QJsonObject &o) {
             o[QLatin1String("back")] = QJsonObject{{"elements", QJsonArray()}, {"edge", true}};
         })},
        {"back's monochrome as text", withJson(goodV2, [](QJsonObject &o) {
             o[QLatin1String("back")] = QJsonObject{{"elements", QJsonArray()}, {"monochrome", "true"}};
         })},
        {"back with another key", withJson(goodV2, [](QJsonObject &o) {
             o[QLatin1String("back")] = QJsonObject{{"elements", QJsonArray()}, {"name", "Verso"}};
         })},
        {"too many elements on both sides", withJson(goodV2, [&](QJsonObject &o) {
             // 300 on each side: each side alone is under the limit, both together are over it.
             QJsonArray half;
             for (int i = 0; i < 300; ++i)
                 half.append(v2Elements[6]);
             o[QLatin1String("elements")] = half;
             o[QLatin1String("back")] = QJsonObject{{"elements", half}};
         })},
    };
    // The limit holds for both sides together, and up to it they load.
    QJsonArray half;
    // 250 on each side, 500 in all, must load. With the 600 case above, the shared limit is at
    // least 500 and under 600.
    for (int i = 0; i < 250; ++i)
        half.append(v2Elements[6]);
    const ReportDefinition full = parseTemplate(withJson(goodV2, [&](QJsonObject &o) {
        o[QLatin1String("elements")] = half;
        o[QLatin1String("back")] = QJsonObject{{"elements", half}};
    }));
    QCOMPARE(full.elements.size() + full.backElements.size(), 500);
    QElapsedTimer timer;
    for (const auto &[what, bytes] : cases) {
        // Restarted for each case, so each file gets its own 5 s.
        timer.start();
        try {
            parseTemplate(bytes);
            QFAIL(qPrintable(QStringLiteral("accepted: %1").arg(QLatin1String(what))));
        } catch (const Failure &f) {
            // The message is the same whatever the cause, so no case can pass by failing in some
            // other way.
            QVERIFY2(f.message() == QStringLiteral("Formato de matriz inválido"), what);
        }
        QVERIFY2(timer.elapsed() < 5000, what); // a hostile file never hangs the load
    }
}

void TestReport::loadKeepsDefinitionOnFailureAndChecksPipeline()
{
    QTemporaryDir dir;
    // The report starts from sample(), whose pipeline is "Dados". Each load below is checked
    // against it.
    Report report(sample());
    const QString path = dir.filePath(QStringLiteral("Modelo.rtm"));

    report.setTemplateFileName(path);
    try {
        report.loadFromFile();
        QFAIL("missing file loaded");
    } catch (const Failure &f) {
        // The message names the missing file in the platform's separators.
        QCOMPARE(f.message(), QStringLiteral("Arquivo não encontrado: ") + QDir::toNativeSeparators(path));
    }

    ReportDefinition other = sample();
    other.pipeline = QStringLiteral("Outro");
    // Only elements that name a pipeline are moved to the other one. The template stays consistent
    // within itself and is refused only for not matching the report's pipeline.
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
    // The refused load leaves the earlier definition in place.
    QCOMPARE(report.definition().pipeline, QStringLiteral("Dados"));

    ReportDefinition changed = sample();
    changed.elements[1].text = QStringLiteral("Trocado");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(writeTemplate(changed));
    }
    // A valid file replaces the definition; the changed label text shows it was read.
    report.loadFromFile();
    QCOMPARE(report.definition().elements[1].text, QStringLiteral("Trocado"));
}

void TestReport::textsCutAtTheBoxAndDatesShownDayFirst()
{
    const CardRenderer renderer(sample());
    // Record 0 has a long name and a date; record 1 is empty and gives the card without data.
    MemoryPipeline data({{{"NOME", QString(60, u'W')}, {"VALIDADE", QDate(2027, 3, 7)}}, {}});
    const QList<PageText> texts = renderer.texts(data, 0);
    QStringList shown;
    for (const PageText &t : texts)
        shown.append(t.text);
    // Four texts: label, name, date and QR caption. The picture and photo give none. The name is
    // listed whole even though its drawing is cut at the box, and 7 March 2027 shows as
    // "07/03/2027".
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
    // The last 20 pixels of the name box differ from the empty card, so the text reaches the box's
    // right edge.
    QVERIFY(!sameInside(full, empty, box.adjusted(box.width() - 20, 0, 0, 0))); // text up to the edge
    // A strip 60 pixels wide right of the box, 5 pixels taller on each side, is unchanged: nothing
    // is drawn past the box.
    QVERIFY(sameInside(full, empty, QRect(box.right() + 1, box.top() - 5, 60, box.height() + 10))); // nothing beyond
    // A date with a time shows only the date; an empty value shows nothing.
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
    // The card with the name and no photo. Each bad photo must give exactly this image.
    const QImage without = render(renderer, reference, 0);
    const QRect photoBox = pixels(without, QRectF(60000, 20000, 20000, 30000));
    for (const auto &[what, bytes] : cases) {
        MemoryPipeline data({{{"NOME", QStringLiteral("ANA")}, {"FOTO", bytes}}});
        QVERIFY2(render(renderer, data, 0) == without, what);
    }
    // A damaged photo prints what can be read of it, or nothing; the card still prints.
    QByteArray damaged = jpeg;
    // Every 7th byte from the middle is overwritten, stopping 2 bytes short of the end. Decoding
    // may give part of the photo or nothing.
    for (qsizetype i = damaged.size() / 2; i < damaged.size() - 2; i += 7)
        damaged[i] = char(0xff);
    MemoryPipeline data({{{"NOME", QStringLiteral("ANA")}, {"FOTO", damaged}}});
    const QImage card = render(renderer, data, 0);
    // Only the photo box may vary. Everything left of it must match the card without a photo.
    QVERIFY(sameInside(card, without, QRect(0, 0, photoBox.left() - 1, card.height())));
}

void TestReport::photoDecodedAtDrawnSize()
{
    // Drawn inside its box only, stretched to fill it.
    const CardRenderer renderer(sample());
    // Record 0 holds a 1600 x 1200 red JPEG; record 1 is empty.
    MemoryPipeline data({{{"FOTO", encode(solid({1600, 1200}, Qt::red), "JPEG")}}, {}});
    const QImage with = render(renderer, data, 0);
    const QImage without = render(renderer, data, 1);
    const QRect box = pixels(with, QRectF(60000, 20000, 20000, 30000));
    // Every pixel that changed lies inside the photo box, with one pixel of slack for
    // antialiasing.
    QVERIFY(box.adjusted(-1, -1, 1, 1).contains(differences(with, without)));
    const QColor c = with.pixelColor(box.center());
    QVERIFY2(c.red() > 240 && c.green() < 20 && c.blue() < 20, qPrintable(c.name()));
    // The size asked for is returned exactly, even though a 4:3 photo goes into a tall 95 x 177
    // box: the photo is stretched, not fitted.
    QCOMPARE(CardRenderer::decodeAtSize(encode(solid({1600, 1200}, Qt::red), "JPEG"), QSize(95, 177)).size(), QSize(95, 177));
}

void TestReport::pagesOnePerRecordOrBlank()
{
    Report report(sample());
    // Three records; the third has an empty name to test the caption fallback.
    auto data = std::make_shared<MemoryPipeline>(QList<QVariantMap>{{{"NOME", "ANA"}}, {{"NOME", "BIA"}}, {{"NOME", ""}}});
    auto pages = report.pages(data);
    pages->setCaptionField(QStringLiteral("NOME"));
    QCOMPARE(pages->pageCount(), 3);
    // Text 0 is the title, so text 1 is the second record's name.
    QCOMPARE(pages->pageTexts(1).value(1).text, QStringLiteral("BIA"));
    QCOMPARE(pages->pageCaption(0), QStringLiteral("ANA"));
    // An empty caption field falls back to the page number, counted from 1.
    QCOMPARE(pages->pageCaption(2), QStringLiteral("Página 3"));
    QCOMPARE(pages->pageSizeMm(), QSizeF(85, 54));
    QCOMPARE(pages->documentName(), QStringLiteral("Report"));
    QCOMPARE(pages->printerName(), QStringLiteral("Impressora"));
    const QPageLayout layout = pageLayout(report.definition().page);
    // An 85 x 54 mm page is landscape, with no margins.
    QCOMPARE(layout.orientation(), QPageLayout::Landscape);
    QCOMPARE(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(85, 54));
    QCOMPARE(layout.margins(), QMarginsF());

    // An empty pipeline still gives one page, but nothing on it. The label and the QR fixed text
    // are not drawn either, so the page stays pure white.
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
    // A weak pointer lets the test see whether anything else keeps the renderer alive.
    const std::weak_ptr<const CardRenderer> renderer = pages->renderer();
    pages.reset();
    // Dropping the pages frees the renderer, so the report keeps no share of it.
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
    // The picture spans the page's full 85 mm. At 2400 dpi that is 85 / 25.4 × 2400 ≈ 8031 device
    // pixels, and the 6000-pixel picture is also wider than the cap.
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
    // Every picture embedded in the PDF is at most 4096 pixels wide.
    for (const pdfcheck::Picture &picture : pictures)
        QVERIFY2(picture.size.width() <= 4096, qPrintable(QString::number(picture.size.width())));
}

void TestReport::shrinkToFitDrawsTheWholeTextSmaller()
{
    // The box is exactly as wide as the name at 5 points: shrinking from 10
    // points in half points stops there, and draws what the name at 5 points
    // draws, whole; the least size stops it earlier, cut at the box.
    const QString name = QStringLiteral("JOSÉ DA SILVA PEREIRA");
    // Point sizes given in micrometres: 5 × 25400 / 72 = 1763.9, rounded to 1764. Hinting is off
    // so the measured advance matches the drawn text.
    QFont five = ui::fonts::withFallbacks(QStringLiteral("Arial"), int(std::lround(5 * 25400.0 / 72)), true);
    five.setHintingPreference(QFont::PreferNoHinting);
    Element e = sample().elements[2];
    // The box is as wide as the name at 5 points, rounded up to the next micrometre.
    e.box.setWidth(int(std::ceil(QFontMetricsF(five).horizontalAdvance(name))));
    e.minPointSize = 2;
    // Draws the name in a copy of the element with the given size, shrink flag, least size and
    // auto-size flag, on an otherwise empty card.
    const auto drawn = [&](int pointSize, bool shrink, int minSize, bool autoSize) {
        Element t = e;
        t.font.pointSize = pointSize;
        t.shrinkToFit = shrink;
        t.minPointSize = minSize;
        t.autoSize = autoSize;
        return render(CardRenderer(cardOf(t)), MemoryPipeline({{{"NOME", name}}}), 0);
    };
    struct Case
    {
        const char *what;
        bool shrink;
        int minSize;
        bool autoSize;
        int drawnAs; // points, unshrunk
    };
    // Each case starts at 10 points. `drawnAs` is the size whose plain, unshrunk drawing it must
    // equal: 5 fits the box, 8 is the least size allowed, and 10 means no shrinking.
    const Case cases[] = {
        {"shrunk to fit", true, 2, false, 5},
        {"stopped at the least size", true, 8, false, 8},
        {"not asked to", false, 2, false, 10},
    };
    const QImage empty = blank();
    const QRect box = pixels(empty, QRectF(e.box));
    for (const Case &c : cases) {
        const QImage image = drawn(10, c.shrink, c.minSize, false);
        QVERIFY2(image == drawn(c.drawnAs, false, 2, false), c.what);
        // Shrunk or not, the text stays inside its box.
        QVERIFY2(box.adjusted(-1, -1, 1, 1).contains(differences(image, empty)), c.what);
    }
    // Cut at 10 points, whole at 5: the shrunk name reaches less far into the box's end.
    QVERIFY(!sameInside(drawn(10, false, 2, false), drawn(10, true, 2, false), box));
    // An auto-sized text follows its line instead.
    QVERIFY(drawn(10, true, 2, true) == drawn(10, false, 2, true));
    // The text list keeps the full name, however it was drawn.
    QCOMPARE(CardRenderer(cardOf(e)).texts(MemoryPipeline({{{"NOME", name}}}), 0).value(0).text, name);
}

void TestReport::wordWrapBreaksAtWordsInsideTheBox()
{
    const QString text = QStringLiteral("ANA MARIA");
    // 10 points in micrometres, 10 × 25400 / 72 ≈ 3528, so the metrics below are in box units.
    QFont ten = ui::fonts::withFallbacks(QStringLiteral("Arial"), int(std::lround(10 * 25400.0 / 72)));
    ten.setHintingPreference(QFont::PreferNoHinting);
    const QFontMetricsF fm(ten);
    Element e;
    e.kind = ElementKind::Label;
    e.text = text;
    // Wide enough for either word, not for both.
    const qreal longestWord = fm.horizontalAdvance(QStringLiteral("MARIA"));
    // The box width is halfway between the widest word and the whole text, so one word fits on a
    // line but both together do not.
    e.box = QRect(10000, 10000, int((longestWord + fm.horizontalAdvance(text)) / 2), 12000);
    struct Case
    {
        const char *what;
        bool wrap;
        int height;
        bool autoSize;
        int lines;
    };
    // Expected bands of ink: cut on one line; two wrapped lines; only the first line when the box
    // is 3.5 mm high; and one line when auto-sized.
    const Case cases[] = {
        {"one line, cut", false, 12000, false, 1},
        {"wrapped", true, 12000, false, 2},
        {"wrapped, the second line below the box", true, 3500, false, 1},
        {"auto-sized", true, 12000, true, 1},
    };
    const QImage empty = blank(300);
    for (const Case &c : cases) {
        Element t = e;
        t.wordWrap = c.wrap;
        t.box.setHeight(c.height);
        t.autoSize = c.autoSize;
        const QImage image = render(CardRenderer(cardOf(t)), MemoryPipeline(QList<QVariantMap>{QVariantMap()}), 0, 300);
        const QRect box = pixels(image, QRectF(t.box));
        QVERIFY2(inkBands(image, box) == c.lines, c.what);
        // An auto-sized box may grow past its set width, so only fixed boxes are held to their
        // bounds.
        if (!c.autoSize)
            QVERIFY2(box.adjusted(-1, -1, 1, 1).contains(differences(image, empty)), c.what);
    }
    // Wrapped and shrunk to a box one line high: the whole text on one
    // smaller line, wider than the first word cut alone would be.
    Element t = e;
    t.wordWrap = true;
    t.shrinkToFit = true;
    t.minPointSize = 2;
    t.box.setHeight(3500);
    // Wrapping and shrinking together in a one-line box: the text shrinks until all of it fits on
    // one line.
    const QImage image = render(CardRenderer(cardOf(t)), MemoryPipeline(QList<QVariantMap>{QVariantMap()}), 0, 300);
    QCOMPARE(inkBands(image, pixels(image, QRectF(t.box))), 1);
    // The ink is wider than the widest word, so both words are there and not just the first word
    // cut off.
    QVERIFY(differences(image, empty).width() > pixels(image, QRectF(0, 0, longestWord, 1)).width());
}

void TestReport::shapesPaintInsideTheirBox()
{
    // A 20 x 10 mm box at 10 mm, 1 mm of blue stroke inside it around red;
    // points in micrometres, drawn at 300 dpi.
    const QRect box(10000, 10000, 20000, 10000);
    const QColor fill = Qt::red, stroke = Qt::blue, paper = Qt::white;
    struct Case
    {
        const char *what;
        ElementKind kind;
        std::function<void(Element &)> change;
        QList<std::pair<QPoint, QColor>> expected;
    };
    const auto none = [](Element &) {};
    // The box spans 10 to 30 mm across and 10 to 20 mm down, with the stroke inside the 1 mm edge.
    // For example, 10500 is in the stroke and 9800 is outside on paper. For the rounded rectangle,
    // the point 10300 is cut off by the 3 mm corner, while 13000 along the top edge is stroke.
    const QList<Case> cases = {
        {"rectangle", ElementKind::Rectangle, none,
         {{{20000, 15000}, fill}, {{10500, 15000}, stroke}, {{29500, 15000}, stroke}, {{20000, 10500}, stroke},
          {{10200, 10200}, stroke}, {{9800, 15000}, paper}, {{20000, 20200}, paper}}},
        {"rectangle without fill", ElementKind::Rectangle, [](Element &e) { e.shape.fill = Qt::transparent; },
         {{{20000, 15000}, paper}, {{10500, 15000}, stroke}}},
        {"rectangle without stroke", ElementKind::Rectangle, [](Element &e) { e.shape.stroke = Qt::transparent; },
         {{{20000, 15000}, fill}, {{10200, 15000}, fill}, {{9800, 15000}, paper}}},
        {"stroke wider than the box", ElementKind::Rectangle, [](Element &e) { e.shape.strokeWidth = 10000; },
         {{{20000, 15000}, stroke}, {{10200, 10200}, stroke}}},
        {"rounded rectangle", ElementKind::RoundedRectangle, none,
         {{{20000, 15000}, fill}, {{10500, 15000}, stroke}, {{10300, 10300}, paper}, {{13000, 10500}, stroke}}},
        {"ellipse", ElementKind::Ellipse, none,
         {{{20000, 15000}, fill}, {{10400, 15000}, stroke}, {{11000, 11000}, paper}, {{28900, 19000}, paper}}},
        {"line", ElementKind::Line, none,
         {{{20000, 15000}, stroke}, {{12000, 11000}, stroke}, {{12000, 19000}, paper}, {{28000, 11000}, paper},
          {{9700, 9800}, paper}}},
        {"rising line", ElementKind::Line, [](Element &e) { e.shape.rising = true; },
         {{{20000, 15000}, stroke}, {{12000, 19000}, stroke}, {{12000, 11000}, paper}}},
        {"level line", ElementKind::Line, [](Element &e) { e.box.setHeight(0); },
         {{{20000, 10300}, stroke}, {{20000, 9700}, stroke}, {{20000, 10700}, paper}, {{9800, 10000}, paper}}},
    };
    const QImage empty = blank(300);
    for (const Case &c : cases) {
        Element e = shape(c.kind, box);
        c.change(e);
        const QImage image = render(CardRenderer(cardOf(e)), MemoryPipeline(QList<QVariantMap>{QVariantMap()}), 0, 300);
        for (const auto &[at, colour] : c.expected) {
            // A 1 µm rectangle aligns to the single pixel that holds the point.
            const QColor got = image.pixelColor(pixels(image, QRectF(at, QSizeF(1, 1))).topLeft());
            QVERIFY2(similarColour(got, colour), qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                                       .arg(QLatin1String(c.what)).arg(at.x()).arg(at.y()).arg(got.name())));
        }
        // Nothing outside the box (a level line's box is its pen's width).
        const int level = e.box.height() == 0 ? 500 : 0;
        const QRect allowed = pixels(image, QRectF(e.box).adjusted(0, -level, 0, level)).adjusted(-1, -1, 1, 1);
        QVERIFY2(allowed.contains(differences(image, empty)), c.what);
    }
}

void TestReport::backDrawsOnlyItsOwnElements()
{
    ReportDefinition d = sample();
    // The front renders with a name and a red photo, as a reference.
    const MemoryPipeline data({{{"NOME", QStringLiteral("ANA")}, {"FOTO", encode(solid({40, 60}, Qt::red), "JPEG")}}});
    const QImage front = render(CardRenderer(d), data, 0);
    Element verso = d.elements[1];
    verso.text = QStringLiteral("VERSO");
    verso.autoSize = false;
    verso.box = QRect(50000, 40000, 30000, 5000);
    d.backElements = {shape(ElementKind::Rectangle, QRect(5000, 5000, 20000, 20000)), verso};
    // Kept for a back the card does not have: not drawn.
    QVERIFY(render(CardRenderer(d), data, 0, 150, CardSide::Back) == blank());
    d.hasBack = true;
    const CardRenderer renderer(d);
    // Turning the back on leaves the front unchanged.
    QVERIFY(render(renderer, data, 0) == front);
    const QImage back = render(renderer, data, 0, 150, CardSide::Back);
    const QImage empty = blank();
    const QRect square = pixels(back, QRectF(5000, 5000, 20000, 20000)), line = pixels(back, QRectF(verso.box));
    // The back differs from blank only in the square and the text box, and in both of them.
    QVERIFY((square | line).adjusted(-1, -1, 1, 1).contains(differences(back, empty)));
    QVERIFY(!sameInside(back, empty, square) && !sameInside(back, empty, line));
    // The area where the front's photo and QR sit is blank on the back.
    QVERIFY(sameInside(back, empty, pixels(back, QRectF(35000, 0, 50000, 38000)))); // no photo, no QR
    const QList<PageText> texts = renderer.texts(data, 0, CardSide::Back);
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts[0].text, QStringLiteral("VERSO"));
    // The date is not listed because the record has no VALIDADE value.
    QCOMPARE(renderer.texts(data, 0).size(), 3); // the front's title, name and QR caption
}

void TestReport::bothSidesPrintTheirPicturesOpaque()
{
    // Each side's bottom pictures, half transparent, go into a print job as
    // one opaque picture: no transparency mask in the PDF.
    SYSTEMDIFF_NEED_LINUX_TOOLS();
    QVERIFY2(pdfcheck::toolsThere(), "pdfimages (poppler-utils) is needed");
    ReportDefinition d = sample();
    d.hasBack = true;
    Element picture = d.elements[0];
    picture.picture = solid({8, 4}, QColor(255, 0, 0, 100));
    // The back gets a picture of alpha 100 under a label.
    d.backElements = {picture, d.elements[1]};
    const CardRenderer renderer(d);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("frente-verso.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        writer.setPageLayout(pageLayout(d.page));
        QPainter p(&writer);
        const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
        const MemoryPipeline data({{{"NOME", "ANA"}}});
        // The front, a new page, then the back: pages 1 and 2 of the PDF.
        renderer.paint(p, page, data, 0);
        writer.newPage();
        renderer.paint(p, page, data, 0, CardSide::Back);
    }
    const QList<pdfcheck::Picture> pictures = pdfcheck::pictures(pdf);
    QSet<int> pages;
    for (const pdfcheck::Picture &picture : pictures) {
        // Every picture pdfimages lists has the plain image type, so none is a transparency mask.
        QVERIFY2(picture.type == QLatin1String("image"), qPrintable(picture.type));
        pages.insert(picture.page);
    }
    // Both pages carry pictures.
    QCOMPARE(pages, QSet<int>({1, 2}));
}

// A back printed in black alone: no colour anywhere on it; what is read in
// black, a dark area black and a light one white, the photo in black dots.
// The front keeps its colours.
void TestReport::backInBlackAlone()
{
    ReportDefinition d = sample();
    d.hasBack = true;
    Element text = d.elements[1];
    text.text = QStringLiteral("VERSO");
    text.font.color = Qt::red;
    text.box = QRect(2000, 2000, 30000, 6000);
    Element dark = shape(ElementKind::Rectangle, QRect(2000, 10000, 15000, 10000));
    dark.shape.fill = QColor(20, 30, 120);
    Element light = shape(ElementKind::Rectangle, QRect(20000, 10000, 15000, 10000));
    light.shape.fill = QColor(255, 250, 200);
    light.shape.stroke = Qt::red;
    Element picture = d.elements[0];
    // The left 20 columns are dark red (110, 0, 0) and the right half is light pink. These colours
    // must become black and white.
    QImage halves = solid({40, 20}, QColor(255, 200, 200));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            halves.setPixelColor(x, y, QColor(110, 0, 0));
    picture.picture = halves;
    picture.box = QRect(2000, 24000, 30000, 15000);
    Element photo = d.elements[4];
    photo.box = QRect(40000, 2000, 15000, 20000);
    Element qr = d.elements[5];
    qr.qr.foreground = QColor(0, 0, 160);
    qr.box.moveTopLeft(QPoint(58000, 2000));
    d.backElements = {dark, light, picture, photo, qr, text};
    const MemoryPipeline data({{{"NOME", "ANA"}, {"FOTO", encode(solid({60, 80}, QColor(0, 150, 0)), "JPEG")}}});

    // The same back in colour, so the monochrome render can be shown to differ.
    const QImage inColour = render(CardRenderer(d), data, 0, 300, CardSide::Back);
    d.backMonochrome = true;
    const CardRenderer renderer(d);
    const QImage back = render(renderer, data, 0, 300, CardSide::Back);
    QVERIFY(back != inColour);
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QColor c = back.pixelColor(x, y);
            // Every pixel is grey: red, green and blue within 7 of each other.
            QVERIFY2(qAbs(c.red() - c.green()) < 8 && qAbs(c.green() - c.blue()) < 8,
                     qPrintable(QString("%1 at %2, %3").arg(c.name()).arg(x).arg(y)));
        }
    const auto at = [&](double xMm, double yMm) {
        // Converts millimetres to a pixel by the page fraction, truncating.
        return back.pixel(int(xMm / 85 * back.width()), int(yMm / 54 * back.height()));
    };
    // Sample points: the dark rectangle (2 to 17 mm), the light one (20 to 35 mm) and its 1 mm
    // stroke at 20.15 mm. In the picture (2 to 32 mm wide), 9 mm falls in the dark half and 25 mm
    // in the light half.
    QCOMPARE(at(9, 15), qRgb(0, 0, 0));         // the dark area
    QCOMPARE(at(27, 15), qRgb(255, 255, 255));  // the light one
    QCOMPARE(at(20.15, 15), qRgb(0, 0, 0));     // its stroke
    QCOMPARE(at(9, 31), qRgb(0, 0, 0));         // the picture's dark half
    QCOMPARE(at(25, 31), qRgb(255, 255, 255));  // and its light half
    int black = 0, white = 0;
    // The photo box inset by 1 mm on each side, so edge blending is not counted.
    const QRect photoPixels = pixels(back, QRectF(photo.box).adjusted(1000, 1000, -1000, -1000));
    for (int y = photoPixels.top(); y <= photoPixels.bottom(); ++y)
        for (int x = photoPixels.left(); x <= photoPixels.right(); ++x) {
            black += qGray(back.pixel(x, y)) < 60;
            white += qGray(back.pixel(x, y)) > 128; // single dots come out grey on the screen's smoothing
        }
    const int area = photoPixels.width() * photoPixels.height();
    // A mid green comes out dotted, with more than a fifth of the pixels black and more than a
    // twentieth white.
    QVERIFY2(black > area / 5 && white > area / 20, qPrintable(QString("%1 black, %2 white of %3").arg(black).arg(white).arg(area)));
    const QImage front = render(CardRenderer(sample()), data, 0, 300);
    // The monochrome setting changes only the back; the front matches sample()'s front in colour.
    QVERIFY(render(renderer, data, 0, 300) == front);
}

void TestReport::qrCodeShowsItsFieldPerRecord()
{
    SYSTEMDIFF_NEED_LINUX_TOOLS();
    ReportDefinition d = sample();
    Element &qr = d.elements[5];
    qr.text.clear();
    qr.pipeline = d.pipeline;
    qr.field = QStringLiteral("CPF");
    const CardRenderer renderer(d);
    // Two numbers, an empty value, and 3000 digits, which is more than any symbol holds.
    const MemoryPipeline data({{{"CPF", QStringLiteral("123.456.789-09")}},
                               {{"CPF", QStringLiteral("987.654.321-00")}},
                               {{"CPF", QString()}},
                               {{"CPF", QString(3000, u'9')}}});
    ReportDefinition withoutQr = d;
    withoutQr.elements.removeAt(5);
    // The reference without a QR uses record 2. Records 2 and 3 have no NOME or FOTO either, so
    // they differ from it only by what the QR adds.
    const QImage none = render(CardRenderer(withoutQr), data, 2, 300);
    // Back and forth: each record's own symbol, never the one made before.
    for (const int record : {0, 1, 0}) {
        const QString value = data.value(record, QStringLiteral("CPF")).toString();
        QCOMPARE(imagecheck::readQrSymbols(render(renderer, data, record, 300)), QStringList{value});
        // The caption is the last text and shows the field's value.
        QCOMPARE(renderer.texts(data, record).last().text, value);
    }
    // No symbol for an empty value, nor for one no symbol holds, and no caption.
    for (const int record : {2, 3}) {
        QVERIFY(render(renderer, data, record, 300) == none);
        // Only the title is left, with no name and no caption.
        QCOMPARE(renderer.texts(data, record).size(), 1);
    }
}

void TestReport::photosAndArtworkKeptForTheNextRendererNeverMixed()
{
    // What is kept for the next renderer is kept by the identity of what it
    // was made from: another photo, or another picture of the same size in
    // the same box, is never drawn from what was kept for the first.
    const MemoryPipeline data({{{"FOTO", encode(solid({1600, 1200}, Qt::red), "JPEG")}},
                               {{"FOTO", encode(solid({1600, 1200}, Qt::blue), "JPEG")}}});
    // The pixel holding a point given in micrometres.
    const auto colourAt = [](const QImage &image, QPoint um) {
        return image.pixelColor(pixels(image, QRectF(um, QSizeF(1, 1))).topLeft());
    };
    // Two rounds, so the second round's renderers follow whatever the first round kept.
    for (int round = 0; round < 2; ++round) {
        for (const auto &[record, colour] : {std::pair{0, QColor(Qt::red)}, std::pair{1, QColor(Qt::blue)}}) {
            ReportDefinition d = sample();
            // Each record gets a picture of the same 8 x 4 size in the same box. Only its colour
            // differs, matching that record's photo.
            d.elements[0].picture = solid({8, 4}, colour);
            const QImage image = render(CardRenderer(d), data, record);
            // A point inside the photo box (60 to 80 mm across) and one inside the picture box (0
            // to 20 mm).
            QVERIFY(similarColour(colourAt(image, {70000, 35000}), colour)); // the photo
            QVERIFY(similarColour(colourAt(image, {5000, 5000}), colour));   // the picture
        }
    }
}

// Creates the application object and runs every test slot of TestReport.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
