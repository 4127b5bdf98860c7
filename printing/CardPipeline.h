#pragma once

#include "platform/report/DataPipeline.h"

#include <QByteArray>

class QWidget;

namespace quorvel::report {
class Report;
}

namespace quorvel::data {
class Connection;
class Query;
} // namespace quorvel::data

namespace quorvel::printing {

class CardHistory;

// The records of a print run, read from an open query of the cards' rows
// (without photographs). A card's photograph is read from the register when
// its page is painted, and only the last one is kept. A photograph the
// register does not give (locked, unreachable, its table changed) comes back
// empty and is told by takeReadFailure().
class CardPipeline : public report::DataPipeline
{
public:
    // `rows` must stay open while the pipeline is used.
    CardPipeline(const data::Query &rows, data::Connection &connection);

    int recordCount() const override;
    QVariant value(int record, const QString &field) const override;
    QString takeReadFailure() const override;

    // The run's history gives the field "VIA" (the card's copy number); it
    // must outlive the pipeline. Without one the field is empty.
    void setHistory(const CardHistory *history) { m_history = history; }

private:
    QByteArray photo(int record) const;

    const data::Query &m_rows;
    data::Connection &m_connection;
    mutable int m_photoRecord = -1;
    mutable QByteArray m_photo;
    mutable QString m_readFailure;
    const CardHistory *m_history = nullptr;
};

// The rest of a print run once `rows` is open: the template chosen for the
// print (Quorvel.ini [Modelos]) loaded from the data root's modelos folder into `report`, then the modal preview of one
// card per row, named in the outline by the holder's name. A photo that
// cannot be read while the cards are shown is told in the standard error box.
// Each job printed from it is kept in the print history (`batch`: as a
// batch's), where the register has one.
void previewCards(report::Report &report, const data::Query &rows, QWidget *parent, bool batch);

} // namespace quorvel::printing
