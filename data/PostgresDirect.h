#pragma once

#include "data/SqliteDirect.h"

class QSqlDatabase;

namespace quorvel::data {

// Runs a list statement with libpq's own calls on the session Qt's PostgreSQL
// driver opened, and hands each row's text to the sink as the server sent it.
// Qt's driver fetches a forward-only result one row at a time and turns every
// value into a QVariant, which costs many times the transfer on a long list.
// Only sound when the driver's libpq is ours (checked at run time) and the
// session speaks UTF-8 with ISO dates, as Qt's driver sets it up.
namespace pg_direct {

bool compiledIn();
bool available(const QSqlDatabase &db);

// `sql` is PostgreSQL's text with ":name" parameters; each takes the value of
// that spelling in `values` (one left without a value is refused). Throws
// DatabaseError with the server's text and SQLSTATE.
void stream(const QSqlDatabase &db, const QString &sql, const QList<QPair<QString, QVariant>> &values,
            const std::function<void(const QStringList &)> &fields,
            const std::function<void(const StreamRow &)> &sink);

} // namespace pg_direct

} // namespace quorvel::data
