#pragma once

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QSqlDatabase;

namespace quorvel::data {

// One row of a streamed result: each column as UTF-8 text (numbers in the
// text form QVariant::toString gives them), or null. The views live until
// the next row.
class StreamRow
{
public:
    // False for NULL; otherwise the text.
    virtual bool read(int column, QByteArrayView *text) const = 0;

protected:
    ~StreamRow() = default;
};

// Steps a statement with SQLite's own API on the connection Qt's driver opened.
// Qt's driver wraps every value of every row in a QVariant and a QSqlRecord,
// which costs several times the stepping itself on a long list. This is only
// sound when our binary and Qt's driver use one and the same SQLite library:
// the build switch QUORVEL_SQLITE_DIRECT says so (the system's SQLite, as on
// Debian), and available() checks at run time that the driver's library is
// ours. Elsewhere (Windows: Qt's driver carries a copy of its own) the caller
// keeps to QSqlQuery.
namespace sqlite_direct {

// Whether this build has the direct path at all.
bool compiledIn();
bool available(const QSqlDatabase &db);
// Whether the SQLite functions reached through the shared object that holds
// `inDriver` are the very ones this program calls; false when that cannot be told.
bool sameLibraryAs(const void *inDriver);

// Prepares `sql` on db, binds each SQLite parameter ":name" to the value of
// that spelling in `values` (one left without a value is refused), hands the
// column names to `fields` before the first row and each row to `sink`.
// Every failure throws DatabaseError with SQLite's text.
void stream(const QSqlDatabase &db, const QString &sql, const QList<QPair<QString, QVariant>> &values,
            const std::function<void(const QStringList &)> &fields,
            const std::function<void(const StreamRow &)> &sink);

} // namespace sqlite_direct

} // namespace quorvel::data
