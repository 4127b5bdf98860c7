#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/DatabaseError.h"
#include "data/SqliteDirect.h"
#include "data/Statements.h"

#include <functional>
#include <memory>

class QSqlError;

namespace quorvel::data {

class Connection;

// Column names of a result, looked up without regard to case.
class QueryFields
{
public:
    QueryFields() = default;
    explicit QueryFields(QStringList names);

    const QStringList &names() const { return m_names; }
    int count() const { return int(m_names.size()); }
    // -1 when the result has no such column.
    int indexOf(const QString &name) const;

private:
    QStringList m_names;
    QHash<QString, int> m_index; // key: name in lower case
};

// One row read into memory: the values in column order plus the shared
// field index. The typed accessors read the store's forms back.
class QueryRow
{
public:
    QueryRow() = default;
    QueryRow(std::shared_ptr<const QueryFields> fields, QList<QVariant> values);

    const QList<QVariant> &values() const { return m_values; }
    QVariant value(int column) const;
    // Throws DatabaseError when the result has no such field.
    QVariant value(const QString &field) const;

    bool isNull(const QString &field) const;
    qint64 integer(const QString &field) const;     // 64 bits: stored codes may exceed 32
    QString string(const QString &field) const;     // empty when null
    QDate date(const QString &field) const;         // "yyyy-MM-dd"; null QDate when empty or invalid
    bool boolean(const QString &field) const;       // true only for a stored number equal to 1
    QByteArray blob(const QString &field) const;

private:
    int column(const QString &field) const;

    std::shared_ptr<const QueryFields> m_fields;
    QList<QVariant> m_values;
};

// A statement with named parameters on a Connection (the data-access layer's
// query component). Parameters are ':' followed by [A-Za-z0-9_]+ outside quoted
// literals; a name used twice is one parameter; names match without regard to case.
// The typed setters decide the stored form. A statement runs only when every
// parameter has a value, and every failure throws DatabaseError with the engine's text.
// A text of the statement catalogue runs in its PostgreSQL form on a server
// connection (data/Statements.h); callers never see which engine answered.
// No Qt statement outlives a call, so the connection can be closed at any time.
class Query : public QObject
{
    Q_OBJECT

public:
    explicit Query(Connection *connection, const QString &name = {}, QObject *parent = nullptr);
    ~Query() override;

    Connection *connection() const { return m_connection; }
    void setConnection(Connection *connection);

    // Replaces the whole text: closes the query and forgets the parameter values.
    void setSql(const QString &text);
    const QString &sql() const { return m_sql; }

    // Parameter names as first written in the text, in order of first occurrence.
    QStringList paramNames() const;
    bool hasParam(const QString &name) const;
    bool isParamSet(const QString &name) const;
    // The value that will be bound (after the setter's conversion); invalid when unset.
    QVariant paramValue(const QString &name) const;

    // Each throws DatabaseError when the text has no parameter of that name.
    void setInteger(const QString &name, qint64 value);      // INTEGER, 64 bits
    void setString(const QString &name, const QString &value); // TEXT, trailing codes 0..32 removed, never NULL
    void setDate(const QString &name, const QDate &value);   // TEXT yyyy-MM-dd; an invalid date is refused
    void setBoolean(const QString &name, bool value);        // INTEGER 1 / 0
    void setBlob(const QString &name, const QByteArray &value); // BLOB, bytes unchanged, never NULL
    void setNull(const QString &name);                       // NULL, on purpose

    // Runs the statement and reads all its rows into memory.
    void open();
    // Runs the statement and hands each row to `sink` (its columns as UTF-8
    // text) instead of keeping it: for long lists that the caller keeps in a
    // compact form of its own. Where the build allows, SQLite is stepped
    // directly (data/SqliteDirect.h). The query is then open with the field
    // names and no rows held; afterOpen is sent as for open().
    using RowSink = std::function<void(const StreamRow &row)>;
    void openStreaming(const RowSink &sink);
    // Runs the statement for its effect; no rows. Returns the number of rows
    // it inserted, changed or deleted (-1 when the engine cannot tell).
    qint64 execute();
    // That number for the last statement run; -1 before any.
    qint64 rowsAffected() const { return m_rowsAffected; }
    // Compiles the statement against the database so that errors such as a
    // missing table surface now; execute() or open() then runs it.
    void prepare();
    void close();

    bool isActive() const { return m_active; }
    int rowCount() const { return int(m_rows.size()); }
    QStringList fieldNames() const { return m_fields ? m_fields->names() : QStringList(); }
    const QList<QueryRow> &rows() const { return m_rows; }
    // Throws DatabaseError for a row outside the result.
    const QueryRow &row(int i) const;
    QVariant value(int row, const QString &field) const;

Q_SIGNALS:
    // After open() has read the rows.
    void afterOpen();

private:
    struct Param
    {
        QString name;           // first spelling in the text
        QStringList spellings;  // every spelling used in the text, bound alike
        QVariant value;
        bool bound = false;
    };

    Param &param(const QString &name);
    const Param *findParam(const QString &name) const;
    void parseParams();
    void ensureReady() const;
    // The PostgreSQL form of the text when the connection is a server; null otherwise.
    const statements::PostgresForm *engineForm() const;
    // Throws the failure; a server connection found lost is reconnected by the next statement.
    [[noreturn]] void fail(const QSqlError &error) const;
    [[noreturn]] void failWith(DatabaseError error) const;
    void runStatement(bool readRows, const RowSink *sink = nullptr);
    using StreamFunction = void (*)(const QSqlDatabase &, const QString &, const QList<QPair<QString, QVariant>> &,
                                    const std::function<void(const QStringList &)> &,
                                    const std::function<void(const StreamRow &)> &);
    void streamWith(const StreamFunction &stream, const QString &text, const RowSink &sink, bool listedVersions);

    Connection *m_connection = nullptr;
    QString m_sql;
    QList<Param> m_params;
    std::shared_ptr<const QueryFields> m_fields;
    QList<QueryRow> m_rows;
    bool m_active = false;
    bool m_writeSent = false; // a write outside a transaction is with the server
    qint64 m_rowsAffected = -1;
};

} // namespace quorvel::data
