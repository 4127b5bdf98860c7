#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QSizeF>

namespace quorvel::registration {

// The photo as the operator frames it for the card: the picture (upright),
// turned by quarter turns and a few degrees, with a frame in the card's photo
// box proportions laid over the turned picture. What the frame covers becomes
// the stored photo. Lengths are in the picture's own pixels, the frame's
// centre measured from the turned picture's centre.
class PhotoFraming
{
public:
    // `boxMm`: the card's photo box; the stored photo keeps its proportions.
    PhotoFraming(QImage picture, QSizeF boxMm);

    const QImage &picture() const { return m_picture; }
    double aspect() const { return m_aspect; } // width / height of the frame

    // The largest frame that fits inside the turned picture, centred.
    void resetFrame();
    QPointF frameCentre() const { return m_centre; }
    double frameWidth() const { return m_width; }
    double frameHeight() const { return m_width / m_aspect; }
    void setFrame(QPointF centre, double width);
    void moveFrame(QPointF by) { setFrame(m_centre + by, m_width); }
    // Scales the frame about its centre; it never grows past the turned picture.
    void scaleFrame(double factor) { setFrame(m_centre, m_width * factor); }

    int quarterTurns() const { return m_quarters; }
    // Turns the picture a quarter clockwise (negative: anticlockwise); the frame starts afresh.
    void turnQuarter(int steps);
    double fineDegrees() const { return m_fine; }
    void setFineDegrees(double degrees);
    double degrees() const { return m_quarters * 90.0 + m_fine; }
    static constexpr double kMaxFineDegrees = 15.0;
    // The turned picture's bounding size.
    QSizeF turnedSize() const;

    bool autoLevels() const { return m_levels; }
    void setAutoLevels(bool on) { m_levels = on; }

    // What the frame covers, at `size` (the frame's proportions), drawn from a
    // reduced copy of the picture: fast enough to follow the mouse.
    QImage preview(const QSize &size) const;
    // What is stored: the frame's content at twice the box's size at 300 dpi
    // at most (never more pixels than the frame covers), levels applied.
    QImage result() const;
    QSize resultSize() const;
    // result() as a JPEG of quality 90, with no EXIF data.
    QByteArray resultJpeg() const;

    // Stretches the picture's levels from its histogram (the darkest and
    // lightest half percent become black and white); a flat picture is left.
    static void applyAutoLevels(QImage &image);

private:
    QImage render(const QImage &from, double fromScale, const QSize &size) const;

    QImage m_picture;
    QImage m_reduced;     // for the preview
    double m_reducedScale = 1; // m_reduced's pixels per picture pixel
    QSizeF m_boxMm;
    double m_aspect = 1;
    QPointF m_centre;
    double m_width = 1;
    int m_quarters = 0;
    double m_fine = 0;
    bool m_levels = true;
};

} // namespace quorvel::registration
