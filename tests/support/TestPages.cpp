#include "TestPages.h"

#include <QFont>
#include <QPainter>

using quorvel::report::PageText;

TestPages::TestPages(int count, QSizeF sizeMm) : m_count(count), m_size(sizeMm) {}

QString TestPages::nameOf(int index)
{
    return QStringLiteral("Pessoa %1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

QList<PageText> TestPages::pageTexts(int index) const
{
    return {{nameOf(index), QRectF(5, 20, 60, 8)},
            {QStringLiteral("Cartão %1 de %2").arg(index + 1).arg(m_count), QRectF(5, 40, 50, 6)}};
}

void TestPages::paintPage(int index, QPainter &painter, const QRectF &target) const
{
    ++painted;
    painter.save();
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    painter.scale(target.width() / m_size.width(), target.height() / m_size.height());
    // From here on one unit is one millimetre.
    painter.fillRect(QRectF(0, 0, m_size.width(), m_size.height()), QColor(235, 244, 250));
    painter.setPen(QPen(QColor(0, 105, 155), 1.0));
    painter.drawRect(QRectF(1, 1, m_size.width() - 2, m_size.height() - 2));
    painter.fillRect(QRectF(1, 1, m_size.width() - 2, 12), headerColor());
    for (int bit = 0; bit < kMarkBits; ++bit)
        if ((index + 1) & (1 << bit))
            painter.fillRect(markBoxMm(bit), Qt::black);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(1, 1, m_size.width() - 2, 12), Qt::AlignCenter, QStringLiteral("Quorvel"));
    painter.setPen(Qt::black);
    for (const PageText &t : pageTexts(index)) {
        font.setPixelSize(int(t.boxMm.height() * 0.7));
        painter.setFont(font);
        painter.drawText(t.boxMm, Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }
    painter.restore();
}
