#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace quorvel::report {

// Every length of a definition is a whole number of thousandths of a
// millimetre, so a definition written and read back is the same to the unit.
using Micrometres = qint32;

constexpr double toMm(qint64 micrometres) { return double(micrometres) / 1000.0; }

struct PageSetup
{
    Micrometres paperWidth = 85000;  // as the page lies, after orientation
    Micrometres paperHeight = 54000;
    bool landscape = true;
    QString paperName = QStringLiteral("Custom");
    int paperSizeCode = 256;
    Micrometres marginTop = 0;
    Micrometres marginBottom = 0;
    Micrometres marginLeft = 0;
    Micrometres marginRight = 0;
    QString printerName;
    QString bin = QStringLiteral("Default");
    QString documentName = QStringLiteral("Report");
    QString duplex = QStringLiteral("None");
    bool saveDeviceSettings = false;
    // The printer driver's own settings, kept as they came; never read here.
    QByteArray deviceSettings;

    bool operator==(const PageSetup &) const = default;
};

enum class ElementKind { Label, DataText, Picture, DataPicture, QrCode };
enum class TextAlignment { Left, Center, Right };

struct TextStyle
{
    QString family = QStringLiteral("Arial");
    int pointSize = 10;
    bool bold = false;
    // Text in the system's window-text colour prints black: a card must not
    // change with the operator's desktop theme.
    bool windowTextColor = false;
    QColor color = Qt::black;

    bool operator==(const TextStyle &) const = default;
};

enum class QrLevel { L, M, Q, H };

struct QrSettings
{
    QrLevel level = QrLevel::M;
    int version = 0;                 // 0: the smallest that holds the data
    Micrometres moduleSize = 1059;
    Micrometres quietZone = 1059;
    bool caption = true;             // the data as a text line under the symbol
    QColor foreground = Qt::black;

    bool operator==(const QrSettings &) const = default;
};

struct Element
{
    ElementKind kind = ElementKind::Label;
    QString name;
    QRect box;                       // micrometres from the page's top-left corner
    QString text;                    // label caption, or the QR code's data
    QString field;                   // data text and data picture
    QString pipeline;                // the pipeline a data element reads
    TextStyle font;
    TextAlignment alignment = TextAlignment::Left;
    bool autoSize = false;
    bool transparent = true;
    // Pictures: the PNG as stored, and the image decoded once from it.
    QByteArray pictureData;
    QImage picture;
    QString pictureFormat = QStringLiteral("AutoDetect");
    QrSettings qr;

    bool sameAs(const Element &other) const;
};

// What printing does and what the preview offers; the preview reads these.
struct OutputSettings
{
    QString device = QStringLiteral("Screen");
    bool modalPreview = true;
    bool showPrintDialog = true;
    bool allowPrintToFile = false;
    bool allowPrintToArchive = false;
    bool emailEnabled = false;
    QString fileDevice = QStringLiteral("PDF");
    QString outputFileName;
    QString archiveFileName;
    QString pdfAuthor;
    int pdfImageCompression = 25;
    bool outlineEnabled = true;
    bool outlineVisible = true;
    bool thumbnailsEnabled = true;
    bool thumbnailsVisible = true;
    int thumbnailDeadSpace = 30;
    int thumbnailHighlightWidth = 3;
    bool textSearchEnabled = true;
    QString defaultSearchText;
    QString language = QStringLiteral("Default");
    QString richTextFontName = QStringLiteral("Arial");
    int richTextFontHeight = -13;

    bool operator==(const OutputSettings &) const = default;
};

// A report: a page and one detail band produced once per record of its pipeline.
struct ReportDefinition
{
    QString name;
    QString templateFileName;
    QString pipeline;
    PageSetup page;
    QString bandName = QStringLiteral("ppDetailBand1");
    Micrometres bandHeight = 0;
    QList<Element> elements;         // drawn in this order, later ones on top
    OutputSettings output;

    bool sameAs(const ReportDefinition &other) const;
};

} // namespace quorvel::report
