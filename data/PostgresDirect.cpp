/*
 * Implements pg_direct on the PGconn held by Qt's PostgreSQL driver when built with
 * QUORVEL_PG_DIRECT; otherwise compiledIn and available return false and stream throws. available
 * checks for an open session, the same libpq in the driver and here, no command in progress, and a
 * UTF-8 session with ISO dates; stream itself checks only for a handle. stream rewrites ":name"
 * parameters as "$n" and binds the values as text. It runs the statement once with PQexecParams,
 * passes the column names to fields, then passes each row to sink through one reused ResultRow.
 */
#include "data/PostgresDirect.h"

#include "data/DatabaseError.h"
#include "data/LoadedLibrary.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlDriver>

#ifdef QUORVEL_PG_DIRECT
#include <libpq-fe.h>
#endif

#include <memory>
#include <vector>

namespace quorvel::data::pg_direct {

#ifdef QUORVEL_PG_DIRECT

namespace {

// Null when the database is invalid, closed or driverless, or when the driver's handle is not a
// PGconn pointer; the variant's data is read as that pointer.
PGconn *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // Qt's driver names the type by libpq's struct ("pg_conn*").
    if (!v.isValid() || (qstrcmp(v.typeName(), "pg_conn*") != 0 && qstrcmp(v.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

bool sameLibrary(const QSqlDatabase &db)
{
    // Computed once, on the first call, from that call's database; every later call returns the
    // same answer.
    static const bool answer = [&db] {
        // The pointer stored at the start of the driver object is handed over as an address lying
        // inside the module that holds the driver's code.
        const void *inDriver = *reinterpret_cast<const void *const *>(db.driver());
        // A function both the driver and this code call: on Windows only what
        // a module imports itself can be asked of it.
        return sameFunctionAs(inDriver, "PQgetvalue", reinterpret_cast<const void *>(&PQgetvalue));
    }();
    return answer;
}

// The text as the server sends it only matches what Qt's driver reads when
// the session is the one the driver set up.
bool sessionAsQtSetsIt(PGconn *conn)
{
    const char *encoding = PQparameterStatus(conn, "client_encoding");
    const char *dates = PQparameterStatus(conn, "DateStyle");
    // Qt's driver asks for 'UNICODE', the server's other name for UTF8.
    const bool utf8 = encoding && (qstricmp(encoding, "UTF8") == 0 || qstricmp(encoding, "UNICODE") == 0);
    // DateStyle is accepted when it starts with "ISO", so "ISO, MDY" and "ISO, DMY" both pass.
    return utf8 && dates && qstrncmp(dates, "ISO", 3) == 0;
}

struct Result
{
    PGresult *r = nullptr;
    // Frees the result on every exit from stream, including the throws after PQexecParams.
    ~Result() { PQclear(r); }
};

// ":name" → "$n", outside quotes, leaving "::type" casts alone; the spellings in order.
QByteArray numbered(const QByteArray &sql, QList<QByteArray> *names)
{
    // Example: "SELECT :a, :b::int, :a" becomes "SELECT $1, $2::int, $1" with names [a, b]; a
    // repeated name reuses its number, and the "::" after b is copied as a cast.
    QByteArray out;
    out.reserve(sql.size());
    const auto isNameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    char quote = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const char c = sql.at(i);
        // Inside a quote everything is copied until the same quote character returns, so ":x" in a
        // string literal or quoted identifier is left as text.
        if (quote) {
            out.append(c);
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out.append(c);
        } else if (c == ':' && i + 1 < sql.size() && sql.at(i + 1) == ':') {
            out.append("::");
            ++i;
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            const QByteArray name = sql.mid(i + 1, end - i - 1);
            qsizetype n = names->indexOf(name);
            if (n < 0) {
                names->append(name);
                n = names->size() - 1;
            }
            out.append('$').append(QByteArray::number(n + 1));
            // Moves to the last name character; the loop's increment then resumes right after the
            // name.
            i = end - 1;
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray textOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Sent as "1"/"0", which PostgreSQL accepts as boolean text.
        return v.toBool() ? "1" : "0";
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toUtf8();
    default:
        return v.toString().toUtf8();
    }
}

class ResultRow final : public StreamRow
{
public:
    explicit ResultRow(const PGresult *r) : m_r(r) {}
    int row = 0;

    bool read(int column, QByteArrayView *text) const override
    {
        // A SQL NULL is reported as false, so it stays distinct from an empty string, which
        // returns true with an empty view.
        if (PQgetisnull(m_r, row, column))
            return false;
        *text = QByteArrayView(PQgetvalue(m_r, row, column), PQgetlength(m_r, row, column));
        return true;
    }

private:
    const PGresult *m_r;
};

} // namespace

bool compiledIn()
{
    return true;
}

bool available(const QSqlDatabase &db)
{
    PGconn *conn = handleOf(db);
    // PQTRANS_ACTIVE means a command is still running on the connection, which a second command
    // must not interrupt.
    return conn && sameLibrary(db) && PQstatus(conn) == CONNECTION_OK
           && PQtransactionStatus(conn) != PQTRANS_ACTIVE && sessionAsQtSetsIt(conn);
}

void stream(const QSqlDatabase &db, const QString &sql, const QList<QPair<QString, QVariant>> &values,
            const std::function<void(const QStringList &)> &fields,
            const std::function<void(const StreamRow &)> &sink)
{
    PGconn *conn = handleOf(db);
    if (!conn)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    QList<QByteArray> names;
    const QByteArray text = numbered(sql.toUtf8(), &names);
    // Both vectors are sized once and never grow, so the pointers in params keep pointing into
    // texts until PQexecParams runs.
    std::vector<QByteArray> texts(size_t(names.size()));
    std::vector<const char *> params(size_t(names.size()), nullptr);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QVariant *value = nullptr;
        // The first pair whose name matches wins; pairs naming no parameter in the statement are
        // ignored.
        for (const auto &[n, v] : values) {
            if (n.toUtf8() == names.at(i)) {
                value = &v;
                break;
            }
        }
        if (!value)
            throw DatabaseError(QStringLiteral("O parâmetro \":%1\" não recebeu valor.").arg(QString::fromUtf8(names.at(i))));
        // A null value leaves its slot null, which libpq sends as SQL NULL.
        if (!value->isNull()) {
            texts[size_t(i)] = textOf(*value);
            params[size_t(i)] = texts[size_t(i)].constData();
        }
    }

    Result result;
    // Null parameter types let the server infer them; the final 0 asks for text results, which is
    // what ResultRow hands out.
    result.r = PQexecParams(conn, text.constData(), int(names.size()), nullptr, params.data(), nullptr, nullptr, 0);
    if (PQresultStatus(result.r) != PGRES_TUPLES_OK) {
        const char *state = result.r ? PQresultErrorField(result.r, PG_DIAG_SQLSTATE) : nullptr;
        // A null result (e.g. out of memory) has no result message, so the connection's message is
        // used instead.
        QString message = QString::fromUtf8(result.r ? PQresultErrorMessage(result.r) : PQerrorMessage(conn));
        if (message.trimmed().isEmpty())
            message = QString::fromUtf8(PQerrorMessage(conn));
        DatabaseError e = DatabaseError::fromServerText(message, state ? QString::fromLatin1(state) : QString());
        // A lost connection is reported as a connection error whatever the server text suggested.
        if (PQstatus(conn) != CONNECTION_OK && e.kind() != DatabaseError::Kind::Connection)
            e = DatabaseError(e.message(), e.nativeCode(), DatabaseError::Kind::Connection);
        throw e;
    }

    const int columns = PQnfields(result.r);
    QStringList columnNames;
    columnNames.reserve(columns);
    for (int c = 0; c < columns; ++c)
        columnNames.append(QString::fromUtf8(PQfname(result.r, c)));
    fields(columnNames);
    ResultRow row(result.r);
    const int rows = PQntuples(result.r);
    // The text views a sink receives point into the result, which is cleared when stream returns;
    // they must not be kept past the call.
    for (row.row = 0; row.row < rows; ++row.row)
        sink(row);
}

#else

bool compiledIn()
{
    return false;
}

bool available(const QSqlDatabase &)
{
    return false;
}

void stream(const QSqlDatabase &, const QString &, const QList<QPair<QString, QVariant>> &,
            const std::function<void(const QStringList &)> &, const std::function<void(const StreamRow &)> &)
{
    throw DatabaseError(QStringLiteral("Leitura direta do PostgreSQL indisponível nesta compilação."));
}

#endif

} // namespace quorvel::data::pg_direct
