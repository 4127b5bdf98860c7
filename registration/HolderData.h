#pragma once

#include <QJsonArray>
#include <QString>

namespace quorvel::data {
class Connection;
}

// A holder's data on request (LGPD): everything the register keeps about one
// holder written out, and its erasure. Both refuse a record another desk
// changed since this desk read it, and both are noted in the change record in
// the same transaction.
namespace quorvel::registration {

struct HolderExport
{
    QString folder; // made for this export inside the folder chosen
    QString json;   // dados.json: every column, every issued card, every change of the holder
    QString photo;  // foto.jpg, the stored bytes; empty when there is no photo
    QString pdf;    // resumo.pdf, a readable summary in Portuguese
};

// Writes the holder's folder inside `parentFolder`. Throws Failure (DatabaseError
// of kind Conflict on a stale record); a failed export leaves no folder behind.
HolderExport exportHolder(data::Connection &connection, qint64 code, const QString &parentFolder);

// Erases names, CPF, RG, parents, photo and dates, and the mark; keeps the
// code (and, in their tables, the issued cards and the change record).
void anonymizeHolder(data::Connection &connection, qint64 code);

// What NOME reads after the erasure (the column takes no null).
inline constexpr char kAnonymousName[] = "TITULAR ANONIMIZADO";

// The holder's issued cards, read from the print history's table when the
// register has it; empty otherwise.
QJsonArray issuedCards(data::Connection &connection, qint64 code);

} // namespace quorvel::registration
