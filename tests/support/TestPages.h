#pragma once

#include "platform/report/PageSource.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <atomic>

// A run of plain test pages (85 x 54 mm by default): a frame, the page's
// holder name "Pessoa NNNN" and a line "Cartão N de M". Counts the pages it
// paints, so tests can see what was rendered.
class TestPages : public quorvel::report::PageSource
{
public:
    explicit TestPages(int count, QSizeF sizeMm = QSizeF(85, 54));

    static QString nameOf(int index); // "Pessoa 0001" for index 0

    // Each page carries its number (index + 1) as a row of kMarkBits squares,
    // black for a set bit, lowest bit first, so a printout can be read back
    // even where its text is not. Positions in millimetres.
    static constexpr int kMarkBits = 10;
    static QRectF markBoxMm(int bit) { return QRectF(58 + bit * 2.5, 46, 2, 5); }
    // The header band's colour, to tell which way up a printout is.
    static QColor headerColor() { return QColor(0, 105, 155); }

    int pageCount() const override { return m_count; }
    QSizeF pageSizeMm() const override { return m_size; }
    void paintPage(int index, QPainter &painter, const QRectF &target) const override;
    QList<quorvel::report::PageText> pageTexts(int index) const override;
    QString pageCaption(int index) const override { return nameOf(index); }
    QString documentName() const override { return m_documentName; }
    QString printerName() const override { return m_printerName; }
    // A page whose data the source cannot give, as a register that stops answering.
    QString preparePage(int index) const override
    {
        return index == m_unreadablePage ? QStringLiteral("A página %1 não pôde ser lida").arg(index + 1) : QString();
    }

    // With two sides each page is a card with a back: a white side with
    // "Verso NNNN" and the same mark, printed right after its front.
    int sidesPerCard() const override { return m_sides; }
    bool turnsOnShortEdge() const override { return m_shortEdge; }
    void paintSide(int index, int side, QPainter &painter, const QRectF &target) const override;
    QString paintFailure() const override { return m_paintFailure; }
    static QString backNameOf(int index); // "Verso 0001" for index 0

    QString m_documentName = QStringLiteral("Report");
    QString m_printerName;
    int m_unreadablePage = -1;
    int m_sides = 1;
    bool m_shortEdge = false;
    // A card whose back the source fails to give while it is painted.
    int m_unreadableBack = -1;
    mutable std::atomic<int> painted{0};

private:
    int m_count;
    QSizeF m_size;
    mutable QString m_paintFailure;
};
