/*
 * Reads and writes report definitions as JSON template files. parse checks the size, reads the
 * version alone, then reads each object through an Obj, which rejects any key outside the list for
 * that version and kind and any listed key that is read but absent. Every getter throws the
 * private Invalid on a wrong type, range or name, and parseTemplate turns it into a Failure with
 * one message. All pictures of both sides draw from one running pixel total. writeTemplate writes
 * version 1 unless a back or a front element needs version 2, with the keys the reader expects for
 * that version.
 */
#include "platform/report/TemplateFile.h"

#include "platform/Failure.h"
#include "platform/report/QrCode.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quorvel::report {

namespace {

// Bounds that keep a hostile file from costing memory or time; a real card
// template is far inside all of them.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// Counts front and back elements together.
constexpr int kMaxElements = 500;
constexpr int kMaxPictureSide = 4096;
// All the pictures of one definition together, decoded: 64 MB at four bytes a pixel.
constexpr qint64 kMaxPicturePixels = 16LL * 1024 * 1024;
// Per picture, the PNG bytes after base64 decoding and before the image is decoded.
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxDeviceSettingsBytes = 64 * 1024;
// Lengths are micrometres, so positions run from -1 m to 1 m and sizes from 0 to 1 m.
constexpr int kMaxLength = 1000000;          // 1 m in micrometres
// The default maximum string length, in UTF-16 units, for string().
constexpr int kMaxText = 1000;
constexpr int kMaxStrokeWidth = 10000;      // 1 cm

// Thrown by every check inside this file and caught only by parseTemplate.
struct Invalid {};

[[noreturn]] void invalid() { throw Invalid{}; }

void check(bool ok)
{
    if (!ok)
        invalid();
}

// A JSON object whose keys must all be known.
class Obj
{
public:
    // Only the keys present are checked here; a listed key that is missing fails later, when at()
    // reads it.
    Obj(const QJsonValue &v, const QList<const char *> &keys)
    {
        check(v.isObject());
        m_o = v.toObject();
        QSet<QString> known;
        for (const char *k : keys)
            known.insert(QLatin1String(k));
        for (auto it = m_o.constBegin(); it != m_o.constEnd(); ++it)
            check(known.contains(it.key()));
    }

    QJsonValue at(const char *key) const
    {
        const QJsonValue v = m_o.value(QLatin1String(key));
        // A JSON null is not undefined, so it passes here and fails the type check of the getter.
        check(!v.isUndefined());
        return v;
    }
    QString string(const char *key, int maxLength = kMaxText) const
    {
        const QJsonValue v = at(key);
        check(v.isString());
        const QString s = v.toString();
        check(s.size() <= maxLength);
        return s;
    }
    int integer(const char *key, int lo, int hi) const
    {
        const QJsonValue v = at(key);
        check(v.isDouble());
        const double d = v.toDouble();
        // JSON numbers arrive as doubles: 3.0 reads as 3, while 2.5, NaN or a value outside [lo,
        // hi] is rejected. Both bounds are inclusive.
        check(std::isfinite(d) && d == std::floor(d) && d >= lo && d <= hi);
        return int(d);
    }
    bool boolean(const char *key) const
    {
        const QJsonValue v = at(key);
        check(v.isBool());
        return v.toBool();
    }
    QByteArray base64(const char *key, qint64 maxBytes) const
    {
        // Base64 needs 4 characters per 3 bytes; for the 8 MB picture limit that is 8388608 / 3 *
        // 4 + 8 = 11184816 characters, the 8 covering padding and the rounding down.
        const QString s = string(key, int(maxBytes / 3 * 4 + 8));
        const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // With AbortOnBase64DecodingErrors any bad character fails the status instead of being
        // skipped.
        check(r.decodingStatus == QByteArray::Base64DecodingStatus::Ok && r.decoded.size() <= maxBytes);
        return r.decoded;
    }
    template <typename E>
    E choice(const char *key, std::initializer_list<std::pair<const char *, E>> options) const
    {
        // Names match case-sensitively; with no match invalid() throws, so the function never
        // falls off its end.
        const QString s = string(key, 64);
        for (const auto &[name, value] : options)
            if (s == QLatin1String(name))
                return value;
        invalid();
    }

private:
    QJsonObject m_o;
};

QString colorName(const QColor &c) { return c.name(QColor::HexRgb); }

QColor readColor(const Obj &o, const char *key)
{
    const QString s = o.string(key, 16);
    // Only the seven-character "#rrggbb" form is taken; short "#rgb" forms and colour names fail
    // here.
    check(s.size() == 7 && s.startsWith(u'#'));
    const QColor c = QColor::fromString(s);
    check(c.isValid());
    return c;
}

// A shape's colour: "#rrggbb", or "none" for nothing drawn.
QColor readShapeColor(const Obj &o, const char *key)
{
    // A value that is not a string gives an empty toString() and then fails inside readColor.
    if (o.at(key).toString() == QLatin1String("none"))
        return Qt::transparent;
    return readColor(o, key);
}

QString shapeColorName(const QColor &c)
{
    // Any colour with zero alpha is written as "none", which reads back as Qt::transparent.
    return c.alpha() == 0 ? QStringLiteral("none") : colorName(c);
}

bool sameShapeColor(const QColor &a, const QColor &b)
{
    // Two fully transparent colours count as equal whatever their RGB, matching how "none"
    // round-trips.
    return (a.alpha() == 0 && b.alpha() == 0) || a.rgba() == b.rgba();
}

// The smallest size a text shrinks to; never above the text's own size.
int minSizeOf(const Element &e, int wanted)
{
    // The range is 1 to the font size: pointSize 10 turns a wanted 6 into 6 and a wanted 12 into
    // 10; a pointSize of 0 still allows 1.
    return std::clamp(wanted, 1, std::max(1, e.font.pointSize));
}
int minSizeOf(const Element &e)
{
    return minSizeOf(e, e.minPointSize);
}

QImage decodePng(const QByteArray &png, qint64 &picturePixels)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // The format is forced to PNG and the content is not sniffed, so other image data fails
    // canRead.
    reader.setDecideFormatFromContent(false);
    check(reader.canRead());
    // The declared size is checked before anything is allocated for it.
    const QSize size = reader.size();
    check(size.isValid() && size.width() > 0 && size.height() > 0 && size.width() <= kMaxPictureSide
          && size.height() <= kMaxPictureSide);
    // The total runs across every picture of the definition: one 4096 x 4096 picture uses all
    // 16777216 pixels, and any further picture then fails.
    picturePixels += qint64(size.width()) * size.height();
    check(picturePixels <= kMaxPicturePixels);
    QImage image = reader.read();
    // A decoded image of another size than the header declared is rejected.
    check(!image.isNull() && image.size() == size);
    return image;
}

// Each table serves both reading, through choice, and writing, through nameOf.
const std::initializer_list<std::pair<const char *, TextAlignment>> kAlignments = {
    {"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}};
const std::initializer_list<std::pair<const char *, QrLevel>> kLevels = {
    {"L", QrLevel::L}, {"M", QrLevel::M}, {"Q", QrLevel::Q}, {"H", QrLevel::H}};
const std::initializer_list<std::pair<const char *, ElementKind>> kKinds = {
    {"label", ElementKind::Label},
    {"dataText", ElementKind::DataText},
    {"picture", ElementKind::Picture},
    {"dataPicture", ElementKind::DataPicture},
    {"qrCode", ElementKind::QrCode},
    {"rectangle", ElementKind::Rectangle},
    {"roundedRectangle", ElementKind::RoundedRectangle},
    {"ellipse", ElementKind::Ellipse},
    {"line", ElementKind::Line}};

// The reverse of choice: the file name of an enum value.
template <typename E>
const char *nameOf(std::initializer_list<std::pair<const char *, E>> options, E value)
{
    for (const auto &[name, v] : options)
        if (v == value)
            return name;
    return "";
}

TextStyle readFont(const QJsonValue &v, int version)
{
    // A version 1 file carrying "italic" fails the key check, since the key is not listed for it.
    QList<const char *> keys = {"family", "size", "bold", "color"};
    if (version >= 2)
        keys << "italic";
    const Obj o(v, keys);
    TextStyle f;
    f.family = o.string("family", 64);
    check(!f.family.trimmed().isEmpty());
    f.pointSize = o.integer("size", 1, 200);
    f.bold = o.boolean("bold");
    if (version >= 2)
        f.italic = o.boolean("italic");
    // The window-text marker keeps only the flag; the colour is set to black for printing.
    if (o.at("color").toString() == QLatin1String("windowText")) {
        f.windowTextColor = true;
        f.color = Qt::black;
    } else {
        f.color = readColor(o, "color");
    }
    return f;
}

QJsonObject writeFont(const TextStyle &f, int version)
{
    QJsonObject o{{"family", f.family},
                  {"size", f.pointSize},
                  {"bold", f.bold},
                  {"color", f.windowTextColor ? QStringLiteral("windowText") : colorName(f.color)}};
    if (version >= 2)
        o.insert(QLatin1String("italic"), f.italic);
    return o;
}

// The report's own pipeline, read by a data element; nothing else is accepted.
void readBinding(const Obj &o, const QString &pipeline, Element &e)
{
    // A data element must name the definition's own pipeline, and its field must not be empty.
    check(o.string("pipeline", 64) == pipeline);
    e.pipeline = pipeline;
    e.field = o.string("field", 64);
    check(!e.field.isEmpty());
}

Element readElement(const QJsonValue &v, int version, const QString &pipeline, qint64 &picturePixels)
{
    check(v.isObject());
    const QJsonObject raw = v.toObject();
    check(raw.value(QLatin1String("kind")).isString());
    Element e;
    {
        // The kind is read alone first because it decides which other keys the element may have.
        const Obj k(QJsonObject{{"kind", raw.value(QLatin1String("kind"))}}, {"kind"});
        e.kind = k.choice<ElementKind>("kind", kKinds);
    }
    const bool v2 = version >= 2;
    // Shape kinds exist only in version 2 files.
    check(v2 || !e.isShape());
    // A version 2 QR code holds fixed data or reads a field, never both.
    const bool boundQr = e.kind == ElementKind::QrCode && v2
        && (raw.contains(QLatin1String("field")) || raw.contains(QLatin1String("pipeline")));
    QList<const char *> keys = {"kind", "name", "left", "top", "width", "height"};
    if (v2)
        keys << "locked";
    switch (e.kind) {
    case ElementKind::Label:
    case ElementKind::DataText:
        if (e.kind == ElementKind::Label)
            keys << "text";
        else
            keys << "pipeline" << "field";
        keys << "font" << "alignment" << "autoSize" << "transparent";
        if (v2)
            keys << "shrinkToFit" << "minSize" << "wordWrap";
        break;
    case ElementKind::Picture:
        keys << "png" << "transparent";
        break;
    case ElementKind::DataPicture:
        keys << "pipeline" << "field" << "format";
        break;
    case ElementKind::QrCode:
        if (boundQr)
            keys << "pipeline" << "field";
        else
            keys << "data";
        keys << "level" << "version" << "moduleSize" << "quietZone" << "caption" << "font" << "color" << "transparent";
        break;
    case ElementKind::RoundedRectangle:
        keys << "radius";
        [[fallthrough]];
    case ElementKind::Rectangle:
    case ElementKind::Ellipse:
        keys << "fill" << "stroke" << "strokeWidth";
        break;
    case ElementKind::Line:
        keys << "rising" << "stroke" << "strokeWidth";
        break;
    }
    // The full key list is known only now, so the element is checked against it here.
    const Obj o(v, keys);
    e.name = o.string("name", 64);
    e.box = QRect(o.integer("left", -kMaxLength, kMaxLength), o.integer("top", -kMaxLength, kMaxLength),
                  o.integer("width", 0, kMaxLength), o.integer("height", 0, kMaxLength));
    if (v2)
        e.locked = o.boolean("locked");
    switch (e.kind) {
    case ElementKind::Label:
    case ElementKind::DataText:
        if (e.kind == ElementKind::Label)
            e.text = o.string("text");
        else
            readBinding(o, pipeline, e);
        e.font = readFont(o.at("font"), version);
        e.alignment = o.choice<TextAlignment>("alignment", kAlignments);
        e.autoSize = o.boolean("autoSize");
        e.transparent = o.boolean("transparent");
        if (v2) {
            e.shrinkToFit = o.boolean("shrinkToFit");
            // The upper bound is the font size read just above, so the font must be read before
            // minSize.
            e.minPointSize = o.integer("minSize", 1, e.font.pointSize);
            e.wordWrap = o.boolean("wordWrap");
        }
        break;
    case ElementKind::Picture:
        e.pictureData = o.base64("png", kMaxPictureBytes);
        e.picture = decodePng(e.pictureData, picturePixels);
        e.transparent = o.boolean("transparent");
        break;
    case ElementKind::DataPicture:
        readBinding(o, pipeline, e);
        e.pictureFormat = o.string("format", 32);
        // AutoDetect is the only format accepted.
        check(e.pictureFormat == QLatin1String("AutoDetect"));
        break;
    case ElementKind::QrCode:
        if (boundQr) {
            readBinding(o, pipeline, e);
        } else {
            e.text = o.string("data");
            check(!e.text.isEmpty());
        }
        e.qr.level = o.choice<QrLevel>("level", kLevels);
        // 0 lets the encoder pick the smallest version; 1 to 40 are fixed versions.
        e.qr.version = o.integer("version", 0, 40);
        e.qr.moduleSize = o.integer("moduleSize", 1, 100000);
        e.qr.quietZone = o.integer("quietZone", 0, 100000);
        e.qr.caption = o.boolean("caption");
        e.font = readFont(o.at("font"), version);
        e.qr.foreground = readColor(o, "color");
        e.transparent = o.boolean("transparent");
        // A symbol that cannot be made is a broken definition, found now rather than at print time.
        if (!boundQr)
            check(!QrSymbol::encode(e.text.toUtf8(), e.qr.level, e.qr.version).isNull());
        break;
    case ElementKind::Rectangle:
    case ElementKind::RoundedRectangle:
    case ElementKind::Ellipse:
    case ElementKind::Line:
        if (e.kind == ElementKind::Line)
            e.shape.rising = o.boolean("rising");
        else
            e.shape.fill = readShapeColor(o, "fill");
        if (e.kind == ElementKind::RoundedRectangle)
            e.shape.cornerRadius = o.integer("radius", 0, kMaxLength);
        e.shape.stroke = readShapeColor(o, "stroke");
        e.shape.strokeWidth = o.integer("strokeWidth", 0, kMaxStrokeWidth);
        break;
    }
    return e;
}

// Whether the element needs anything version 1 cannot say.
bool needsVersion2(const Element &e)
{
    // Version 1 has no lock flag and no shapes.
    if (e.locked || e.isShape())
        return true;
    if (e.isText())
        return e.font.italic || e.shrinkToFit || e.wordWrap || minSizeOf(e) != minSizeOf(e, Element().minPointSize);
    if (e.kind == ElementKind::QrCode)
        return e.font.italic || e.isDataBound();
    return false;
}

QJsonObject writeElement(const Element &e, int version)
{
    const bool v2 = version >= 2;
    QJsonObject o{{"kind", QLatin1String(nameOf(kKinds, e.kind))},
                  {"name", e.name},
                  {"left", e.box.x()},
                  {"top", e.box.y()},
                  {"width", e.box.width()},
                  {"height", e.box.height()}};
    if (v2)
        o.insert(QLatin1String("locked"), e.locked);
    switch (e.kind) {
    case ElementKind::Label:
    case ElementKind::DataText:
        if (e.kind == ElementKind::Label) {
            o.insert(QLatin1String("text"), e.text);
        } else {
            o.insert(QLatin1String("pipeline"), e.pipeline);
            o.insert(QLatin1String("field"), e.field);
        }
        o.insert(QLatin1String("font"), writeFont(e.font, version));
        o.insert(QLatin1String("alignment"), QLatin1String(nameOf(kAlignments, e.alignment)));
        o.insert(QLatin1String("autoSize"), e.autoSize);
        o.insert(QLatin1String("transparent"), e.transparent);
        if (v2) {
            o.insert(QLatin1String("shrinkToFit"), e.shrinkToFit);
            // Written clamped, so the reader's range of 1 to the font size always accepts it.
            o.insert(QLatin1String("minSize"), minSizeOf(e));
            o.insert(QLatin1String("wordWrap"), e.wordWrap);
        }
        break;
    case ElementKind::Picture:
        o.insert(QLatin1String("png"), QString::fromLatin1(e.pictureData.toBase64()));
        o.insert(QLatin1String("transparent"), e.transparent);
        break;
    case ElementKind::DataPicture:
        o.insert(QLatin1String("pipeline"), e.pipeline);
        o.insert(QLatin1String("field"), e.field);
        o.insert(QLatin1String("format"), e.pictureFormat);
        break;
    case ElementKind::QrCode:
        // Version 1 is chosen only when no front element is bound and there is no back, so every
        // bound QR code written here gets version 2.
        if (v2 && e.isDataBound()) {
            o.insert(QLatin1String("pipeline"), e.pipeline);
            o.insert(QLatin1String("field"), e.field);
        } else {
            o.insert(QLatin1String("data"), e.text);
        }
        o.insert(QLatin1String("level"), QLatin1String(nameOf(kLevels, e.qr.level)));
        o.insert(QLatin1String("version"), e.qr.version);
        o.insert(QLatin1String("moduleSize"), e.qr.moduleSize);
        o.insert(QLatin1String("quietZone"), e.qr.quietZone);
        o.insert(QLatin1String("caption"), e.qr.caption);
        o.insert(QLatin1String("font"), writeFont(e.font, version));
        o.insert(QLatin1String("color"), colorName(e.qr.foreground));
        o.insert(QLatin1String("transparent"), e.transparent);
        break;
    case ElementKind::Rectangle:
    case ElementKind::RoundedRectangle:
    case ElementKind::Ellipse:
    case ElementKind::Line:
        if (e.kind == ElementKind::Line)
            o.insert(QLatin1String("rising"), e.shape.rising);
        else
            o.insert(QLatin1String("fill"), shapeColorName(e.shape.fill));
        if (e.kind == ElementKind::RoundedRectangle)
            o.insert(QLatin1String("radius"), e.shape.cornerRadius);
        o.insert(QLatin1String("stroke"), shapeColorName(e.shape.stroke));
        o.insert(QLatin1String("strokeWidth"), e.shape.strokeWidth);
        break;
    }
    return o;
}

PageSetup readPage(const QJsonValue &v)
{
    const Obj o(v, {"paperWidth", "paperHeight", "orientation", "paperName", "paperSizeCode", "marginTop", "marginBottom",
                    "marginLeft", "marginRight", "printerName", "bin", "documentName", "duplex", "saveDeviceSettings",
                    "deviceSettings"});
    PageSetup p;
    // Paper is at least 1 mm a side.
    p.paperWidth = o.integer("paperWidth", 1000, kMaxLength);
    p.paperHeight = o.integer("paperHeight", 1000, kMaxLength);
    p.landscape = o.choice<bool>("orientation", {{"landscape", true}, {"portrait", false}});
    p.paperName = o.string("paperName", 64);
    p.paperSizeCode = o.integer("paperSizeCode", 0, 65535);
    // Each margin is at most half the paper in its direction, so two opposite margins together
    // never exceed the paper.
    p.marginTop = o.integer("marginTop", 0, p.paperHeight / 2);
    p.marginBottom = o.integer("marginBottom", 0, p.paperHeight / 2);
    p.marginLeft = o.integer("marginLeft", 0, p.paperWidth / 2);
    p.marginRight = o.integer("marginRight", 0, p.paperWidth / 2);
    p.printerName = o.string("printerName", 256);
    p.bin = o.string("bin", 64);
    p.documentName = o.string("documentName", 256);
    p.duplex = o.string("duplex", 32);
    // The duplex name must be one of these three.
    check(p.duplex == QLatin1String("None") || p.duplex == QLatin1String("Horizontal")
          || p.duplex == QLatin1String("Vertical"));
    p.saveDeviceSettings = o.boolean("saveDeviceSettings");
    p.deviceSettings = o.base64("deviceSettings", kMaxDeviceSettingsBytes);
    return p;
}

QJsonObject writePage(const PageSetup &p)
{
    return QJsonObject{{"paperWidth", p.paperWidth},
                       {"paperHeight", p.paperHeight},
                       {"orientation", p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")},
                       {"paperName", p.paperName},
                       {"paperSizeCode", p.paperSizeCode},
                       {"marginTop", p.marginTop},
                       {"marginBottom", p.marginBottom},
                       {"marginLeft", p.marginLeft},
                       {"marginRight", p.marginRight},
                       {"printerName", p.printerName},
                       {"bin", p.bin},
                       {"documentName", p.documentName},
                       {"duplex", p.duplex},
                       {"saveDeviceSettings", p.saveDeviceSettings},
                       {"deviceSettings", QString::fromLatin1(p.deviceSettings.toBase64())}};
}

OutputSettings readOutput(const QJsonValue &v)
{
    const Obj o(v, {"device", "modalPreview", "showPrintDialog", "allowPrintToFile", "allowPrintToArchive",
                    "emailEnabled", "fileDevice", "outputFileName", "archiveFileName", "pdfAuthor",
                    "pdfImageCompression", "outlineEnabled", "outlineVisible", "thumbnailsEnabled",
                    "thumbnailsVisible", "thumbnailDeadSpace", "thumbnailHighlightWidth", "textSearchEnabled",
                    "defaultSearchText", "language", "richTextFontName", "richTextFontHeight"});
    OutputSettings s;
    s.device = o.string("device", 64);
    s.modalPreview = o.boolean("modalPreview");
    s.showPrintDialog = o.boolean("showPrintDialog");
    s.allowPrintToFile = o.boolean("allowPrintToFile");
    s.allowPrintToArchive = o.boolean("allowPrintToArchive");
    s.emailEnabled = o.boolean("emailEnabled");
    s.fileDevice = o.string("fileDevice", 64);
    s.outputFileName = o.string("outputFileName");
    s.archiveFileName = o.string("archiveFileName");
    s.pdfAuthor = o.string("pdfAuthor");
    s.pdfImageCompression = o.integer("pdfImageCompression", 0, 100);
    s.outlineEnabled = o.boolean("outlineEnabled");
    s.outlineVisible = o.boolean("outlineVisible");
    s.thumbnailsEnabled = o.boolean("thumbnailsEnabled");
    s.thumbnailsVisible = o.boolean("thumbnailsVisible");
    s.thumbnailDeadSpace = o.integer("thumbnailDeadSpace", 0, 1000);
    s.thumbnailHighlightWidth = o.integer("thumbnailHighlightWidth", 0, 100);
    s.textSearchEnabled = o.boolean("textSearchEnabled");
    s.defaultSearchText = o.string("defaultSearchText");
    s.language = o.string("language", 64);
    s.richTextFontName = o.string("richTextFontName", 64);
    s.richTextFontHeight = o.integer("richTextFontHeight", -1000, 1000);
    return s;
}

QJsonObject writeOutput(const OutputSettings &s)
{
    return QJsonObject{{"device", s.device},
                       {"modalPreview", s.modalPreview},
                       {"showPrintDialog", s.showPrintDialog},
                       {"allowPrintToFile", s.allowPrintToFile},
                       {"allowPrintToArchive", s.allowPrintToArchive},
                       {"emailEnabled", s.emailEnabled},
                       {"fileDevice", s.fileDevice},
                       {"outputFileName", s.outputFileName},
                       {"archiveFileName", s.archiveFileName},
                       {"pdfAuthor", s.pdfAuthor},
                       {"pdfImageCompression", s.pdfImageCompression},
                       {"outlineEnabled", s.outlineEnabled},
                       {"outlineVisible", s.outlineVisible},
                       {"thumbnailsEnabled", s.thumbnailsEnabled},
                       {"thumbnailsVisible", s.thumbnailsVisible},
                       {"thumbnailDeadSpace", s.thumbnailDeadSpace},
                       {"thumbnailHighlightWidth", s.thumbnailHighlightWidth},
                       {"textSearchEnabled", s.textSearchEnabled},
                       {"defaultSearchText", s.defaultSearchText},
                       {"language", s.language},
                       {"richTextFontName", s.richTextFontName},
                       {"richTextFontHeight", s.richTextFontHeight}};
}

QList<Element> readElements(const QJsonArray &list, int version, const QString &pipeline, qint64 &picturePixels)
{
    QList<Element> elements;
    elements.reserve(list.size());
    for (const QJsonValue &e : list)
        elements.append(readElement(e, version, pipeline, picturePixels));
    return elements;
}

QJsonArray writeElements(const QList<Element> &elements, int version)
{
    QJsonArray list;
    for (const Element &e : elements)
        list.append(writeElement(e, version));
    return list;
}

QJsonArray arrayAt(const Obj &o, const char *key)
{
    const QJsonValue v = o.at(key);
    check(v.isArray());
    return v.toArray();
}

ReportDefinition parse(const QByteArray &bytes)
{
    // Empty data and data above 16 MB are rejected before parsing; readTemplateFile reads one byte
    // past the limit so that a larger file fails here.
    check(!bytes.isEmpty() && bytes.size() <= kMaxFileBytes);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    check(error.error == QJsonParseError::NoError && doc.isObject());
    // The version comes first: it says which keys the rest may have.
    const Obj versionOnly(QJsonObject{{"version", doc.object().value(QLatin1String("version"))}}, {"version"});
    const int version = versionOnly.integer("version", 1, 1000);
    // Only the two known versions pass; the range above just keeps the number an integer.
    check(version == kTemplateVersion1 || version == kTemplateVersion);
    QList<const char *> keys = {"format", "version", "name", "templateFileName", "pipeline", "page", "band", "elements", "output"};
    // In a version 1 file "back" is not added to the list, so its presence fails the key check.
    const bool hasBack = version >= 2 && doc.object().contains(QLatin1String("back"));
    if (hasBack)
        keys << "back";
    const Obj top(doc.object(), keys);
    check(top.string("format", 64) == QLatin1String(kTemplateFormat));

    ReportDefinition d;
    d.name = top.string("name", 64);
    d.templateFileName = top.string("templateFileName", 4096);
    d.pipeline = top.string("pipeline", 64);
    check(!d.pipeline.isEmpty());
    d.page = readPage(top.at("page"));
    // The band must be at least 1 micrometre high.
    const Obj band(top.at("band"), {"name", "height"});
    d.bandName = band.string("name", 64);
    d.bandHeight = band.integer("height", 1, kMaxLength);
    const QJsonArray front = arrayAt(top, "elements");
    QJsonArray back;
    if (hasBack) {
        const QJsonValue backValue = top.at("back");
        const Obj backObj(backValue, {"elements", "edge", "monochrome"});
        back = arrayAt(backObj, "elements");
        // Both optional: files written before them turn on the long edge, in colour.
        const QJsonObject o = backValue.toObject();
        if (o.contains(QLatin1String("edge")))
            d.backShortEdge = backObj.choice<bool>("edge", {{"long", false}, {"short", true}});
        if (o.contains(QLatin1String("monochrome")))
            d.backMonochrome = backObj.boolean("monochrome");
    }
    // Both sides together: a back is no way around the limit.
    check(front.size() + back.size() <= kMaxElements);
    // One pixel budget shared by front and back pictures.
    qint64 picturePixels = 0;
    d.elements = readElements(front, version, d.pipeline, picturePixels);
    d.hasBack = hasBack;
    // Without a back the array is empty and so is the list.
    d.backElements = readElements(back, version, d.pipeline, picturePixels);
    d.output = readOutput(top.at("output"));
    return d;
}

} // namespace

QString templateNotFoundMessage(const QString &path)
{
    // The message shows the absolute path with the platform's separators.
    return QStringLiteral("Arquivo não encontrado: ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString invalidTemplateMessage()
{
    return QStringLiteral("Formato de matriz inválido");
}

ReportDefinition parseTemplate(const QByteArray &bytes)
{
    try {
        return parse(bytes);
    } catch (const Invalid &) {
        // Every reason a template is rejected gets the same message.
        throw Failure(invalidTemplateMessage());
    }
}

ReportDefinition readTemplateFile(const QString &path, QByteArray *bytesRead)
{
    const QFileInfo info(path);
    // An empty path, a missing file or a directory counts as not found.
    if (path.isEmpty() || !info.exists() || info.isDir())
        throw Failure(templateNotFoundMessage(path));
    QFile file(path);
    // Something there that cannot be read as a template is not a template.
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(invalidTemplateMessage());
    // At most one byte past the limit is read, so parse can tell an oversized file from one
    // exactly at the limit.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    ReportDefinition definition = parseTemplate(bytes);
    // The bytes are handed out only after parsing succeeded.
    if (bytesRead)
        *bytesRead = bytes;
    return definition;
}

QByteArray writeTemplate(const ReportDefinition &d)
{
    const auto anyNeedsVersion2 = [](const QList<Element> &elements) {
        return std::any_of(elements.cbegin(), elements.cend(), needsVersion2);
    };
    // Only front elements decide; a back forces version 2 on its own.
    const int version = d.hasBack || anyNeedsVersion2(d.elements) ? kTemplateVersion : kTemplateVersion1;
    QJsonObject top{{"format", QLatin1String(kTemplateFormat)},
                    {"version", version},
                    {"name", d.name},
                    {"templateFileName", d.templateFileName},
                    {"pipeline", d.pipeline},
                    {"page", writePage(d.page)},
                    {"band", QJsonObject{{"name", d.bandName}, {"height", d.bandHeight}}},
                    {"elements", writeElements(d.elements, version)},
                    {"output", writeOutput(d.output)}};
    if (d.hasBack) {
        QJsonObject back{{"elements", writeElements(d.backElements, version)}};
        // Only when not the default, so a back written before them stays byte for byte.
        if (d.backShortEdge)
            back.insert(QLatin1String("edge"), QLatin1String("short"));
        if (d.backMonochrome)
            back.insert(QLatin1String("monochrome"), true);
        top.insert(QLatin1String("back"), back);
    }
    // Indented output, so a saved template is readable and diffs line by line.
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Two elements match by what their file keeps: shared fields always, each kind's own fields only
// for that kind, so a label's leftover shape style is ignored.
bool Element::sameAs(const Element &o) const
{
    if (!(kind == o.kind && name == o.name && box == o.box && text == o.text && field == o.field
          && pipeline == o.pipeline && font == o.font && alignment == o.alignment && autoSize == o.autoSize
          && transparent == o.transparent && locked == o.locked && pictureData == o.pictureData
          && pictureFormat == o.pictureFormat && qr == o.qr))
        return false;
    // Of the settings only some kinds have, each kind's own, as its file keeps them.
    if (isText() && !(shrinkToFit == o.shrinkToFit && minSizeOf(*this) == minSizeOf(o) && wordWrap == o.wordWrap))
        return false;
    if (!isShape())
        return true;
    const bool line = kind == ElementKind::Line;
    // A line has no fill and the others have no rising flag; the radius counts only for rounded
    // rectangles.
    return sameShapeColor(shape.stroke, o.shape.stroke) && shape.strokeWidth == o.shape.strokeWidth
        && (line || sameShapeColor(shape.fill, o.shape.fill)) && (!line || shape.rising == o.shape.rising)
        && (kind != ElementKind::RoundedRectangle || shape.cornerRadius == o.shape.cornerRadius);
}

bool ReportDefinition::sameAs(const ReportDefinition &o) const
{
    const auto sameElements = [](const QList<Element> &a, const QList<Element> &b) {
        return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                          [](const Element &x, const Element &y) { return x.sameAs(y); });
    };
    // Without a back, the elements kept for one are not part of the card.
    return name == o.name && templateFileName == o.templateFileName && pipeline == o.pipeline && page == o.page
        && bandName == o.bandName && bandHeight == o.bandHeight && output == o.output
        && sameElements(elements, o.elements) && hasBack == o.hasBack
        && (!hasBack
            || (sameElements(backElements, o.backElements) && backShortEdge == o.backShortEdge
                && backMonochrome == o.backMonochrome));
}

} // namespace quorvel::report
