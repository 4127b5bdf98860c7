#include "platform/report/CardRenderer.h"

#include "platform/report/PhotoLimits.h"
#include "platform/report/UprightPhoto.h"
#include "platform/ui/Fonts.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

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

} // namespace

CardRenderer::CardRenderer(ReportDefinition definition) : m_definition(std::move(definition))
{
    m_prepared.reserve(m_definition.elements.size());
    for (const Element &e : std::as_const(m_definition.elements)) {
        Prepared p;
        if (e.kind == ElementKind::Label || e.kind == ElementKind::DataText || e.kind == ElementKind::QrCode) {
            // Pixel sizes here are micrometres: the painter is scaled to the page.
            p.font = ui::fonts::withFallbacks(e.font.family, int(std::lround(e.font.pointSize * kMicrometresPerPoint)),
                                              e.font.bold);
            p.font.setHintingPreference(QFont::PreferNoHinting);
            p.ascent = QFontMetricsF(p.font).ascent();
        }
        if (e.kind == ElementKind::QrCode)
            p.symbol = QrSymbol::encode(e.text.toUtf8(), e.qr.level, e.qr.version);
        m_prepared.append(p);
    }
    while (m_leadingPictures < m_definition.elements.size()
           && m_definition.elements.at(m_leadingPictures).kind == ElementKind::Picture) {
        const QImage &picture = m_definition.elements.at(m_leadingPictures).picture;
        m_leadingTransparent = m_leadingTransparent || picture.hasAlphaChannel();
        ++m_leadingPictures;
    }
}

const QImage &CardRenderer::printBackground(const QSize &size) const
{
    if (m_printBackground.size() != size) {
        const PageSetup &page = m_definition.page;
        m_printBackground = QImage(size, QImage::Format_RGB32);
        m_printBackground.fill(Qt::white);
        QPainter p(&m_printBackground);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.scale(qreal(size.width()) / page.paperWidth, qreal(size.height()) / page.paperHeight);
        for (qsizetype i = 0; i < m_leadingPictures; ++i) {
            const Element &e = m_definition.elements.at(i);
            if (!e.picture.isNull() && !e.box.isEmpty())
                p.drawImage(QRectF(e.box), e.picture);
        }
    }
    return m_printBackground;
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
    if (e.kind == ElementKind::Label)
        return e.text;
    return displayText(data.value(record, e.field));
}

QRectF CardRenderer::textBox(const Element &e, const Prepared &p, const QString &text) const
{
    QRectF box(e.box);
    if (e.autoSize) {
        // The box follows the text; the alignment says which edge stays put.
        const qreal w = QFontMetricsF(p.font).horizontalAdvance(text);
        switch (e.alignment) {
        case TextAlignment::Left: break;
        case TextAlignment::Center: box.setLeft(box.center().x() - w / 2); break;
        case TextAlignment::Right: box.setLeft(box.right() - w); break;
        }
        box.setWidth(w);
    }
    return box;
}

QRectF CardRenderer::captionBox(const Element &e, const Prepared &p) const
{
    const qreal side = qreal(p.symbol.width()) * e.qr.moduleSize + 2.0 * e.qr.quietZone;
    const QFontMetricsF fm(p.font);
    const qreal w = fm.horizontalAdvance(e.text);
    return QRectF(e.box.x() + (side - w) / 2, e.box.y() + side, w, fm.height());
}

void CardRenderer::drawText(QPainter &painter, const Element &e, const Prepared &p, const QString &text) const
{
    if (text.isEmpty())
        return;
    const QRectF box = textBox(e, p, text);
    qreal x = box.x();
    if (!e.autoSize && e.alignment != TextAlignment::Left) {
        const qreal w = QFontMetricsF(p.font).horizontalAdvance(text);
        x = e.alignment == TextAlignment::Center ? box.center().x() - w / 2 : box.right() - w;
    }
    painter.save();
    // One line, cut at the box's sides; the line's own height is never cut.
    painter.setClipRect(QRectF(box.x(), box.y() - box.height(), box.width(), 3 * box.height()), Qt::IntersectClip);
    painter.setFont(p.font);
    painter.setPen(colorOf(e.font));
    painter.drawText(QPointF(x, box.y() + p.ascent), text);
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
        // reused for every page of the same size.
        const QRectF device = t.mapRect(box);
        const QSize size(int(std::lround(device.width())), int(std::lround(device.height())));
        if (size.isEmpty())
            return;
        if (p.scaled.size() != size)
            p.scaled = e.picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

void CardRenderer::drawDataPicture(QPainter &painter, const Element &e, const QVariant &value) const
{
    if (e.box.isEmpty() || value.isNull())
        return;
    const QRectF box(e.box);
    const QRectF device = painter.deviceTransform().mapRect(box);
    const QSize size(std::max(1, int(std::ceil(device.width()))), std::max(1, int(std::ceil(device.height()))));
    const QImage photo = decodeAtSize(value.toByteArray(), size);
    if (photo.isNull())
        return; // the box stays empty; the rest of the card prints
    painter.drawImage(box, photo);
}

void CardRenderer::drawQr(QPainter &painter, const Element &e, const Prepared &p) const
{
    if (p.symbol.isNull())
        return;
    const qreal module = e.qr.moduleSize;
    const qreal left = e.box.x() + e.qr.quietZone;
    const qreal top = e.box.y() + e.qr.quietZone;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int n = p.symbol.width();
    for (int y = 0; y < n; ++y) {
        int x = 0;
        while (x < n) {
            if (!p.symbol.dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < n && p.symbol.dark(x, y))
                ++x;
            painter.fillRect(QRectF(left + start * module, top + y * module, (x - start) * module, module), e.qr.foreground);
        }
    }
    painter.restore();
    if (e.qr.caption) {
        const QRectF caption = captionBox(e, p);
        painter.save();
        painter.setFont(p.font);
        painter.setPen(colorOf(e.font));
        painter.drawText(QPointF(caption.x(), caption.y() + p.ascent), e.text);
        painter.restore();
    }
}

void CardRenderer::paint(QPainter &painter, const QRectF &target, const DataPipeline &data, int record) const
{
    const PageSetup &page = m_definition.page;
    if (target.isEmpty() || page.paperWidth <= 0 || page.paperHeight <= 0)
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / page.paperWidth, target.height() / page.paperHeight);
    painter.setClipRect(QRectF(0, 0, page.paperWidth, page.paperHeight), Qt::IntersectClip);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    qsizetype first = 0;
    const QTransform t = painter.deviceTransform();
    if (m_leadingTransparent && !isRaster(painter) && t.type() <= QTransform::TxScale) {
        // In a print job the card's bottom pictures go as one opaque picture
        // on the white card: a print service that meets a transparent one
        // turns the whole page into pixels, which costs it minutes a batch.
        const QRectF card(0, 0, page.paperWidth, page.paperHeight);
        painter.drawImage(card, printBackground(printSize(t.mapRect(card))));
        first = m_leadingPictures;
    }
    for (qsizetype i = first; i < m_definition.elements.size(); ++i) {
        const Element &e = m_definition.elements.at(i);
        const Prepared &p = m_prepared.at(i);
        switch (e.kind) {
        case ElementKind::Label:
        case ElementKind::DataText:
            drawText(painter, e, p, textOf(e, data, record));
            break;
        case ElementKind::Picture:
            drawPicture(painter, e, p);
            break;
        case ElementKind::DataPicture:
            drawDataPicture(painter, e, data.value(record, e.field));
            break;
        case ElementKind::QrCode:
            drawQr(painter, e, p);
            break;
        }
    }
    painter.restore();
}

QList<PageText> CardRenderer::texts(const DataPipeline &data, int record) const
{
    QList<PageText> out;
    const QRectF page(0, 0, m_definition.page.paperWidth, m_definition.page.paperHeight);
    for (qsizetype i = 0; i < m_definition.elements.size(); ++i) {
        const Element &e = m_definition.elements.at(i);
        const Prepared &p = m_prepared.at(i);
        QString text;
        QRectF box;
        if (e.kind == ElementKind::Label || e.kind == ElementKind::DataText) {
            text = textOf(e, data, record);
            box = textBox(e, p, text);
        } else if (e.kind == ElementKind::QrCode && e.qr.caption && !p.symbol.isNull()) {
            text = e.text;
            box = captionBox(e, p);
        }
        box = box.intersected(page);
        if (!text.isEmpty() && !box.isEmpty())
            out.append(PageText{text, mmRect(box)});
    }
    return out;
}

} // namespace quorvel::report
