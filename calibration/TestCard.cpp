/*
 * Draws the one-page calibration card as a report::PageSource, so the code that prints badges can
 * print it too. paintPage maps the target rectangle onto an 85 by 54 space of millimetres, then
 * draws the border, the edge rulers, the centre cross and the texts from pageTexts. Because
 * paintPage reads pageTexts, the text boxes the page reports are the same ones it paints.
 */
#include "calibration/TestCard.h"

#include <QFont>
#include <QPainter>

namespace quorvel::calibration {

namespace {
// Card size in millimetres, equal to sizeMm, so paintPage's millimetre grid exactly fills the
// page.
constexpr double kW = 85;
constexpr double kH = 54;
} // namespace

TestCard::TestCard(const QString &printerName, const QDate &day) : m_printer(printerName), m_day(day) {}

QString TestCard::title()
{
    return QStringLiteral("Cartão de Teste");
}

QString TestCard::documentName() const
{
    return QStringLiteral("Quorvel - Cartão de Teste - %1").arg(m_printer);
}

QList<report::PageText> TestCard::pageTexts(int) const
{
    return {{title(), QRectF(12, 36, 61, 4.5)},
            {m_printer, QRectF(12, 40.5, 61, 4)},
            {m_day.toString(QStringLiteral("dd/MM/yyyy")), QRectF(12, 44.5, 61, 4)}};
}

void TestCard::paintPage(int, QPainter &painter, const QRectF &target) const
{
    // save and restore bracket the whole drawing, so the clip, transform, pen and font set here do
    // not carry over to the caller's painter.
    painter.save();
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    // A target 850 pixels wide gives 850 / 85 = 10 pixels per millimetre. Width and height are
    // scaled separately, so a target of another aspect ratio stretches the card.
    painter.scale(target.width() / kW, target.height() / kH);
    // From here on one unit is one millimetre.
    painter.fillRect(QRectF(0, 0, kW, kH), Qt::white);
    QPen pen(Qt::black, 0.15);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(1, 1, kW - 2, kH - 2));

    // Ticks every millimetre from each edge inwards, longer at 5 and 10, so
    // the operator reads how far the print sits from the card's edge.
    const auto tick = [](int mm) { return mm % 10 == 0 ? 3.0 : mm % 5 == 0 ? 2.0 : 1.2; };
    // tick(20) is 3.0, tick(15) is 2.0 and tick(7) is 1.2. The loop runs over 1 to 84 only, since
    // 0 and 85 lie on the card's edge.
    for (int x = 1; x < int(kW); ++x) {
        painter.drawLine(QPointF(x, 0), QPointF(x, tick(x)));
        painter.drawLine(QPointF(x, kH), QPointF(x, kH - tick(x)));
    }
    for (int y = 1; y < int(kH); ++y) {
        painter.drawLine(QPointF(0, y), QPointF(tick(y), y));
        painter.drawLine(QPointF(kW, y), QPointF(kW - tick(y), y));
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(2);
    painter.setFont(font);
    for (int x = 10; x < int(kW); x += 10)
        painter.drawText(QRectF(x - 3, 3.2, 6, 2.4), Qt::AlignCenter, QString::number(x));
    for (int y = 10; y < int(kH); y += 10)
        painter.drawText(QRectF(3.4, y - 1.2, 5, 2.4), Qt::AlignLeft | Qt::AlignVCenter, QString::number(y));

    // The centre, where the card's middle should be.
    const QPointF centre(kW / 2, kH / 2);
    painter.drawLine(QPointF(centre.x() - 8, centre.y()), QPointF(centre.x() + 8, centre.y()));
    painter.drawLine(QPointF(centre.x(), centre.y() - 8), QPointF(centre.x(), centre.y() + 8));
    painter.drawEllipse(centre, 2.5, 2.5);

    // The first text is the title, set bold at 4 units; the printer name and the day follow at 3.
    const QList<report::PageText> texts = pageTexts(0);
    for (int i = 0; i < texts.size(); ++i) {
        font.setPixelSize(i == 0 ? 4 : 3);
        font.setBold(i == 0);
        painter.setFont(font);
        painter.drawText(texts.at(i).boxMm, Qt::AlignCenter, texts.at(i).text);
    }
    painter.restore();
}

} // namespace quorvel::calibration
