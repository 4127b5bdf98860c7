#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// Compares rendered images pixel by pixel, and reads the symbols on them.
namespace imagecheck {

// True when the two images agree everywhere inside `r`.
inline bool sameInside(const QImage &a, const QImage &b, const QRect &r)
{
    const QRect c = r.intersected(a.rect());
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// The smallest rectangle holding every pixel where the images differ.
inline QRect differences(const QImage &a, const QImage &b)
{
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                r |= QRect(x, y, 1, 1);
    return r;
}

// What zbar reads on the image: one line per symbol.
inline QStringList readQrSymbols(const QImage &image)
{
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty())
        return {QStringLiteral("zbarimg ausente")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cartao.png"));
    image.save(path);
    QProcess p;
    p.start(zbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace imagecheck
