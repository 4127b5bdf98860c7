#pragma once

#include <QList>

namespace quorvel::data {

class Connection;

// Marks the holders with these codes for the next batch print, in one
// transaction: all of them or, when a statement fails, none. Codes that are
// no longer in the register are passed over. Throws DatabaseError.
void markForPrinting(Connection &connection, const QList<qint64> &codes);

// Unmarks the holders with these codes, in one transaction as above, and
// returns how many holders are still marked after it. Throws DatabaseError.
qint64 unmarkPrinted(Connection &connection, const QList<qint64> &codes);

} // namespace quorvel::data
