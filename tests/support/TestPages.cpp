/*
 * Paints numbered test cards into any target rectangle, in millimetre units, and reports the texts
 * placed on them, so tests can check what a renderer drew. paintPage draws a front: the frame, the
 * header band, the binary number marks and the first two texts from pageTexts. paintSide passes
 * side 0 to paintPage and draws a back itself. Both calls bump the shared painted counter and set
 * or clear m_paintFailure, so paintFailure describes only the card painted last.
 */
#include "TestPages.h"

#include <QFont>
#include <QPainter>

using quorvel::report::PageText;

TestPages::TestPages(int count, QSizeF sizeMm) : m_count(count), m_size(sizeMm) {}

QString TestPages::nameOf(int index)
{
    // The number is 1-based and zero-padded to four digits: index 0 gives "Pessoa 0001" and index
    // 41 gives "Pessoa 0042". Past 9999 the number grows wider rather than being cut.
    return QStringLiteral("Pessoa %1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

QString TestPages::backNameOf(int index)
{
    return QStringLiteral("Verso %1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

QList<PageText> TestPages::pageTexts(int index) const
{
    // The first two entries are always the front's name and its count line. paintPage depends on
    // that order when it takes mid(0, 2).
    QList<PageText> texts{{nameOf(index), QRectF(5, 20, 60, 8)},
                          {QStringLiteral("Cartão %1 de %2").arg(index + 1).arg(m_count), QRectF(5, 40, 50, 6)}};
    if (m_sides > 1) // as the preview lays the back beside the front
        texts.append({backNameOf(index), QRectF(5, 20, 60, 8).translated(quorvel::report::previewSideMm(*this, 1).topLeft())});
    return texts;
}

void TestPages::paintSide(int index, int side, QPainter &painter, const QRectF &target) const
{
    // Side 0 is painted exactly like a one-sided page, which also clears any earlier failure.
    if (side == 0) {
        paintPage(index, painter, target);
        return;
    }
    ++painted;
    painter.save();
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    // After this scale one unit is one millimetre of the page. An 85 mm page drawn into a target
    // 170 units wide gives a factor of 2.
    painter.scale(target.width() / m_size.width(), target.height() / m_size.height());
    painter.fillRect(QRectF(1, 1, m_size.width() - 2, 12), headerColor()); // which way up, as on the front
    // These are the same marks as the front, so a back can be matched to its card. For index 4 the
    // number is 5, binary 101, so boxes 0 and 2 are filled.
    for (int bit = 0; bit < kMarkBits; ++bit)
        if ((index + 1) & (1 << bit))
            painter.fillRect(markBoxMm(bit), Qt::black);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(6);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(5, 20, 60, 8), Qt::AlignLeft | Qt::AlignVCenter, backNameOf(index));
    painter.restore();
    // This is set after painting, so a back is still drawn even when it is reported unreadable.
    // Any other back clears a failure left by an earlier one.
    m_paintFailure = index == m_unreadableBack ? QStringLiteral("O verso %1 não pôde ser lido").arg(index + 1) : QString();
}

void TestPages::paintPage(int index, QPainter &painter, const QRectF &target) const
{
    // Cleared first, so a failure left by a previous back does not attach to this front.
    m_paintFailure.clear();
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
    // mid(0, 2) keeps the back's name off the front when the page has two sides.
    for (const PageText &t : pageTexts(index).mid(0, 2)) { // the front's
        // The font is 70% of the box height, truncated: the 8 mm name box gives 5 and the 6 mm
        // count line gives 4, since 4.2 becomes 4.
        font.setPixelSize(int(t.boxMm.height() * 0.7));
        painter.setFont(font);
        painter.drawText(t.boxMm, Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }
    painter.restore();
}
