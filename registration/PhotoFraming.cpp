#include "registration/PhotoFraming.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::registration {

namespace {

// The preview draws from a copy no larger than this: a 12-megapixel photo
// followed pixel by pixel would not keep up with the mouse.
constexpr int kReducedSide = 1600;
// The smallest frame, in picture pixels.
constexpr double kMinFrameWidth = 24;

} // namespace

PhotoFraming::PhotoFraming(QImage picture, QSizeF boxMm)
    : m_picture(std::move(picture).convertToFormat(QImage::Format_RGB32)), m_boxMm(boxMm)
{
    // A template always has a photo box; without one, the default card's.
    if (!m_boxMm.isValid() || m_boxMm.isEmpty())
        m_boxMm = QSizeF(16.018, 22.382);
    m_aspect = m_boxMm.width() / m_boxMm.height();
    if (m_picture.width() > kReducedSide || m_picture.height() > kReducedSide) {
        m_reduced = m_picture.scaled(kReducedSide, kReducedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_reducedScale = double(m_reduced.width()) / m_picture.width();
    } else {
        m_reduced = m_picture;
    }
    resetFrame();
}

QSizeF PhotoFraming::turnedSize() const
{
    const QRectF bounds = QTransform().rotate(degrees()).mapRect(QRectF(QPointF(0, 0), QSizeF(m_picture.size())));
    return bounds.size();
}

void PhotoFraming::resetFrame()
{
    // Fits inside the picture turned by whole quarters: a few degrees more
    // leave a sliver of white the operator sees and can frame away.
    const bool across = m_quarters % 2 != 0;
    const double w = across ? m_picture.height() : m_picture.width();
    const double h = across ? m_picture.width() : m_picture.height();
    m_centre = QPointF(0, 0);
    m_width = std::max(kMinFrameWidth, std::min(w, h * m_aspect));
}

void PhotoFraming::setFrame(QPointF centre, double width)
{
    const QSizeF turned = turnedSize();
    const double largest = std::max(kMinFrameWidth, std::max(turned.width(), turned.height() * m_aspect));
    m_width = std::clamp(width, kMinFrameWidth, largest);
    // The frame's centre stays on the picture.
    m_centre = QPointF(std::clamp(centre.x(), -turned.width() / 2, turned.width() / 2),
                       std::clamp(centre.y(), -turned.height() / 2, turned.height() / 2));
}

void PhotoFraming::turnQuarter(int steps)
{
    m_quarters = ((m_quarters + steps) % 4 + 4) % 4;
    resetFrame();
}

void PhotoFraming::setFineDegrees(double degrees)
{
    m_fine = std::clamp(degrees, -kMaxFineDegrees, kMaxFineDegrees);
    setFrame(m_centre, m_width);
}

QImage PhotoFraming::render(const QImage &from, double fromScale, const QSize &size) const
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Output pixels -> the frame in the turned picture -> the picture -> `from`.
    const double toOut = size.width() / m_width;
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.scale(toOut, toOut);
    painter.translate(-m_centre);
    painter.rotate(degrees());
    painter.translate(-m_picture.width() / 2.0, -m_picture.height() / 2.0);
    painter.scale(1 / fromScale, 1 / fromScale);
    painter.drawImage(0, 0, from);
    painter.end();
    if (m_levels)
        applyAutoLevels(out);
    return out;
}

QImage PhotoFraming::preview(const QSize &size) const
{
    return render(m_reduced, m_reducedScale, size);
}

QSize PhotoFraming::resultSize() const
{
    // Twice the box at 300 dpi, the box's own proportions.
    const double boxWidth = m_boxMm.width() / 25.4 * 300 * 2;
    const double width = std::min(boxWidth, m_width);
    return QSize(std::max(1, int(std::lround(width))), std::max(1, int(std::lround(width / m_aspect))));
}

QImage PhotoFraming::result() const
{
    const QSize size = resultSize();
    // Drawn from a copy reduced to about twice the result's pixels, smoothly:
    // straight from a camera-size picture the turn would sample it coarsely.
    const double wanted = 2.0 * size.width() / m_width;
    if (wanted >= 1 || m_picture.isNull())
        return render(m_picture, 1, size);
    if (wanted <= m_reducedScale * 1.5 && m_reducedScale < 1)
        return render(m_reduced, m_reducedScale, size);
    const QImage reduced = m_picture.scaled(QSize(std::max(1, int(m_picture.width() * wanted)),
                                                  std::max(1, int(m_picture.height() * wanted))),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return render(reduced, double(reduced.width()) / m_picture.width(), size);
}

QByteArray PhotoFraming::resultJpeg() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(result());
    return bytes;
}

void PhotoFraming::applyAutoLevels(QImage &image)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    std::array<qint64, 256> histogram{};
    const qint64 pixels = qint64(image.width()) * image.height();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++histogram[qGray(line[x])];
    }
    const qint64 cut = pixels / 200; // half a percent at each end
    int low = 0, high = 255;
    for (qint64 seen = 0; low < 255 && (seen += histogram[low]) <= cut;)
        ++low;
    for (qint64 seen = 0; high > 0 && (seen += histogram[high]) <= cut;)
        --high;
    if (high - low < 16 || (low == 0 && high == 255))
        return; // flat, or already spread
    std::array<uchar, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = uchar(std::clamp((v - low) * 255 / (high - low), 0, 255));
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(table[qRed(p)], table[qGreen(p)], table[qBlue(p)], qAlpha(p));
        }
    }
}

} // namespace quorvel::registration
