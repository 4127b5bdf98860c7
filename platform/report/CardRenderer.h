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

    // Paints one side of record `record` of `data` scaled into `target`;
    // nothing outside the page is drawn. The paper itself is not painted.
    void paint(QPainter &painter, const QRectF &target, const DataPipeline &data, int record,
               CardSide side = CardSide::Front) const;

    // The texts that paint() draws for the record, with their boxes in millimetres.
    QList<PageText> texts(const DataPipeline &data, int record, CardSide side = CardSide::Front) const;

    // The text a data element shows for a value: dates as dd/MM/yyyy.
    static QString displayText(const QVariant &value);

    // Decodes picture bytes of any format at `size` pixels (stretched), or a
    // null image when they are empty, not a picture, damaged or absurdly large.
    static QImage decodeAtSize(const QByteArray &bytes, const QSize &size);

    // Photos and pictures scaled for the screen are kept for every renderer
    // (a designer makes one at each edit); a window that is done with its
    // cards lets them go.
    static void releaseSharedImages();

private:
    struct Face
    {
        QFont font;
        qreal ascent = 0;
    };
    struct Prepared
    {
        Face face;
        // A text drawn smaller to fit its box: the last text and its face.
        mutable QString fittedText;
        mutable Face fitted;
        mutable bool fittedReady = false;
        // The QR symbol and the text it was made from: the fixed data, or a
        // bound field's last value.
        mutable QString symbolText;
        mutable QrSymbol symbol;
        mutable bool symbolReady = false;
        // The fixed picture scaled to the pixels it last covered.
        mutable QImage scaled;
    };
    struct Side
    {
        QList<Prepared> prepared; // one per element
        // The fixed pictures the side starts with (nothing under them but the
        // paper), and whether any of them lets the paper show through.
        qsizetype leadingPictures = 0;
        bool leadingTransparent = false;
        // Those pictures composed on white at a print device's pixels.
        mutable QImage printBackground;
    };

    const Side &sideOf(CardSide side) const { return side == CardSide::Back ? m_back : m_front; }
    const QList<Element> &elementsFor(CardSide side) const
    {
        return side == CardSide::Back && m_definition.backMonochrome ? m_backInBlack : elementsOf(m_definition, side);
    }
    Side prepare(const QList<Element> &elements) const;

    QString textOf(const Element &e, const DataPipeline &data, int record) const;
    QRectF textBox(const Element &e, const Face &face, const QString &text) const;
    const Face &faceFor(const Element &e, const Prepared &p, const QString &text) const;
    const QrSymbol &symbolFor(const Element &e, const Prepared &p, const QString &text) const;
    QRectF captionBox(const Element &e, const Prepared &p, const QString &text) const;
    void drawText(QPainter &painter, const Element &e, const Prepared &p, const QString &text) const;
    void drawPicture(QPainter &painter, const Element &e, const Prepared &p) const;
    void drawDataPicture(QPainter &painter, const Element &e, const QVariant &value, bool blackOnly) const;
    void drawQr(QPainter &painter, const Element &e, const Prepared &p, const QString &text) const;
    void drawShape(QPainter &painter, const Element &e) const;

    const QImage &printBackground(const QList<Element> &elements, const Side &side, const QSize &size) const;

    ReportDefinition m_definition;
    // The back as it prints in black alone (ReportDefinition::backMonochrome).
    QList<Element> m_backInBlack;
    Side m_front;
    Side m_back;
};

} // namespace quorvel::report
