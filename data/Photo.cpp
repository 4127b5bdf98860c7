/*
 * Loads a picture from a file, from file bytes or from bytes stored in the register into a Photo,
 * and turns a Photo back into JPEG bytes. All three readers pass a buffer to fromDevice, which
 * detects the format from the content and refuses anything that cannot be decoded or that exceeds
 * the pixel limit. A JPEG keeps its bytes and only a display-sized copy is decoded. Any other
 * format is decoded at most kMaxSide a side, and the display image is derived from it. toJpeg
 * hands back kept bytes as they are, or compresses the decoded source laid over white.
 */
#include "data/Photo.h"

#include "platform/Failure.h"
#include "platform/report/PhotoLimits.h"
#include "platform/report/UprightPhoto.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace quorvel::data {

namespace {

// Returns the size unchanged when both sides already fit, otherwise scales it down with the aspect
// kept, e.g. 4000 x 3000 with maxSide 2048 becomes 2048 x 1536.
QSize fitInside(const QSize &size, int maxSide)
{
    if (size.width() <= maxSide && size.height() <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
}

// The size to decode for the box: never more than the picture itself.
QSize displayDecodeSize(const QSize &picture, const QSize &box)
{
    // An invalid picture or box size yields an invalid size, which callers take as "no scaling".
    if (!picture.isValid() || !box.isValid())
        return {};
    // Width and height are clamped separately, e.g. a 1000 x 800 picture for a 320 x 240 box gives
    // 320 x 240, while a 200 x 150 picture stays 200 x 150.
    return QSize(qMin(picture.width(), box.width()), qMin(picture.height(), box.height()));
}

QString tooLarge(const QString &shown)
{
    // kMaxFileBytes divided by one MiB shows the limit in MB, i.e. 50.
    return QStringLiteral("O arquivo \"%1\" é grande demais para uma foto (o limite é de %2 MB); escolha outro arquivo")
        .arg(shown)
        .arg(Photo::kMaxFileBytes / (1024 * 1024));
}

} // namespace

Photo Photo::fromFile(const QString &path, const QSize &displaySize)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2").arg(shown, file.errorString()));
    // Never more than a photo can be: a huge file (or a device that never
    // ends) is refused before it fills the memory.
    if (!file.isSequential() && file.size() > kMaxFileBytes)
        throw Failure(tooLarge(shown));
    // Reading one byte past the limit is how a sequential device, whose size is unknown
    // beforehand, is caught as too large.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        throw Failure(tooLarge(shown));
    // A read error is checked only after the size test, so an oversized stream reports the size
    // rather than a read error.
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Não foi possível ler o arquivo \"%1\": %2").arg(shown, file.errorString()));
    return fromFileBytes(bytes, path, displaySize);
}

Photo Photo::fromFileBytes(const QByteArray &bytes, const QString &path, const QSize &displaySize)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Repeated here because the import calls this directly with bytes it read itself.
    if (bytes.size() > kMaxFileBytes)
        throw Failure(tooLarge(shown));
    if (bytes.isEmpty())
        throw Failure(QStringLiteral("O arquivo \"%1\" está vazio, não contém uma foto").arg(shown));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return fromDevice(&buffer, bytes, displaySize, QStringLiteral("O arquivo \"%1\"").arg(shown));
}

Photo Photo::fromBytes(const QByteArray &bytes, const QSize &displaySize)
{
    // Unlike a file, an empty register value is no error: it simply means no photo, and yields an
    // empty Photo.
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return fromDevice(&buffer, bytes, displaySize, QStringLiteral("A foto gravada no cadastro"));
}

Photo Photo::fromDevice(QIODevice *device, const QByteArray &bytes, const QSize &displaySize, const QString &origin)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    // An empty format means Qt recognised no image type in the content.
    const QByteArray format = reader.format();
    if (format.isEmpty() || !reader.canRead())
        throw Failure(QStringLiteral("%1 não contém uma imagem que possa ser lida").arg(origin));
    // Shown upright whatever its orientation tag; a JPEG's bytes stay as they came.
    const QSize size = report::uprightSize(reader);
    // The card would print it blank: refused here, as Gravar and the import read it.
    if (size.isValid() && qint64(size.width()) * size.height() > report::kMaxPhotoPixels)
        throw Failure(QStringLiteral("%1 tem %2 × %3 pixels, mais do que os %4 milhões que uma foto pode ter")
                          .arg(origin)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(report::kMaxPhotoPixels / 1000000));

    Photo photo;
    // For a JPEG only m_display is decoded and m_source stays null, so toJpeg returns m_jpeg
    // untouched.
    if (format == "jpeg") {
        // DCT scaling: even a 20,000 x 20,000 picture decodes straight to box size.
        const QSize decode = displayDecodeSize(size, displaySize);
        if (decode.isValid())
            report::setUprightScaledSize(reader, decode);
        if (!reader.read(&photo.m_display))
            throw Failure(QStringLiteral("%1 não pôde ser lido como foto: %2").arg(origin, reader.errorString()));
        photo.m_jpeg = bytes;
        return photo;
    }

    // A non-JPEG larger than kMaxSide on either side is decoded already scaled down, so the full
    // picture is never held in memory.
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
        report::setUprightScaledSize(reader, fitInside(size, kMaxSide));
    if (!reader.read(&photo.m_source))
        throw Failure(QStringLiteral("%1 não pôde ser lido como foto: %2").arg(origin, reader.errorString()));
    photo.m_display = photo.m_source;
    // With no valid display size the display image is the kept source itself; otherwise it is
    // smooth-scaled only when the clamped size differs from the source.
    if (displaySize.isValid()) {
        const QSize decode = displayDecodeSize(photo.m_source.size(), displaySize);
        if (decode != photo.m_source.size())
            photo.m_display = photo.m_source.scaled(decode, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return photo;
}

QByteArray Photo::toJpeg() const
{
    // Kept JPEG bytes take precedence, so re-saving a JPEG never recompresses it.
    if (!m_jpeg.isEmpty())
        return m_jpeg;
    if (m_source.isNull())
        throw Failure(QStringLiteral("Foto não pode ser vazia !"));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // JPEG has no transparency: lay the picture on white first.
    QImage flat(m_source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, m_source);
    }
    if (!writer.write(flat))
        throw Failure(QStringLiteral("Não foi possível converter a foto para JPEG: %1").arg(writer.errorString()));
    return out;
}

} // namespace quorvel::data
