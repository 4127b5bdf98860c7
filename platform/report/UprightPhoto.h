#pragma once

#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

// Header only: the data layer reads photos too, below the platform library.
namespace quorvel::report {

// A phone or camera may store its JPEG turned, with an EXIF tag telling how to
// set it upright. Every reader of a photo goes through these, so the photo is
// drawn upright wherever it shows; the stored bytes are never rewritten.
// Qt 6.4 reads the tag only when asked, and applies a scaled size before the
// turn: a size for a picture turned a quarter must be given transposed.

inline bool turnedAQuarter(const QImageReader &reader)
{
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// Turns the reader's transformation on; the picture's size as it stands upright.
inline QSize uprightSize(QImageReader &reader)
{
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    return stored.isValid() && turnedAQuarter(reader) ? stored.transposed() : stored;
}

// Decodes straight at `upright`, a size of the upright picture.
inline void setUprightScaledSize(QImageReader &reader, const QSize &upright)
{
    reader.setAutoTransform(true);
    reader.setScaledSize(turnedAQuarter(reader) ? upright.transposed() : upright);
}

} // namespace quorvel::report
