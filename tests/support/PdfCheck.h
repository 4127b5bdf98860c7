#pragma once

#include "TestPages.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTransform>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QString>

// Reads a PDF back with poppler's tools (pdfinfo, pdftotext, pdftoppm).
// A PDF that went through the cups-pdf queue keeps no searchable text (its
// fonts come out as Type 3 glyphs): check such pages by their pictures.
namespace pdfcheck {

inline QString run(const QString &tool, const QStringList &args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline bool toolsThere()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

inline int pageCount(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                       .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Each page's size in millimetres, in order.
inline QList<QSizeF> pageSizesMm(const QString &pdf)
{
    const int n = pageCount(pdf);
    QList<QSizeF> sizes;
    if (n <= 0)
        return sizes;
    const QString info = run(QStringLiteral("pdfinfo"),
                             {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QString::number(n), pdf});
    static const QRegularExpression re(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    for (auto it = re.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes << QSizeF(m.captured(1).toDouble() / 72.0 * 25.4, m.captured(2).toDouble() / 72.0 * 25.4);
    }
    return sizes;
}

inline QString pageText(const QString &pdf, int page)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                             QString::number(page), pdf, QStringLiteral("-")});
}

inline bool isCard(const QSizeF &mm, double toleranceMm = 0.3)
{
    return qAbs(mm.width() - 85) < toleranceMm && qAbs(mm.height() - 54) < toleranceMm;
}

// The same card as a print queue lays a landscape job on its paper: 54 mm
// across the feed, 85 mm along it, the picture turned a quarter.
// The queue cuts the size to whole points.
inline bool isCardEitherWay(const QSizeF &mm)
{
    constexpr double wholePointMm = 25.4 / 72;
    return isCard(mm, wholePointMm) || isCard(mm.transposed(), wholePointMm);
}

// A raster of a printed TestPages page at `dpi`, turned the way the page was
// drawn (its header band on top); null when it cannot be told.
inline QImage uprightTestPage(const QString &pdf, int page, int dpi = 150, const QSizeF &cardMm = QSizeF(85, 54))
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
                                     QStringLiteral("-l"), QString::number(page), pdf, base});
    QImage img(base + QStringLiteral(".png"));
    if (img.isNull())
        return {};
    if (img.height() > img.width())
        img = img.transformed(QTransform().rotate(90));
    // Beside the header's white title, at both ends of the band.
    const auto isHeader = [&] {
        const int y = int(6 / cardMm.height() * img.height());
        for (const double xMm : {10.0, cardMm.width() - 10})
            if (const QColor c = img.pixelColor(int(xMm / cardMm.width() * img.width()), y); c.blue() <= 110 || c.red() >= 70)
                return false;
        return true;
    };
    if (!isHeader())
        img = img.transformed(QTransform().rotate(180));
    return isHeader() ? img.convertToFormat(QImage::Format_RGB32) : QImage();
}

// The centre (in pixels, sub-pixel) of the dark pixels of `img` within
// `area`; (-1, -1) when there are none.
inline QPointF darkCentre(const QImage &img, const QRect &area, int darkerThan = 100)
{
    double sx = 0, sy = 0, weight = 0;
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const int grey = qGray(img.pixel(x, y));
            if (grey < darkerThan) {
                const double w = 255 - grey;
                sx += w * x;
                sy += w * y;
                weight += w;
            }
        }
    return weight > 0 ? QPointF(sx / weight, sy / weight) : QPointF(-1, -1);
}

// Reads the page number a TestPages page carries (see TestPages::markBoxMm)
// from a raster of the printed page, whichever way the page was laid; -1 when
// the page cannot be read.
inline int pageMark(const QString &pdf, int page, const QSizeF &cardMm = QSizeF(85, 54))
{
    const QImage img = uprightTestPage(pdf, page, 150, cardMm);
    if (img.isNull())
        return -1;
    const auto at = [&](double xMm, double yMm) {
        return img.pixelColor(int(xMm / cardMm.width() * img.width()), int(yMm / cardMm.height() * img.height()));
    };
    int number = 0;
    for (int bit = 0; bit < TestPages::kMarkBits; ++bit) {
        const QPointF c = TestPages::markBoxMm(bit).center();
        if (qGray(at(c.x(), c.y()).rgb()) < 100)
            number |= 1 << bit;
    }
    return number;
}

// A raster of one printed page at `dpi`, as it lies in the file.
inline QImage pageImage(const QString &pdf, int page, int dpi = 150)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
                                     QStringLiteral("-l"), QString::number(page), pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Which of `colours` covers most of a printed page (a picture of that colour
// on it), or -1 when none covers a noticeable part. Blind to how the page lies.
inline int dominantColour(const QString &pdf, int page, const QList<QColor> &colours)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-singlefile"),
                                     QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
                                     QStringLiteral("-l"), QString::number(page), pdf, base});
    const QImage img = QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    if (img.isNull())
        return -1;
    QList<int> counts(colours.size(), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            for (int i = 0; i < colours.size(); ++i)
                if (qAbs(c.red() - colours[i].red()) + qAbs(c.green() - colours[i].green())
                        + qAbs(c.blue() - colours[i].blue()) < 60)
                    ++counts[i];
        }
    int best = -1;
    for (int i = 0; i < counts.size(); ++i)
        if (counts[i] > img.width() * img.height() / 50 && (best < 0 || counts[i] > counts[best]))
            best = i;
    return best;
}

// The pictures the PDF's pages show (pdfimages), in page order: the object
// each is written as (one object drawn on several pages is one picture in the
// file) and its size in pixels.
struct Picture
{
    QString type; // "image", or "smask" for a transparency mask
    int page = 0;
    int object = 0;
    QSize size;
    QString colour; // "gray", "rgb", ...
};

inline QList<Picture> pictures(const QString &pdf)
{
    QList<Picture> out;
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
    // "page num type width height color comp bpc enc interp object ...", a rule, then one line a picture.
    for (const QString &line : lines.mid(2)) {
        const QStringList f = line.simplified().split(u' ');
        if (f.size() > 10)
            out << Picture{f.at(2), f.at(0).toInt(), f.at(10).toInt(), QSize(f.at(3).toInt(), f.at(4).toInt()),
                       f.at(5)};
    }
    return out;
}

} // namespace pdfcheck
