#include "platform/report/CardRenderer.h"

#include "platform/report/PhotoLimits.h"
#include "platform/report/UprightPhoto.h"
#include "platform/ui/Fonts.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <list>

namespace quorvel::report {

namespace {

// Lengths inside the renderer are micrometres; a point is 25.4 / 72 mm.
constexpr double kMicrometresPerPoint = 25400.0 / 72.0;
// The largest a photo is ever decoded, whatever the device's resolution.
constexpr int kMaxDecodedSide = 4096;

QColor colorOf(const TextStyle &f)
{
    return f.windowTextColor ? QColor(Qt::black) : f.color;
}

QRectF mmRect(const QRectF &um)
{
    return QRectF(um.x() / 1000.0, um.y() / 1000.0, um.width() / 1000.0, um.height() / 1000.0);
}

// A picture for a printer's pixels, no larger than a photo is ever decoded:
// at 9600 dpi a card's background alone would take gigabytes.
QSize printSize(const QRectF &device)
{
    const QSize size(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    if (size.width() <= kMaxDecodedSide && size.height() <= kMaxDecodedSide)
        return size;
    return size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool isRaster(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster;
}

// An auto-sized text follows its one line, so it neither wraps nor shrinks.
bool wraps(const Element &e)
{
    return e.isText() && e.wordWrap && !e.autoSize;
}

bool shrinks(const Element &e)
{
    return e.isText() && e.shrinkToFit && !e.autoSize;
}

int wrapFlags(const Element &e)
{
    const int horizontal = e.alignment == TextAlignment::Center ? Qt::AlignHCenter
        : e.alignment == TextAlignment::Right                    ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
    return horizontal | Qt::AlignTop | Qt::TextWordWrap;
}

// Images recently made for some renderer, kept for all of them: the designer
// makes a renderer at every edit and paints it at screen rate, and decoding a
// camera photo or scaling the artwork again each time would cost more than a
// frame. Few and bounded, least recently used first out.
template <typename Key>
class RecentImages
{
public:
    RecentImages(int maxEntries, qint64 maxBytes) : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}

    template <typename Match>
    bool find(const Match &match, QImage &image)
    {
        const QMutexLocker lock(&m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (match(it->key)) {
                m_entries.splice(m_entries.begin(), m_entries, it);
                image = m_entries.front().image;
                return true;
            }
        }
        return false;
    }

    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_entries.clear();
        m_bytes = 0;
    }

    void insert(Key key, const QImage &image, qint64 keyBytes = 0)
    {
        const qint64 bytes = image.sizeInBytes() + keyBytes;
        if (bytes > m_maxBytes / 2)
            return;
        const QMutexLocker lock(&m_mutex);
        m_entries.push_front(Entry{std::move(key), image, bytes});
        m_bytes += bytes;
        while (qsizetype(m_entries.size()) > m_maxEntries || m_bytes > m_maxBytes) {
            m_bytes -= m_entries.back().bytes;
            m_entries.pop_back();
        }
    }

private:
    struct Entry
    {
        Key key;
        QImage image;
        qint64 bytes = 0;
    };
    QMutex m_mutex;
    std::list<Entry> m_entries;
    const int m_maxEntries;
    const qint64 m_maxBytes;
    qint64 m_bytes = 0;
};

// A photo by the identity of its bytes: the copy held here keeps them alive,
// so no other bytes can come to lie at the same address.
struct PhotoKey
{
    QByteArray bytes;
    QSize size;
};

struct PictureKey
{
    qint64 image = 0; // QImage::cacheKey
    QSize size;
};

RecentImages<PhotoKey> &recentPhotos()
{
    static RecentImages<PhotoKey> cache(4, 24LL * 1024 * 1024);
    return cache;
}

RecentImages<PictureKey> &recentPictures()
{
    static RecentImages<PictureKey> cache(16, 32LL * 1024 * 1024);
    return cache;
}

QImage scaledPicture(const QImage &picture, const QSize &size)
{
    QImage scaled;
    const qint64 key = picture.cacheKey();
    if (recentPictures().find([&](const PictureKey &k) { return k.image == key && k.size == size; }, scaled))
        return scaled;
    scaled = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    recentPictures().insert(PictureKey{key, size}, scaled);
    return scaled;
}

QImage photoAtSize(const QByteArray &bytes, const QSize &size)
{
    if (bytes.isEmpty())
        return {};
    QImage photo;
    const auto same = [&](const PhotoKey &k) {
        return k.bytes.constData() == bytes.constData() && k.bytes.size() == bytes.size() && k.size == size;
    };
    if (recentPhotos().find(same, photo))
        return photo;
    photo = CardRenderer::decodeAtSize(bytes, size);
    recentPhotos().insert(PhotoKey{bytes, size}, photo, bytes.size());
    return photo;
}

// A text's face at a size in half points; lengths are micrometres, as the
// painter is scaled to the page.
QFont textFont(const TextStyle &style, int halfPoints)
{
    const int pixels = int(std::lround(halfPoints * kMicrometresPerPoint / 2));
    QFont font = ui::fonts::withFallbacks(style.family, pixels, style.bold);
    if (style.italic)
        font.setItalic(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

int minHalfPoints(const Element &e)
{
    return 2 * std::clamp(e.minPointSize, 1, std::max(1, e.font.pointSize));
}

// A picture on the white card in two inks: black where it is dark, else white
// (or nothing where it lets the card show).
QImage inBlackAndWhite(const QImage &picture)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            const int onWhite = (qGray(line[x]) * alpha + 255 * (255 - alpha)) / 255;
            line[x] = onWhite < 128 ? qRgba(0, 0, 0, 255) : alpha < 128 ? qRgba(255, 255, 255, 0) : qRgba(255, 255, 255, 255);
        }
    }
    return out;
}

// An element of a back printed in black alone. What is read (texts, QR codes,
// strokes) goes pure black; a filled area goes black or white by its
// lightness, so a light ground does not turn into a black block under the text.
Element inBlack(Element e)
{
    e.font.windowTextColor = false;
    e.font.color = Qt::black;
    e.qr.foreground = Qt::black;
    if (e.shape.stroke.alpha() > 0)
        e.shape.stroke = Qt::black;
    if (e.shape.fill.alpha() > 0)
        e.shape.fill = qGray(e.shape.fill.rgb()) < 128 ? Qt::black : Qt::white;
    if (!e.picture.isNull())
        e.picture = inBlackAndWhite(e.picture);
    return e;
}

QList<Element> inBlack(const ReportDefinition &d)
{
    QList<Element> out;
    if (d.hasBack && d.backMonochrome)
        for (const Element &e : d.backElements)
            out << inBlack(e);
    return out;
}

} // namespace

CardRenderer::CardRenderer(ReportDefinition definition)
    : m_definition(std::move(definition)),
      m_backInBlack(inBlack(m_definition)),
      m_front(prepare(m_definition.elements)),
      m_back(prepare(m_definition.hasBack ? elementsFor(CardSide::Back) : QList<Element>{}))
{
}

CardRenderer::Side CardRenderer::prepare(const QList<Element> &elements) const
{
    Side side;
    side.prepared.reserve(elements.size());
    for (const Element &e : elements) {
        Prepared p;
        if (e.isText() || e.kind == ElementKind::QrCode) {
            p.face.font = textFont(e.font, 2 * e.font.pointSize);
            p.face.ascent = QFontMetricsF(p.face.font).ascent();
        }
        if (e.kind == ElementKind::QrCode && !e.isDataBound())
            symbolFor(e, p, e.text);
        side.prepared.append(p);
    }
    while (side.leadingPictures < elements.size() && elements.at(side.leadingPictures).kind == ElementKind::Picture) {
        const QImage &picture = elements.at(side.leadingPictures).picture;
        side.leadingTransparent = side.leadingTransparent || picture.hasAlphaChannel();
        ++side.leadingPictures;
    }
    return side;
}

const QImage &CardRenderer::printBackground(const QList<Element> &elements, const Side &side, const QSize &size) const
{
    if (side.printBackground.size() != size) {
        const PageSetup &page = m_definition.page;
        side.printBackground = QImage(size, QImage::Format_RGB32);
        side.printBackground.fill(Qt::white);
        QPainter p(&side.printBackground);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.scale(qreal(size.width()) / page.paperWidth, qreal(size.height()) / page.paperHeight);
        for (qsizetype i = 0; i < side.leadingPictures; ++i) {
            const Element &e = elements.at(i);
            if (!e.picture.isNull() && !e.box.isEmpty())
                p.drawImage(QRectF(e.box), e.picture);
        }
    }
    return side.printBackground;
}

void CardRenderer::releaseSharedImages()
{
    recentPhotos().clear();
    recentPictures().clear();
}

QString CardRenderer::displayText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

QString CardRenderer::textOf(const Element &e, const DataPipeline &data, int record) const
{
    if (e.kind == ElementKind::Label || (e.kind == ElementKind::QrCode && !e.isDataBound()))
        return e.text;
    return displayText(data.value(record, e.field));
}

QRectF CardRenderer::textBox(const Element &e, const Face &face, const QString &text) const
{
    QRectF box(e.box);
    if (e.autoSize) {
        // The box follows the text; the alignment says which edge stays put.
        const qreal w = QFontMetricsF(face.font).horizontalAdvance(text);
        switch (e.alignment) {
        case TextAlignment::Left: break;
        case TextAlignment::Center: box.setLeft(box.center().x() - w / 2); break;
        case TextAlignment::Right: box.setLeft(box.right() - w); break;
        }
        box.setWidth(w);
    }
    return box;
}

const CardRenderer::Face &CardRenderer::faceFor(const Element &e, const Prepared &p, const QString &text) const
{
    if (!shrinks(e))
        return p.face;
    if (p.fittedReady && p.fittedText == text)
        return p.fitted;
    const QRectF box(e.box);
    const auto fits = [&](const QFont &font) {
        const QFontMetricsF fm(font);
        if (!wraps(e))
            return fm.horizontalAdvance(text) <= box.width();
        const QRectF used = fm.boundingRect(QRectF(0, 0, box.width(), 1e9), wrapFlags(e), text);
        return used.width() <= box.width() && used.height() <= box.height();
    };
    p.fittedText = text;
    p.fittedReady = true;
    if (fits(p.face.font)) {
        p.fitted = p.face;
        return p.fitted;
    }
    // The largest half point size that fits, found by halving the range;
    // below the least size the text is cut as any other.
    int best = minHalfPoints(e);
    int lo = best + 1, hi = 2 * e.font.pointSize - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (fits(textFont(e.font, mid))) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    p.fitted.font = textFont(e.font, best);
    p.fitted.ascent = QFontMetricsF(p.fitted.font).ascent();
    return p.fitted;
}

const QrSymbol &CardRenderer::symbolFor(const Element &e, const Prepared &p, const QString &text) const
{
    if (!p.symbolReady || p.symbolText != text) {
        p.symbol = QrSymbol::encode(text.toUtf8(), e.qr.level, e.qr.version);
        p.symbolText = text;
        p.symbolReady = true;
    }
    return p.symbol;
}

QRectF CardRenderer::captionBox(const Element &e, const Prepared &p, const QString &text) const
{
    const qreal side = qreal(symbolFor(e, p, text).width()) * e.qr.moduleSize + 2.0 * e.qr.quietZone;
    const QFontMetricsF fm(p.face.font);
    const qreal w = fm.horizontalAdvance(text);
    return QRectF(e.box.x() + (side - w) / 2, e.box.y() + side, w, fm.height());
}

void CardRenderer::drawText(QPainter &painter, const Element &e, const Prepared &p, const QString &text) const
{
    if (text.isEmpty())
        return;
    const Face &face = faceFor(e, p, text);
    const QRectF box = textBox(e, face, text);
    painter.save();
    painter.setFont(face.font);
    painter.setPen(colorOf(e.font));
    if (wraps(e)) {
        // Lines below the box are cut by it, as a long line is at its sides.
        painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, wrapFlags(e), text);
    } else {
        qreal x = box.x();
        if (!e.autoSize && e.alignment != TextAlignment::Left) {
            const qreal w = QFontMetricsF(face.font).horizontalAdvance(text);
            x = e.alignment == TextAlignment::Center ? box.center().x() - w / 2 : box.right() - w;
        }
        // One line, cut at the box's sides; the line's own height is never cut.
        painter.setClipRect(QRectF(box.x(), box.y() - box.height(), box.width(), 3 * box.height()), Qt::IntersectClip);
        painter.drawText(QPointF(x, box.y() + face.ascent), text);
    }
    painter.restore();
}

void CardRenderer::drawPicture(QPainter &painter, const Element &e, const Prepared &p) const
{
    if (e.picture.isNull() || e.box.isEmpty())
        return;
    const QRectF box(e.box);
    const QTransform t = painter.deviceTransform();
    if (isRaster(painter) && t.type() <= QTransform::TxScale) {
        // On an image the picture is scaled once for the pixels it covers and
        // reused for every page of the same size, and by the next renderer.
        const QRectF device = t.mapRect(box);
        const QSize size(int(std::lround(device.width())), int(std::lround(device.height())));
        if (size.isEmpty())
            return;
        if (p.scaled.size() != size)
            p.scaled = scaledPicture(e.picture, size);
        painter.save();
        painter.resetTransform();
        painter.drawImage(QPointF(std::round(device.x()), std::round(device.y())), p.scaled);
        painter.restore();
        return;
    }
    // On a printer or PDF the artwork goes at most at the device's resolution
    // and no larger than a photo is ever decoded, and as one image for the
    // whole job: the same image drawn on every card is written once.
    const QSize size = printSize(t.mapRect(box));
    if (t.type() > QTransform::TxScale || (e.picture.width() <= size.width() && e.picture.height() <= size.height())) {
        painter.drawImage(box, e.picture);
        return;
    }
    if (p.scaled.size() != size)
        p.scaled = e.picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(box, p.scaled);
}

QImage CardRenderer::decodeAtSize(const QByteArray &bytes, const QSize &size)
{
    if (bytes.isEmpty() || size.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // the format is told by the leading bytes
    const QSize full = uprightSize(reader);
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > kMaxPhotoPixels)
        return {};
    const QSize wanted = size.boundedTo(QSize(kMaxDecodedSide, kMaxDecodedSide));
    // Decoded straight at the size it is drawn: a camera photo never lives at full resolution.
    if (full != wanted)
        setUprightScaledSize(reader, wanted);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void CardRenderer::drawDataPicture(QPainter &painter, const Element &e, const QVariant &value, bool blackOnly) const
{
    if (e.box.isEmpty() || value.isNull())
        return;
    const QRectF box(e.box);
    const QRectF device = painter.deviceTransform().mapRect(box);
    const QSize size(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    const QImage photo = photoAtSize(value.toByteArray(), size);
    if (photo.isNull())
        return; // the box stays empty; the rest of the card prints
    // A face cut at one grey level is a blob: dots of black keep it a face.
    painter.drawImage(box, blackOnly ? photo.convertToFormat(QImage::Format_Mono, Qt::MonoOnly | Qt::DiffuseDither) : photo);
}

void CardRenderer::drawQr(QPainter &painter, const Element &e, const Prepared &p, const QString &text) const
{
    const QrSymbol &symbol = symbolFor(e, p, text);
    if (symbol.isNull())
        return;
    const qreal module = e.qr.moduleSize;
    const qreal left = e.box.x() + e.qr.quietZone;
    const qreal top = e.box.y() + e.qr.quietZone;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int n = symbol.width();
    for (int y = 0; y < n; ++y) {
        int x = 0;
        while (x < n) {
            if (!symbol.dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < n && symbol.dark(x, y))
                ++x;
            painter.fillRect(QRectF(left + start * module, top + y * module, (x - start) * module, module), e.qr.foreground);
        }
    }
    painter.restore();
    if (e.qr.caption) {
        const QRectF caption = captionBox(e, p, text);
        painter.save();
        painter.setFont(p.face.font);
        painter.setPen(colorOf(e.font));
        painter.drawText(QPointF(caption.x(), caption.y() + p.face.ascent), text);
        painter.restore();
    }
}

void CardRenderer::drawShape(QPainter &painter, const Element &e) const
{
    const ShapeStyle &s = e.shape;
    const QRectF box(e.box);
    const bool stroked = s.stroke.alpha() > 0 && s.strokeWidth > 0;
    painter.save();
    if (e.kind == ElementKind::Line) {
        if (stroked && !box.size().isNull()) {
            // Flat ends, and cut at the box, so the line stays in it; a side
            // thinner than the pen (a level line's zero height) widens to it.
            const qreal w = s.strokeWidth;
            const qreal dx = std::max<qreal>(0, w - box.width()) / 2, dy = std::max<qreal>(0, w - box.height()) / 2;
            painter.setClipRect(box.adjusted(-dx, -dy, dx, dy), Qt::IntersectClip);
            painter.setPen(QPen(s.stroke, w, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(s.rising ? QLineF(box.bottomLeft(), box.topRight()) : QLineF(box.topLeft(), box.bottomRight()));
        }
        painter.restore();
        return;
    }
    // The stroke lies inside the box: its middle runs half a pen width in.
    qreal inset = stroked ? s.strokeWidth / 2.0 : 0.0;
    QRectF path = box.adjusted(inset, inset, -inset, -inset);
    if (stroked && (path.width() <= 0 || path.height() <= 0)) {
        // A stroke as wide as the box is the whole shape.
        inset = 0;
        path = box;
        painter.setPen(Qt::NoPen);
        painter.setBrush(s.stroke);
    } else {
        painter.setPen(stroked ? QPen(s.stroke, 2 * inset, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin) : QPen(Qt::NoPen));
        painter.setBrush(s.fill.alpha() > 0 ? QBrush(s.fill) : QBrush(Qt::NoBrush));
    }
    if (!box.isEmpty()) {
        switch (e.kind) {
        case ElementKind::RoundedRectangle: {
            // The radius is the outer edge's; the path runs `inset` inside it.
            const qreal outer = std::min<qreal>(s.cornerRadius, std::min(box.width(), box.height()) / 2);
            const qreal r = std::clamp(outer - inset, 0.0, std::min(path.width(), path.height()) / 2);
            painter.drawRoundedRect(path, r, r);
            break;
        }
        case ElementKind::Ellipse:
            painter.drawEllipse(path);
            break;
        default:
            painter.drawRect(path);
            break;
        }
    }
    painter.restore();
}

void CardRenderer::paint(QPainter &painter, const QRectF &target, const DataPipeline &data, int record, CardSide which) const
{
    const PageSetup &page = m_definition.page;
    if (target.isEmpty() || page.paperWidth <= 0 || page.paperHeight <= 0)
        return;
    // A card without a back has nothing prepared for one, so draws nothing there.
    const Side &side = sideOf(which);
    const QList<Element> &elements = elementsFor(which);
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / page.paperWidth, target.height() / page.paperHeight);
    painter.setClipRect(QRectF(0, 0, page.paperWidth, page.paperHeight), Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    qsizetype first = 0;
    const QTransform t = painter.deviceTransform();
    if (side.leadingTransparent && !isRaster(painter) && t.type() <= QTransform::TxScale) {
        // In a print job the card's bottom pictures go as one opaque picture
        // on the white card: a print service that meets a transparent one
        // turns the whole page into pixels, which costs it minutes a batch.
        const QRectF card(0, 0, page.paperWidth, page.paperHeight);
        painter.drawImage(card, printBackground(elements, side, printSize(t.mapRect(card))));
        first = side.leadingPictures;
    }
    for (qsizetype i = first; i < side.prepared.size(); ++i) {
        const Element &e = elements.at(i);
        const Prepared &p = side.prepared.at(i);
        switch (e.kind) {
        case ElementKind::Label:
        case ElementKind::DataText:
            drawText(painter, e, p, textOf(e, data, record));
            break;
        case ElementKind::Picture:
            drawPicture(painter, e, p);
            break;
        case ElementKind::DataPicture:
            drawDataPicture(painter, e, data.value(record, e.field),
                            which == CardSide::Back && m_definition.backMonochrome);
            break;
        case ElementKind::QrCode:
            drawQr(painter, e, p, textOf(e, data, record));
            break;
        case ElementKind::Rectangle:
        case ElementKind::RoundedRectangle:
        case ElementKind::Ellipse:
        case ElementKind::Line:
            drawShape(painter, e);
            break;
        }
    }
    painter.restore();
}

QList<PageText> CardRenderer::texts(const DataPipeline &data, int record, CardSide which) const
{
    QList<PageText> out;
    const Side &side = sideOf(which);
    const QList<Element> &elements = elementsOf(m_definition, which);
    const QRectF page(0, 0, m_definition.page.paperWidth, m_definition.page.paperHeight);
    for (qsizetype i = 0; i < side.prepared.size(); ++i) {
        const Element &e = elements.at(i);
        const Prepared &p = side.prepared.at(i);
        QString text;
        QRectF box;
        if (e.isText()) {
            text = textOf(e, data, record);
            box = textBox(e, faceFor(e, p, text), text);
        } else if (e.kind == ElementKind::QrCode && e.qr.caption) {
            text = textOf(e, data, record);
            if (!symbolFor(e, p, text).isNull())
                box = captionBox(e, p, text);
        }
        box = box.intersected(page);
        if (!text.isEmpty() && !box.isEmpty())
            out.append(PageText{text, mmRect(box)});
    }
    return out;
}

} // namespace quorvel::report
