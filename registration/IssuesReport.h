#pragma once

#include "data/PrintHistory.h"
#include "platform/report/PageSource.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace quorvel::registration {

// The cards issued in a period and their counts, as the window "Emissões"
// shows, prints and exports them.
struct IssuesInPeriod
{
    QDate first;
    QDate last;
    QList<data::IssuedCard> cards; // in the order they were issued

    // Cards per day (oldest first) and per operator (most first, then by name).
    QList<QPair<QDate, int>> perDay() const;
    QList<QPair<QString, int>> perOperator() const;

    // "de 01/12/2026 a 31/12/2026", or "em 13/12/2026" for one day.
    QString periodText() const;

    // The list as a Brazilian spreadsheet opens it: UTF-8 with a BOM, ";"
    // between fields, CRLF between lines, dates dd/mm/aaaa, a field quoted
    // when it holds ";", a quote or a line break. A text that a spreadsheet
    // would take for a formula (starting with = + - @) gets an apostrophe
    // before it.
    QByteArray csv() const;
    // One CSV field as csv() writes it.
    static QString csvField(const QString &text, bool guardFormula);
};

// The period's report on A4 pages for the program's preview: the cards, then
// the counts per day and per operator.
class IssuesPages : public report::PageSource
{
public:
    explicit IssuesPages(IssuesInPeriod issues);

    int pageCount() const override;
    QSizeF pageSizeMm() const override { return QSizeF(210, 297); }
    void paintPage(int index, QPainter &painter, const QRectF &target) const override;
    QList<report::PageText> pageTexts(int index) const override;
    QString pageCaption(int index) const override;
    QString documentName() const override;
    QString printerName() const override { return {}; } // the system's default printer

private:
    struct Cell
    {
        QString text;
        QRectF boxMm;
        bool bold = false;
        Qt::Alignment align = Qt::AlignLeft;
    };
    void layOut();
    QList<Cell> cellsOf(int page) const;

    IssuesInPeriod m_issues;
    QList<QList<Cell>> m_pages;
};

} // namespace quorvel::registration
