#pragma once

#include <QDate>
#include <QList>

namespace quorvel::data {

class Connection;

// Marks the holders with these codes for the next batch print, in one
// transaction: all of them or, when a statement fails, none. Codes that are
// no longer in the register, and holders already marked, are passed over.
// Returns how many holders it marked. Throws DatabaseError.
qint64 markForPrinting(Connection &connection, const QList<qint64> &codes);

// Marks every holder whose validity has passed or ends by `limit` (the
// renewals' list), in one statement; returns how many it marked. Throws DatabaseError.
qint64 markRenewals(Connection &connection, const QDate &limit);

// Unmarks the holders with these codes, in one transaction as above, and
// returns how many holders are still marked after it. Throws DatabaseError.
qint64 unmarkPrinted(Connection &connection, const QList<qint64> &codes);

} // namespace quorvel::data
