#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <QString>
#include <QTransform>

// Photos made by the tests: a picture of four coloured quadrants (so a turn or
// a mirror shows), written as JPEG, and stored turned with the EXIF
// orientation tag a phone or camera would give it.
namespace photofixtures {

// Top left red, top right green, bottom left blue, bottom right yellow.
inline const QList<QColor> &quadrantColours()
{
    static const QList<QColor> colours{QColor(220, 20, 20), QColor(20, 180, 20), QColor(20, 40, 220),
                                       QColor(240, 220, 20)};
    return colours;
}

inline QImage quadrants(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    const int halfW = size.width() / 2, halfH = size.height() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, quadrantColours()[(y >= halfH) * 2 + (x >= halfW)]);
    return image;
}

inline QByteArray jpeg(const QImage &image, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// The JPEG with an APP1 Exif segment right after its start marker, holding
// only the orientation tag (0x0112) set to `orientation` (1 to 8).
inline QByteArray withOrientation(const QByteArray &jpegBytes, int orientation)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8); // big-endian, first directory at 8
    const auto u16 = [&tiff](int v) {
        tiff.append(char((v >> 8) & 0xFF));
        tiff.append(char(v & 0xFF));
    };
    u16(1);                               // one entry
    u16(0x0112);                          // orientation
    u16(3);                               // SHORT
    u16(0), u16(1);                       // count 1
    u16(orientation), u16(0);             // the value, left-justified
    u16(0), u16(0);                       // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment;
    segment.append(char(0xFF)).append(char(0xE1));
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment += payload;
    QByteArray out = jpegBytes;
    out.insert(2, segment);
    return out;
}

// The pixels a device would store for `upright` under `orientation`: the
// inverse of the turn the tag asks for when showing it.
inline QImage storedAs(const QImage &upright, int orientation)
{
    const auto rotate = [](const QImage &i, int degrees) { return i.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return upright.mirrored(true, false);
    case 3: return rotate(upright, 180);
    case 4: return upright.mirrored(false, true);
    case 5: return rotate(upright, 90).mirrored(true, false);  // transposed
    case 6: return rotate(upright, -90);                       // shown turned a quarter clockwise
    case 7: return rotate(upright, 90).mirrored(false, true);  // transversed
    case 8: return rotate(upright, 90);                        // shown turned a quarter anticlockwise
    default: return upright;
    }
}

// An upright quadrants photo stored turned under `orientation`, tagged so.
inline QByteArray taggedQuadrants(const QSize &upright, int orientation)
{
    return withOrientation(jpeg(storedAs(quadrants(upright), orientation)), orientation);
}

// Which quadrant colour each quarter of `r` in `image` shows, as letters
// (R, G, B, Y, or ? for none): "RGBY" is the quadrants photo upright.
inline QString quadrantsSeen(const QImage &image, const QRect &r)
{
    static const char letters[] = "RGBY";
    QString seen;
    for (int q = 0; q < 4; ++q) {
        const QPoint at(r.left() + r.width() * (1 + 2 * (q % 2)) / 4, r.top() + r.height() * (1 + 2 * (q / 2)) / 4);
        const QColor c = image.pixelColor(at);
        QChar letter = u'?';
        for (int i = 0; i < 4; ++i) {
            const QColor &k = quadrantColours()[i];
            if (qAbs(c.red() - k.red()) + qAbs(c.green() - k.green()) + qAbs(c.blue() - k.blue()) < 90)
                letter = QChar::fromLatin1(letters[i]);
        }
        seen += letter;
    }
    return seen;
}

} // namespace photofixtures
