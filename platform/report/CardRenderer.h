#pragma once

#include "platform/report/DataPipeline.h"
#include "platform/report/PageSource.h"
#include "platform/report/QrCode.h"
#include "platform/report/ReportDefinition.h"

#include <QFont>
#include <QImage>
#include <QList>

class QPainter;

namespace quorvel::report {

// Paints one record's detail band as one page, on any painter: screen,
// image, PDF or printer. Everything a definition fixes (fonts, the QR symbol,
// the decoded pictures) is prepared once here, not once per page.
class CardRenderer
{
public:
    explicit CardRenderer(ReportDefinition definition);

    const ReportDefinition &definition() const { return m_definition; }

    // Paints record `record` of `data` scaled into `target`; nothing outside
    // the page is drawn. The paper itself is not painted.
    void paint(QPainter &painter, const QRectF &target, const DataPipeline &data, int record) const;

    // The texts that paint() draws for the record, with their boxes in millimetres.
    QList<PageText> texts(const DataPipeline &data, int record) const;

    // The text a data element shows for a value: dates as dd/MM/yyyy.
    static QString displayText(const QVariant &value);

    // Decodes picture bytes of any format at `size` pixels (stretched), or a
    // null image when they are empty, not a picture, damaged or absurdly large.
    static QImage decodeAtSize(const QByteArray &bytes, const QSize &size);

private:
    struct Prepared
    {
        QFont font;
        qreal ascent = 0;
        QrSymbol symbol;
        // The fixed picture scaled to the pixels it last covered.
        mutable QImage scaled;
    };

    QString textOf(const Element &e, const DataPipeline &data, int record) const;
    QRectF textBox(const Element &e, const Prepared &p, const QString &text) const;
    QRectF captionBox(const Element &e, const Prepared &p) const;
    void drawText(QPainter &painter, const Element &e, const Prepared &p, const QString &text) const;
    void drawPicture(QPainter &painter, const Element &e, const Prepared &p) const;
    void drawDataPicture(QPainter &painter, const Element &e, const QVariant &value) const;
    void drawQr(QPainter &painter, const Element &e, const Prepared &p) const;

    const QImage &printBackground(const QSize &size) const;

    ReportDefinition m_definition;
    QList<Prepared> m_prepared; // one per element
    // The fixed pictures the card starts with (nothing under them but the
    // paper), and whether any of them lets the paper show through.
    qsizetype m_leadingPictures = 0;
    bool m_leadingTransparent = false;
    // Those pictures composed on white at a print device's pixels.
    mutable QImage m_printBackground;
};

} // namespace quorvel::report
