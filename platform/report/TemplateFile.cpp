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

#include <cmath>
#include <initializer_list>

namespace quorvel::report {

namespace {

// Bounds that keep a hostile file from costing memory or time; a real card
// template is far inside all of them.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kMaxElements = 500;
constexpr int kMaxPictureSide = 4096;
// All the pictures of one definition together, decoded: 64 MB at four bytes a pixel.
constexpr qint64 kMaxPicturePixels = 16LL * 1024 * 1024;
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxDeviceSettingsBytes = 64 * 1024;
constexpr int kMaxLength = 1000000;          // 1 m in micrometres
constexpr int kMaxText = 1000;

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
    Obj(const QJsonValue &v, std::initializer_list<const char *> keys)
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
        const QString s = string(key, int(maxBytes / 3 * 4 + 8));
        const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        check(r.decodingStatus == QByteArray::Base64DecodingStatus::Ok && r.decoded.size() <= maxBytes);
        return r.decoded;
    }
    template <typename E>
    E choice(const char *key, std::initializer_list<std::pair<const char *, E>> options) const
    {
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
    check(s.size() == 7 && s.startsWith(u'#'));
    const QColor c = QColor::fromString(s);
    check(c.isValid());
    return c;
}

QImage decodePng(const QByteArray &png, qint64 &picturePixels)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    check(reader.canRead());
    // The declared size is checked before anything is allocated for it.
    const QSize size = reader.size();
    check(size.isValid() && size.width() > 0 && size.height() > 0 && size.width() <= kMaxPictureSide
          && size.height() <= kMaxPictureSide);
    picturePixels += qint64(size.width()) * size.height();
    check(picturePixels <= kMaxPicturePixels);
    QImage image = reader.read();
    check(!image.isNull() && image.size() == size);
    return image;
}

const std::initializer_list<std::pair<const char *, TextAlignment>> kAlignments = {
    {"left", TextAlignment::Left}, {"center", TextAlignment::Center}, {"right", TextAlignment::Right}};
const std::initializer_list<std::pair<const char *, QrLevel>> kLevels = {
    {"L", QrLevel::L}, {"M", QrLevel::M}, {"Q", QrLevel::Q}, {"H", QrLevel::H}};
const std::initializer_list<std::pair<const char *, ElementKind>> kKinds = {
    {"label", ElementKind::Label},
    {"dataText", ElementKind::DataText},
    {"picture", ElementKind::Picture},
    {"dataPicture", ElementKind::DataPicture},
    {"qrCode", ElementKind::QrCode}};

template <typename E>
const char *nameOf(std::initializer_list<std::pair<const char *, E>> options, E value)
{
    for (const auto &[name, v] : options)
        if (v == value)
            return name;
    return "";
}

TextStyle readFont(const QJsonValue &v)
{
    const Obj o(v, {"family", "size", "bold", "color"});
    TextStyle f;
    f.family = o.string("family", 64);
    check(!f.family.trimmed().isEmpty());
    f.pointSize = o.integer("size", 1, 200);
    f.bold = o.boolean("bold");
    if (o.at("color").toString() == QLatin1String("windowText")) {
        f.windowTextColor = true;
        f.color = Qt::black;
    } else {
        f.color = readColor(o, "color");
    }
    return f;
}

QJsonObject writeFont(const TextStyle &f)
{
    return QJsonObject{{"family", f.family},
                       {"size", f.pointSize},
                       {"bold", f.bold},
                       {"color", f.windowTextColor ? QStringLiteral("windowText") : colorName(f.color)}};
}

Element readElement(const QJsonValue &v, const QString &pipeline, qint64 &picturePixels)
{
    check(v.isObject());
    const QJsonObject raw = v.toObject();
    check(raw.value(QLatin1String("kind")).isString());
    Element e;
    {
        const Obj k(QJsonObject{{"kind", raw.value(QLatin1String("kind"))}}, {"kind"});
        e.kind = k.choice<ElementKind>("kind", kKinds);
    }
    const Obj o = [&] {
        switch (e.kind) {
        case ElementKind::Label:
            return Obj(v, {"kind", "name", "left", "top", "width", "height", "text", "font", "alignment", "autoSize",
                           "transparent"});
        case ElementKind::DataText:
            return Obj(v, {"kind", "name", "left", "top", "width", "height", "pipeline", "field", "font", "alignment",
                           "autoSize", "transparent"});
        case ElementKind::Picture:
            return Obj(v, {"kind", "name", "left", "top", "width", "height", "png", "transparent"});
        case ElementKind::DataPicture:
            return Obj(v, {"kind", "name", "left", "top", "width", "height", "pipeline", "field", "format"});
        case ElementKind::QrCode:
            break;
        }
        return Obj(v, {"kind", "name", "left", "top", "width", "height", "data", "level", "version", "moduleSize",
                       "quietZone", "caption", "font", "color", "transparent"});
    }();
    e.name = o.string("name", 64);
    e.box = QRect(o.integer("left", -kMaxLength, kMaxLength), o.integer("top", -kMaxLength, kMaxLength),
                  o.integer("width", 0, kMaxLength), o.integer("height", 0, kMaxLength));
    switch (e.kind) {
    case ElementKind::Label:
    case ElementKind::DataText:
        if (e.kind == ElementKind::Label) {
            e.text = o.string("text");
        } else {
            // A data element reads the report's own pipeline and nothing else.
            check(o.string("pipeline", 64) == pipeline);
            e.pipeline = pipeline;
            e.field = o.string("field", 64);
            check(!e.field.isEmpty());
        }
        e.font = readFont(o.at("font"));
        e.alignment = o.choice<TextAlignment>("alignment", kAlignments);
        e.autoSize = o.boolean("autoSize");
        e.transparent = o.boolean("transparent");
        break;
    case ElementKind::Picture:
        e.pictureData = o.base64("png", kMaxPictureBytes);
        e.picture = decodePng(e.pictureData, picturePixels);
        e.transparent = o.boolean("transparent");
        break;
    case ElementKind::DataPicture:
        check(o.string("pipeline", 64) == pipeline);
        e.pipeline = pipeline;
        e.field = o.string("field", 64);
        check(!e.field.isEmpty());
        e.pictureFormat = o.string("format", 32);
        check(e.pictureFormat == QLatin1String("AutoDetect"));
        break;
    case ElementKind::QrCode:
        e.text = o.string("data");
        check(!e.text.isEmpty());
        e.qr.level = o.choice<QrLevel>("level", kLevels);
        e.qr.version = o.integer("version", 0, 40);
        e.qr.moduleSize = o.integer("moduleSize", 1, 100000);
        e.qr.quietZone = o.integer("quietZone", 0, 100000);
        e.qr.caption = o.boolean("caption");
        e.font = readFont(o.at("font"));
        e.qr.foreground = readColor(o, "color");
        e.transparent = o.boolean("transparent");
        // A symbol that cannot be made is a broken definition, found now rather than at print time.
        check(!QrSymbol::encode(e.text.toUtf8(), e.qr.level, e.qr.version).isNull());
        break;
    }
    return e;
}

QJsonObject writeElement(const Element &e)
{
    QJsonObject o{{"kind", QLatin1String(nameOf(kKinds, e.kind))},
                  {"name", e.name},
                  {"left", e.box.x()},
                  {"top", e.box.y()},
                  {"width", e.box.width()},
                  {"height", e.box.height()}};
    switch (e.kind) {
    case ElementKind::Label:
    case ElementKind::DataText:
        if (e.kind == ElementKind::Label) {
            o.insert(QLatin1String("text"), e.text);
        } else {
            o.insert(QLatin1String("pipeline"), e.pipeline);
            o.insert(QLatin1String("field"), e.field);
        }
        o.insert(QLatin1String("font"), writeFont(e.font));
        o.insert(QLatin1String("alignment"), QLatin1String(nameOf(kAlignments, e.alignment)));
        o.insert(QLatin1String("autoSize"), e.autoSize);
        o.insert(QLatin1String("transparent"), e.transparent);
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
        o.insert(QLatin1String("data"), e.text);
        o.insert(QLatin1String("level"), QLatin1String(nameOf(kLevels, e.qr.level)));
        o.insert(QLatin1String("version"), e.qr.version);
        o.insert(QLatin1String("moduleSize"), e.qr.moduleSize);
        o.insert(QLatin1String("quietZone"), e.qr.quietZone);
        o.insert(QLatin1String("caption"), e.qr.caption);
        o.insert(QLatin1String("font"), writeFont(e.font));
        o.insert(QLatin1String("color"), colorName(e.qr.foreground));
        o.insert(QLatin1String("transparent"), e.transparent);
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
    p.paperWidth = o.integer("paperWidth", 1000, kMaxLength);
    p.paperHeight = o.integer("paperHeight", 1000, kMaxLength);
    p.landscape = o.choice<bool>("orientation", {{"landscape", true}, {"portrait", false}});
    p.paperName = o.string("paperName", 64);
    p.paperSizeCode = o.integer("paperSizeCode", 0, 65535);
    p.marginTop = o.integer("marginTop", 0, p.paperHeight / 2);
    p.marginBottom = o.integer("marginBottom", 0, p.paperHeight / 2);
    p.marginLeft = o.integer("marginLeft", 0, p.paperWidth / 2);
    p.marginRight = o.integer("marginRight", 0, p.paperWidth / 2);
    p.printerName = o.string("printerName", 256);
    p.bin = o.string("bin", 64);
    p.documentName = o.string("documentName", 256);
    p.duplex = o.string("duplex", 32);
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

ReportDefinition parse(const QByteArray &bytes)
{
    check(!bytes.isEmpty() && bytes.size() <= kMaxFileBytes);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    check(error.error == QJsonParseError::NoError && doc.isObject());
    const Obj top(doc.object(), {"format", "version", "name", "templateFileName", "pipeline", "page", "band", "elements", "output"});
    check(top.string("format", 64) == QLatin1String(kTemplateFormat));
    check(top.integer("version", 1, 1000) == kTemplateVersion);

    ReportDefinition d;
    d.name = top.string("name", 64);
    d.templateFileName = top.string("templateFileName", 4096);
    d.pipeline = top.string("pipeline", 64);
    check(!d.pipeline.isEmpty());
    d.page = readPage(top.at("page"));
    const Obj band(top.at("band"), {"name", "height"});
    d.bandName = band.string("name", 64);
    d.bandHeight = band.integer("height", 1, kMaxLength);
    const QJsonValue elements = top.at("elements");
    check(elements.isArray());
    const QJsonArray list = elements.toArray();
    check(list.size() <= kMaxElements);
    d.elements.reserve(list.size());
    qint64 picturePixels = 0;
    for (const QJsonValue &e : list)
        d.elements.append(readElement(e, d.pipeline, picturePixels));
    d.output = readOutput(top.at("output"));
    return d;
}

} // namespace

QString templateNotFoundMessage(const QString &path)
{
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
        throw Failure(invalidTemplateMessage());
    }
}

ReportDefinition readTemplateFile(const QString &path, QByteArray *bytesRead)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        throw Failure(templateNotFoundMessage(path));
    QFile file(path);
    // Something there that cannot be read as a template is not a template.
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(invalidTemplateMessage());
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    ReportDefinition definition = parseTemplate(bytes);
    if (bytesRead)
        *bytesRead = bytes;
    return definition;
}

QByteArray writeTemplate(const ReportDefinition &d)
{
    QJsonArray elements;
    for (const Element &e : d.elements)
        elements.append(writeElement(e));
    const QJsonObject top{{"format", QLatin1String(kTemplateFormat)},
                          {"version", kTemplateVersion},
                          {"name", d.name},
                          {"templateFileName", d.templateFileName},
                          {"pipeline", d.pipeline},
                          {"page", writePage(d.page)},
                          {"band", QJsonObject{{"name", d.bandName}, {"height", d.bandHeight}}},
                          {"elements", elements},
                          {"output", writeOutput(d.output)}};
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

bool Element::sameAs(const Element &o) const
{
    return kind == o.kind && name == o.name && box == o.box && text == o.text && field == o.field
        && pipeline == o.pipeline && font == o.font && alignment == o.alignment && autoSize == o.autoSize
        && transparent == o.transparent && pictureData == o.pictureData && pictureFormat == o.pictureFormat
        && qr == o.qr;
}

bool ReportDefinition::sameAs(const ReportDefinition &o) const
{
    if (!(name == o.name && templateFileName == o.templateFileName && pipeline == o.pipeline && page == o.page
          && bandName == o.bandName && bandHeight == o.bandHeight && output == o.output
          && elements.size() == o.elements.size()))
        return false;
    for (qsizetype i = 0; i < elements.size(); ++i)
        if (!elements[i].sameAs(o.elements[i]))
            return false;
    return true;
}

} // namespace quorvel::report
