#pragma once

#include "platform/report/PageSource.h"

#include <QDate>
#include <QString>

namespace quorvel::calibration {

// The card a printer is calibrated with: its outline 1 mm in, lines crossing
// at its centre, a millimetre ruler along each edge, the printer's name and
// the day. Not a badge: no holder, no history.
class TestCard : public report::PageSource
{
public:
    explicit TestCard(const QString &printerName, const QDate &day = QDate::currentDate());

    static QSizeF sizeMm() { return {85, 54}; }
    static QString title(); // "Cartão de Teste"

    int pageCount() const override { return 1; }
    QSizeF pageSizeMm() const override { return sizeMm(); }
    void paintPage(int index, QPainter &painter, const QRectF &target) const override;
    QList<report::PageText> pageTexts(int index) const override;
    QString pageCaption(int) const override { return title(); }
    QString documentName() const override;
    QString printerName() const override { return m_printer; }

private:
    QString m_printer;
    QDate m_day;
};

} // namespace quorvel::calibration
