#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace quorvel::data {

class Connection;

// What went to the printer in one print job: the holders of its cards, in
// the order they were printed, and where, when and how.
struct PrintJob
{
    QList<qint64> codes;
    QDateTime handedOver;
    QString operatorName; // the system user
    QString desk;         // the machine's name
    bool batch = false;   // "Impressão Geral" rather than "Impressão Única"
    QString templateName; // the template file's name, as in modelos
    QString templateSha256; // of the bytes the cards were drawn from, in hex
    QString printerName;
};

// One card as the history keeps it.
struct IssuedCard
{
    qint64 code = 0;
    QString holderName; // as the register has it now; empty for a holder since removed
    QDateTime issued;
    QString operatorName;
    QString desk;
    bool batch = false;
    QString templateName;
    QString templateSha256;
    QString printerName;
    int copy = 0; // 1 for the first card of the holder, 2 for the second copy, ...
};

// A holder's last card: how many were issued, and when the last was.
struct LastIssue
{
    int copies = 0;
    QDateTime issued;
};

// The print history (table EMISSOES), beside the register on both engines.
// An older register without the table prints as before: nothing is kept.
class PrintHistory
{
public:
    // Whether the register has the table. Throws DatabaseError.
    static bool available(Connection &connection);

    // Writes one row per card of the job, in one transaction of the
    // connection's own: all of them or none. Each card's copy number is the
    // holder's next, counted inside the transaction, so that two desks
    // printing the same holder at once never give the same number. Returns
    // the numbers given, in the job's order. Throws DatabaseError.
    static QList<int> record(Connection &connection, const PrintJob &job);

    // A holder's issued cards, first copy first. Throws DatabaseError.
    static QList<IssuedCard> cardsOf(Connection &connection, qint64 code);

    // The last card of each of these holders that has one, read with one
    // statement for the whole run. Throws DatabaseError.
    static QHash<qint64, LastIssue> lastIssues(Connection &connection, const QList<qint64> &codes);

    // The cards issued on the days from `first` to `last`, both included, in
    // the order they were issued.
    static QList<IssuedCard> issuedBetween(Connection &connection, const QDate &first, const QDate &last);

    // "1ª", "2ª", ...
    static QString ordinal(int copy);

    // The names TIPO holds.
    static constexpr char kSingle[] = "UNICA";
    static constexpr char kBatch[] = "GERAL";
};

} // namespace quorvel::data
