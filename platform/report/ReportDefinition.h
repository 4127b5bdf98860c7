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

// The first five are the kinds every template file knows; the shapes came
// with version 2 of the file.
enum class ElementKind { Label, DataText, Picture, DataPicture, QrCode, Rectangle, RoundedRectangle, Ellipse, Line };
enum class TextAlignment { Left, Center, Right };

struct TextStyle
{
    QString family = QStringLiteral("Arial");
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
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

// How a shape is drawn: a transparent colour draws nothing (no fill, no
// stroke). The stroke lies inside the box, so a shape never paints outside it.
struct ShapeStyle
{
    QColor fill = Qt::transparent;
    QColor stroke = Qt::black;
    Micrometres strokeWidth = 300;
    Micrometres cornerRadius = 2000; // rounded rectangles
    // Lines run from the box's top-left corner to its bottom-right one, or
    // rising, from bottom-left to top-right.
    bool rising = false;

    bool operator==(const ShapeStyle &) const = default;
};

struct Element
{
    ElementKind kind = ElementKind::Label;
    QString name;
    QRect box;                       // micrometres from the page's top-left corner
    QString text;                    // label caption, or the QR code's fixed data
    QString field;                   // data text, data picture, and a QR code bound to a field
    QString pipeline;                // the pipeline a data element reads
    TextStyle font;
    TextAlignment alignment = TextAlignment::Left;
    bool autoSize = false;
    bool transparent = true;
    // Texts: a text wider than its box is drawn smaller, down to minPointSize,
    // rather than cut; wrapped texts break at words within the box's height.
    bool shrinkToFit = false;
    int minPointSize = 6;
    bool wordWrap = false;
    // A locked element is not moved or resized by the designer's mouse and keys.
    bool locked = false;
    ShapeStyle shape;
    // Pictures: the PNG as stored, and the image decoded once from it.
    QByteArray pictureData;
    QImage picture;
    QString pictureFormat = QStringLiteral("AutoDetect");
    QrSettings qr;

    bool sameAs(const Element &other) const;
    bool isText() const { return kind == ElementKind::Label || kind == ElementKind::DataText; }
    bool isShape() const { return kind >= ElementKind::Rectangle; }
    bool isDataBound() const { return !field.isEmpty(); }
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
    // The card's back, drawn on the same page size; a template without one
    // prints one side.
    bool hasBack = false;
    QList<Element> backElements;
    // With a back: the card turns over its short edge rather than its long
    // one, and the back prints in black alone (a card printer's black panel).
    bool backShortEdge = false;
    bool backMonochrome = false;
    OutputSettings output;

    bool sameAs(const ReportDefinition &other) const;
};

enum class CardSide { Front, Back };

inline const QList<Element> &elementsOf(const ReportDefinition &d, CardSide side)
{
    return side == CardSide::Back ? d.backElements : d.elements;
}
inline QList<Element> &elementsOf(ReportDefinition &d, CardSide side)
{
    return side == CardSide::Back ? d.backElements : d.elements;
}

} // namespace quorvel::report
