#pragma once

#include "platform/report/PreviewWarnings.h"
#include "platform/report/ReportDefinition.h"
#include "printing/CardPipeline.h"

#include <QDate>
#include <QHash>
#include <QList>

namespace quorvel::printing {

// What is wrong with the cards of a run before they are printed, card by
// card: no photo or one that cannot be read, a validity already passed, a
// text cut at the edge of its box (measured with the card's own font and
// box), a CPF whose check digits are wrong, a CPF that two cards of the run
// share. Reads of each card's photo only its start, as far as the picture's
// header, never the whole photo.
class CardWarnings : public report::WarningSource
{
public:
    // `rows` (the cards' rows, without photos) must stay open while this is used.
    CardWarnings(report::ReportDefinition definition, const data::Query &rows, data::Connection &connection,
                 QDate today = QDate::currentDate());

    int pageCount() const override;
    QStringList warnings(int index) const override;

    // The run's history adds "já impresso em …" to a card printed lately; it
    // must outlive this.
    void setHistory(const CardHistory *history);

    // Whether the CPF, punctuated or not, has eleven digits whose last two are
    // its check digits (eleven equal digits are no CPF).
    static bool cpfValid(const QString &cpf);
    // Its digits alone, as a run compares CPFs.
    static QString cpfDigits(const QString &cpf);

private:
    QString photoProblem(int record) const;
    QStringList cutTexts(int record) const;

    report::ReportDefinition m_definition;
    const data::Query &m_rows;
    data::Connection &m_connection;
    CardPipeline m_data;
    QDate m_today;
    QHash<QString, QList<int>> m_cardsByCpf; // digits -> records, only where more than one
    const CardHistory *m_history = nullptr;
};

} // namespace quorvel::printing
