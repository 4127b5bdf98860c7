/*
 * Summarises a period's issued cards three ways: counts per day and per operator, a spreadsheet
 * CSV, and an A4 report. IssuesPages lays every page out once in its constructor as Cells with
 * millimetre boxes. paintPage, pageTexts and pageCount only read that stored layout, so the page
 * count is known before anything is drawn. The report lists each card under column headings
 * repeated on every page, then the per-day and per-operator tables.
 */
#include "registration/IssuesReport.h"

#include "platform/ui/Fonts.h"
#include "registration/uEmissoesTitular.h"

#include <QHash>
#include <QPainter>

#include <algorithm>

namespace quorvel::registration {

namespace {

const QString kDay = QStringLiteral("dd/MM/yyyy");

} // namespace

QList<QPair<QDate, int>> IssuesInPeriod::perDay() const
{
    // QMap keeps its keys sorted, so days come out oldest first; e.g. cards on 02/12, 01/12, 02/12
    // give (01/12, 1), (02/12, 2).
    QMap<QDate, int> days;
    for (const data::IssuedCard &c : cards)
        ++days[c.issued.date()];
    QList<QPair<QDate, int>> out;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

QList<QPair<QString, int>> IssuesInPeriod::perOperator() const
{
    QHash<QString, int> who;
    for (const data::IssuedCard &c : cards)
        ++who[c.operatorName];
    QList<QPair<QString, int>> out;
    for (auto it = who.cbegin(); it != who.cend(); ++it)
        out.append({it.key(), it.value()});
    // A hash has no order, so the list is sorted afterwards: higher counts first, ties by name,
    // e.g. Ana 3, Bia 3, Caio 1.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return out;
}

QString IssuesInPeriod::periodText() const
{
    if (first == last)
        return QStringLiteral("em %1").arg(first.toString(kDay));
    return QStringLiteral("de %1 a %2").arg(first.toString(kDay), last.toString(kDay));
}

QString IssuesInPeriod::csvField(const QString &text, bool guardFormula)
{
    QString value = text;
    // The apostrophe goes in before quoting, so "=1;2" becomes "'=1;2" and then, holding a ";", is
    // quoted.
    if (guardFormula && !value.isEmpty()
        && (value.front() == u'=' || value.front() == u'+' || value.front() == u'-' || value.front() == u'@'))
        value.prepend(u'\'');
    if (value.contains(u';') || value.contains(u'"') || value.contains(u'\n') || value.contains(u'\r')) {
        // Inner quotes are doubled, as CSV quoting requires.
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = u'"' + value + u'"';
    }
    return value;
}

QByteArray IssuesInPeriod::csv() const
{
    QStringList lines;
    lines << QStringLiteral("Data;Hora;Código;Nome;Via;Impressão;Operador;Estação;Impressora;Modelo;SHA-256 do modelo");
    for (const data::IssuedCard &c : cards) {
        // Dates, numbers and the kind text go out raw; only free text from the register passes
        // through csvField.
        const QStringList fields{
            c.issued.date().toString(kDay),
            c.issued.time().toString(QStringLiteral("HH:mm:ss")),
            QString::number(c.code),
            csvField(c.holderName, true),
            QString::number(c.copy),
            TFormEmissoesTitular::kindText(c.batch),
            csvField(c.operatorName, true),
            csvField(c.desk, true),
            csvField(c.printerName, true),
            csvField(c.templateName, true),
            csvField(c.templateSha256, true),
        };
        lines << fields.join(u';');
    }
    // The BOM comes first, and every line, the last included, ends with CRLF.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + QByteArray("\r\n");
}

// ---------------------------------------------------------------------------

namespace {

// Millimetres: cells run from kTop down to kBottom, and kLine is one row's height.
constexpr double kLeft = 15, kRight = 195, kTop = 15, kBottom = 282, kLine = 5.2;

// The list's columns: title, left edge, width (mm).
struct Column
{
    const char *title;
    double left;
    double width;
    Qt::Alignment align;
};
// layOut fills these seven columns by position from a seven-item list, so the two must keep the
// same order and count.
const Column kColumns[] = {
    {"Data e hora", 15, 30, Qt::AlignLeft},  {"Código", 45, 18, Qt::AlignRight}, {"Nome", 66, 58, Qt::AlignLeft},
    {"Via", 124, 10, Qt::AlignRight},        {"Impressão", 137, 17, Qt::AlignLeft},
    {"Operador", 154, 22, Qt::AlignLeft},    {"Estação", 176, 19, Qt::AlignLeft},
};

} // namespace

IssuesPages::IssuesPages(IssuesInPeriod issues) : m_issues(std::move(issues))
{
    layOut();
}

void IssuesPages::layOut()
{
    QList<Cell> page;
    double y = kTop;
    // y is the running vertical position in mm; newPage stores the current page and starts the
    // next at kTop.
    const auto newPage = [&] {
        m_pages.append(page);
        page.clear();
        y = kTop;
    };
    // Moves to a new page when a block of this height would pass kBottom.
    const auto room = [&](double height) {
        if (y + height > kBottom)
            newPage();
    };
    const auto line = [&](const QString &text, bool bold, double height = kLine) {
        room(height);
        page.append(Cell{text, QRectF(kLeft, y, kRight - kLeft, height), bold, Qt::AlignLeft});
        y += height;
    };
    const auto headings = [&] {
        for (const Column &c : kColumns)
            page.append(Cell{QString::fromUtf8(c.title), QRectF(c.left, y, c.width, kLine), true, c.align});
        y += kLine;
    };

    // The 9 mm title row is taller than kLine + 1, which makes paintPage pick the title font for
    // it.
    line(QStringLiteral("Emissões de crachás %1").arg(m_issues.periodText()), true, 9);
    const qsizetype total = m_issues.cards.size();
    line(total == 0 ? QStringLiteral("Nenhum crachá emitido.")
         : total == 1 ? QStringLiteral("1 crachá emitido.")
                      : QStringLiteral("%1 crachás emitidos.").arg(total),
         false);
    y += kLine / 2;
    if (total > 0)
        headings();
    for (const data::IssuedCard &c : m_issues.cards) {
        // A card row that would pass kBottom starts a new page, whose headings are repeated at its
        // top.
        if (y + kLine > kBottom) {
            newPage();
            headings();
        }
        const QStringList texts{c.issued.toString(QStringLiteral("dd/MM/yyyy HH:mm")), QString::number(c.code),
                                c.holderName, data::PrintHistory::ordinal(c.copy),
                                TFormEmissoesTitular::kindText(c.batch), c.operatorName, c.desk};
        for (int i = 0; i < texts.size(); ++i)
            page.append(Cell{texts.at(i), QRectF(kColumns[i].left, y, kColumns[i].width, kLine), false,
                             kColumns[i].align});
        y += kLine;
    }

    const auto counts = [&](const QString &title, const QString &what, const QList<QPair<QString, int>> &rows) {
        y += kLine;
        // Keeps a table's title from starting within three lines (15.6 mm) of kBottom.
        room(kLine * 3);
        line(title, true, 7);
        page.append(Cell{what, QRectF(kLeft, y, 60, kLine), true, Qt::AlignLeft});
        page.append(Cell{QStringLiteral("Cartões"), QRectF(kLeft + 60, y, 25, kLine), true, Qt::AlignRight});
        y += kLine;
        for (const auto &[name, count] : rows) {
            room(kLine);
            page.append(Cell{name, QRectF(kLeft, y, 60, kLine), false, Qt::AlignLeft});
            page.append(Cell{QString::number(count), QRectF(kLeft + 60, y, 25, kLine), false, Qt::AlignRight});
            y += kLine;
        }
    };
    if (total > 0) {
        QList<QPair<QString, int>> days;
        for (const auto &[day, count] : m_issues.perDay())
            days.append({day.toString(kDay), count});
        counts(QStringLiteral("Por dia"), QStringLiteral("Dia"), days);
        counts(QStringLiteral("Por operador"), QStringLiteral("Operador"), m_issues.perOperator());
    }
    // The page in progress is always stored last, so there is at least one page even with no
    // cards.
    m_pages.append(page);
}

int IssuesPages::pageCount() const
{
    return int(m_pages.size());
}

QList<IssuesPages::Cell> IssuesPages::cellsOf(int page) const
{
    // A page out of range yields no cells instead of failing.
    return page >= 0 && page < m_pages.size() ? m_pages.at(page) : QList<Cell>{};
}

void IssuesPages::paintPage(int index, QPainter &painter, const QRectF &target) const
{
    // Drawn in tenths of a millimetre, the fonts sized in them, on any device.
    const auto tenths = [](const QRectF &mm) { return QRectF(mm.topLeft() * 10, mm.size() * 10); };
    // Saved so the clip, transform and font set here do not leak to the caller.
    painter.save();
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    // 2100 by 2970 units, A4 in tenths of a mm, fill target; e.g. a target 1050 px wide gives 0.5
    // px per tenth.
    painter.scale(target.width() / 2100.0, target.height() / 2970.0);
    const QFont font = ui::fonts::withFallbacks(QStringLiteral("Arial"), 30, false);
    const QFont bold = ui::fonts::withFallbacks(QStringLiteral("Arial"), 30, true);
    const QFont title = ui::fonts::withFallbacks(QStringLiteral("Arial"), 45, true);
    painter.setPen(Qt::black);
    for (const Cell &c : cellsOf(index)) {
        // Cells taller than 6.2 mm (the 9 and 7 mm titles) take the title font; the rest take bold
        // or plain.
        painter.setFont(c.boxMm.height() > kLine + 1 ? title : c.bold ? bold : font);
        const QRectF box = tenths(c.boxMm);
        // Cut with an ellipsis to the box width in scaled units, so a long name does not run into
        // the next column.
        const QString text = painter.fontMetrics().elidedText(c.text, Qt::ElideRight, int(box.width()));
        painter.drawText(box, int(c.align | Qt::AlignVCenter), text);
    }
    painter.setFont(font);
    // The footer sits at 285 mm, below kBottom, so no cell overlaps it.
    painter.drawText(tenths(QRectF(kLeft, 285, kRight - kLeft, kLine)), int(Qt::AlignRight | Qt::AlignVCenter),
                     QStringLiteral("Página %1 de %2").arg(index + 1).arg(pageCount()));
    painter.restore();
}

QList<report::PageText> IssuesPages::pageTexts(int index) const
{
    QList<report::PageText> out;
    // The same cells the painting uses, given as text with its millimetre box.
    for (const Cell &c : cellsOf(index))
        out.append(report::PageText{c.text, c.boxMm});
    return out;
}

QString IssuesPages::pageCaption(int index) const
{
    return QStringLiteral("Página %1").arg(index + 1);
}

QString IssuesPages::documentName() const
{
    return QStringLiteral("Emissões");
}

} // namespace quorvel::registration
