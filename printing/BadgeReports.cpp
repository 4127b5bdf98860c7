/*
 * Builds the two badge report definitions in code. Each has a fixed layout of resource pictures,
 * labels, and data texts and a photo bound to one pipeline, plus an optional QR code, shared
 * output settings and a card printer settings block written byte by byte. The two definitions
 * differ only in name, pipeline, template file name and the QR code. loadBadgeTemplate is the step
 * run before each print: it sets the template's full path on a report and loads it.
 */
#include "printing/BadgeReports.h"

#include "data/WaitCursor.h"
#include "resources/QuorvelResources.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace quorvel::printing {

using report::Element;
using report::ElementKind;
using report::ReportDefinition;
using report::TextAlignment;
using report::TextStyle;

namespace {

constexpr char kCardPrinter[] = "Zebra ZXP Series 3 USB Card Printer";

QByteArray artwork(const char *resource)
{
    // The resources are registered by the first call, before any of them is opened. The
    // function-local static makes this happen exactly once per process, even with several threads.
    static const bool registered = [] {
        initQuorvelResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(QString::fromLatin1(resource));
    // A resource that cannot be opened yields an empty array, so the element's picture becomes a
    // null image rather than an error.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

TextStyle font(const char *family, int points, bool bold, QColor color, bool windowText = false)
{
    TextStyle f;
    f.family = QString::fromLatin1(family);
    f.pointSize = points;
    f.bold = bold;
    f.color = color;
    f.windowTextColor = windowText;
    return f;
}

Element picture(const char *name, QRect box, const char *resource, bool transparent)
{
    Element e;
    e.kind = ElementKind::Picture;
    e.name = QString::fromLatin1(name);
    e.box = box;
    e.pictureData = artwork(resource);
    e.picture = QImage::fromData(e.pictureData, "PNG");
    e.transparent = transparent;
    return e;
}

Element label(const char *name, QRect box, const QString &text, TextStyle f, TextAlignment align, bool autoSize)
{
    Element e;
    e.kind = ElementKind::Label;
    e.name = QString::fromLatin1(name);
    e.box = box;
    e.text = text;
    e.font = f;
    e.alignment = align;
    e.autoSize = autoSize;
    return e;
}

Element dataText(const char *name, QRect box, const char *pipeline, const char *field)
{
    Element e;
    e.kind = ElementKind::DataText;
    e.name = QString::fromLatin1(name);
    e.box = box;
    e.pipeline = QString::fromLatin1(pipeline);
    e.field = QString::fromLatin1(field);
    // Every data text gets the same bold 10-point black font with the window text flag, whatever
    // its field.
    e.font = font("Arial", 10, true, Qt::black, true);
    return e;
}

// Both badges share this layout; name, pipeline, template file name and withQr set them apart.
// Every data text and the photo read from `pipeline`.
ReportDefinition badge(const char *name, const char *pipeline, const char *fileName, bool withQr)
{
    ReportDefinition d;
    d.name = QString::fromLatin1(name);
    // The built-in name; the windows set the full path before every load.
    d.templateFileName = QString::fromLatin1(fileName);
    d.pipeline = QString::fromLatin1(pipeline);
    d.page.printerName = QString::fromLatin1(kCardPrinter);
    d.page.saveDeviceSettings = true;
    d.page.deviceSettings = cardPrinterDeviceSettings();
    d.bandName = QStringLiteral("ppDetailBand1");
    d.bandHeight = 53446;

    const QColor blue(0, 0, 255), red(255, 0, 0), black(0, 0, 0);
    const auto center = TextAlignment::Center, left = TextAlignment::Left;
    // The photo and, for the QR badge, the code are appended after this list, so they always come
    // last in d.elements.
    d.elements = {
        picture("Image2", QRect(529, 265, 84667, 53413), ":/badge/fundo.png", false),
        picture("Image1", QRect(1323, 1058, 12965, 13494), ":/badge/emblema.png", true),
        label("Label1", QRect(14552, 1058, 64823, 4763), QStringLiteral("Clube Brandovel"),
              font("Arial Rounded MT Bold", 12, true, black), center, true),
        label("Label3", QRect(22490, 5821, 46831, 5027), QStringLiteral("Departamento de Tênis"),
              font("Arial", 12, true, blue), center, true),
        label("Label4", QRect(27517, 10848, 37042, 5027), QStringLiteral("Tênis Manutenção"),
              font("Arial", 12, true, blue), center, true),
        dataText("DBText1", QRect(2646, 24342, 81492, 4763), pipeline, "NOME"),
        label("Label5", QRect(30163, 16404, 29898, 5027), QStringLiteral("APOSENTADO"), font("Arial", 12, true, red),
              center, true),
        label("Label6", QRect(2646, 19050, 13758, 4233), QStringLiteral("Sócio(a):"), font("Arial", 10, false, black),
              left, true),
        label("Label2", QRect(2646, 30427, 14817, 4763), QStringLiteral("Matr.:"),
              font("Arial", 10, false, black, true), left, false),
        dataText("DBText2", QRect(2646, 35454, 29898, 4763), pipeline, "CPF"),
        label("Label7", QRect(2646, 42069, 13086, 4763), QStringLiteral("Data:"),
              font("Arial", 10, false, black, true), left, false),
        dataText("DBText3", QRect(2646, 47096, 24099, 4763), pipeline, "VALIDADE"),
    };
    // A data picture of field FOTO, which the card pipeline reads from the register for each
    // record.
    Element photo;
    photo.kind = ElementKind::DataPicture;
    photo.name = QStringLiteral("DBImage1");
    photo.box = QRect(67004, 28961, 16018, 22382);
    photo.pipeline = d.pipeline;
    photo.field = QStringLiteral("FOTO");
    d.elements.append(photo);

    // Only the single badge passes withQr, so the batch badge has no QR element at all.
    if (withQr) {
        Element qr;
        qr.kind = ElementKind::QrCode;
        qr.name = QStringLiteral("TwoDBarCode1");
        qr.box = QRect(34925, 28840, 24342, 29104);
        qr.text = QStringLiteral("2DBarCode");
        qr.font = font("Arial", 12, false, QColor(51, 102, 255));
        qr.qr.level = report::QrLevel::M;
        qr.qr.version = 0;
        qr.qr.moduleSize = 1059;
        qr.qr.quietZone = 1059;
        qr.qr.caption = true;
        qr.qr.foreground = black;
        d.elements.append(qr);
    }

    // Both badges get the same output: an on-screen modal preview with the print dialog, with file
    // output, archive output and e-mail turned off.
    report::OutputSettings &o = d.output;
    o.device = QStringLiteral("Screen");
    o.modalPreview = true;
    o.showPrintDialog = true;
    o.allowPrintToFile = false;
    o.allowPrintToArchive = false;
    o.emailEnabled = false;
    o.fileDevice = QStringLiteral("PDF");
    o.outputFileName = QStringLiteral("($MyDocuments)\\Report.pdf");
    o.archiveFileName = QStringLiteral("C:\\ProgramData\\Tamblico\\Quorvel\\ReportArchive.raf");
    o.pdfAuthor = QStringLiteral("Tamblico Rudadivari");
    o.pdfImageCompression = 25;
    o.outlineEnabled = o.outlineVisible = true;
    o.thumbnailsEnabled = o.thumbnailsVisible = true;
    o.thumbnailDeadSpace = 30;
    o.thumbnailHighlightWidth = 3;
    o.textSearchEnabled = true;
    o.defaultSearchText = QStringLiteral("<Texto a localizar>");
    o.language = QStringLiteral("Default");
    o.richTextFontName = QStringLiteral("Arial");
    o.richTextFontHeight = -13;
    return d;
}

// Little-endian writers into a fixed block.
void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
// Writes at byte offset `at`. The caller keeps each field inside the block, which is sized here
// for every offset used.
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
// Writes at most maxChars UTF-16 units, two bytes each, and no terminator; the zero-filled block
// ends the text when it is shorter than its field. For example, the 6 units of "Custom" fill bytes
// 102 to 113 of the public part, and the bytes after them stay zero.
void putWide(QByteArray &b, int at, const QString &s, int maxChars)
{
    const QString cut = s.left(maxChars);
    for (int i = 0; i < cut.size(); ++i)
        put16(b, at + 2 * i, cut.at(i).unicode());
}

} // namespace

QByteArray cardPrinterDeviceSettings()
{
    // A length word, then the driver's public fields (220 bytes) and its 8000 private bytes.
    constexpr int publicSize = 220, privateSize = 8000;
    // Zero-filled, 4 + 220 + 8000 = 8224 bytes; every field not written below stays zero.
    QByteArray block(4 + publicSize + privateSize, '\0');
    // The length word counts the two parts but not itself: 8220.
    put32(block, 0, publicSize + privateSize);
    const int d = 4;
    const QString printer = QString::fromLatin1(kCardPrinter);
    // Takes at most 30 of the 32 wide characters, so at least two zero units follow the name.
    putWide(block, d + 0, printer, 30);       // device name, 32 wide characters
    put16(block, d + 64, 0x0400);             // version of the settings layout
    put16(block, d + 66, 0x0200);             // driver version
    put16(block, d + 68, publicSize);         // size
    put16(block, d + 70, privateSize);        // driver-private size
    put32(block, d + 72, 0x07805F0F);         // valid fields
    put16(block, d + 76, 2);                  // orientation: landscape
    put16(block, d + 78, 256);                // paper size: user-defined
    put16(block, d + 80, 850);                // paper length, tenths of a mm
    put16(block, d + 82, 540);                // paper width
    put16(block, d + 84, 100);                // scale
    put16(block, d + 86, 1);                  // copies
    put16(block, d + 88, 256);                // default source
    put16(block, d + 90, 300);                // print quality, dpi
    put16(block, d + 92, 2);                  // colour
    put16(block, d + 94, 1);                  // duplex: simplex
    put16(block, d + 96, 300);                // vertical resolution
    put16(block, d + 98, 1);                  // TrueType as bitmap
    put16(block, d + 100, 1);                 // collate
    putWide(block, d + 102, QStringLiteral("Custom"), 31); // form name
    put32(block, d + 188, 2);                 // colour matching: system
    put32(block, d + 192, 2);                 // colour matching intent
    put32(block, d + 196, 256);               // media type: driver-defined
    put32(block, d + 200, 3);                 // dither: fine
    // The private part starts at byte 224. Its identification string is copied as raw bytes with
    // no terminator, and the zeros after it end it.
    const int p = d + publicSize;
    const QByteArray version("DZ3CG.02.00.11.00");
    std::memcpy(block.data() + p, version.constData(), size_t(version.size()));
    // Up to 64 wide characters, 128 bytes from p + 32, well inside the 8000 private bytes.
    putWide(block, p + 32, printer, 64);
    return block;
}

ReportDefinition ppReportUnicoDefinition()
{
    // The single badge uses its own pipeline and template file name and includes the QR code.
    return badge("ppReportUnico", kSingleBadgePipeline, "modelo02.rtm", true);
}

ReportDefinition ppReportGeralDefinition()
{
    // The batch badge uses the batch pipeline and its own template file name, with no QR code.
    return badge("ppReportGeral", kBatchPipeline, "modelo01.rtm", false);
}

void loadBadgeTemplate(report::Report &report, const QString &fullPath)
{
    // The path is set before the wait cursor is taken. The cursor object lives to the end of the
    // function, whether it returns or throws, so it covers only the load.
    report.setTemplateFileName(fullPath);
    const data::WaitCursor busy;
    report.loadFromFile();
}

} // namespace quorvel::printing
