#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace quorvel::data {

// The photograph held by the record form. A JPEG (from a file or from the
// register) is kept as its very bytes, so saving it writes them unchanged;
// any other picture Qt can read is kept decoded and becomes JPEG when saved.
// Only a picture of display size is ever decoded for the photo box.
class Photo
{
public:
    Photo() = default;

    // Reads a picture file. Throws quorvel::Failure with a clear message when
    // the file cannot be read or holds no picture Qt can decode.
    static Photo fromFile(const QString &path, const QSize &displaySize);
    // The bytes of a file already read (the import opens its files itself).
    static Photo fromFileBytes(const QByteArray &bytes, const QString &path, const QSize &displaySize);
    // Bytes from the register; throws quorvel::Failure when they are no picture.
    static Photo fromBytes(const QByteArray &bytes, const QSize &displaySize);

    bool isEmpty() const { return m_jpeg.isEmpty() && m_source.isNull(); }
    bool isJpeg() const { return !m_jpeg.isEmpty(); }
    // What the photo box shows (at most the size asked for).
    const QImage &display() const { return m_display; }

    // The JPEG byte stream to store: the original bytes, or the picture
    // compressed with the default quality. Throws quorvel::Failure when empty.
    QByteArray toJpeg() const;

    // Largest side a non-JPEG picture is kept at; a badge photo never needs more,
    // and a huge picture must not be decoded whole.
    static constexpr int kMaxSide = 2048;
    // Largest picture file read; no badge photo comes near it.
    static constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;

private:
    static Photo fromDevice(class QIODevice *device, const QByteArray &bytes, const QSize &displaySize,
                            const QString &origin);

    QByteArray m_jpeg;  // set for a JPEG picture
    QImage m_source;    // set for any other picture, already at most kMaxSide
    QImage m_display;
};

} // namespace quorvel::data
