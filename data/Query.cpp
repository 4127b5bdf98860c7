#include "data/Query.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PostgresDirect.h"
#include "data/Statements.h"
#include "data/WaitCursor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSqlRecord>

#include <algorithm>

namespace quorvel::data {

namespace {

bool isNameChar(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Named parameters in the order written, read the way Qt reads them (quoted
// '...', "...", `...` and [...] are skipped; "::" starts no parameter), so that
// every name found here is one Qt can bind.
QStringList placeholdersIn(const QString &sql)
{
    QStringList found;
    const qsizetype n = sql.size();
    QChar closing;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = sql.at(i);
        if (!closing.isNull()) {
            if (ch == closing) {
                if (closing == u']' && i + 1 < n && sql.at(i + 1) == u']')
                    ++i;
                else
                    closing = QChar();
            }
            continue;
        }
        if (ch == u'\'' || ch == u'"' || ch == u'`') {
            closing = ch;
        } else if (ch == u'[') {
            closing = u']';
        } else if (ch == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < n && isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            found.append(sql.mid(i + 1, end - i - 1));
            i = end - 1;
        }
    }
    return found;
}

// Whether anything but blanks follows a ';' outside quoted text. Qt's
// PostgreSQL driver sends a prepared text through PQexec, which would run a
// second command as it stands.
bool hasSecondStatement(const QString &sql)
{
    const qsizetype n = sql.size();
    QChar closing;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = sql.at(i);
        if (!closing.isNull()) {
            if (ch == closing)
                closing = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"') {
            closing = ch;
        } else if (ch == u';') {
            for (qsizetype j = i + 1; j < n; ++j) {
                if (!sql.at(j).isSpace() && sql.at(j) != u';')
                    return true;
            }
            return false;
        }
    }
    return false;
}

QString trimmedRight(const QString &value)
{
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1).unicode() <= 32)
        --end;
    // Qt binds a null QString as NULL; an empty value must be stored as empty text.
    QString result = value.left(end);
    if (result.isNull())
        result = QString::fromLatin1("", 0);
    return result;
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// SQL NULL arrives as a null QVariant. Not the contained value's isNull(): an
// empty blob comes back from QSQLITE as a null QByteArray, yet it is no NULL.
bool isNullValue(const QVariant &v)
{
    return v.isNull();
}

constexpr char kConflictMessage[] = "O registro foi alterado em outra estação; consulte-o novamente.";

// INSERT, UPDATE or DELETE: a statement that may have been committed when its reply is lost.
bool isWriteStatement(const QString &sql)
{
    const QString first = sql.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0).toUpper();
    return first == QLatin1String("INSERT") || first == QLatin1String("UPDATE") || first == QLatin1String("DELETE");
}

// A row of QSqlQuery seen as text, for builds that cannot step SQLite directly.
class QtStreamRow final : public StreamRow
{
public:
    QtStreamRow(const QSqlQuery &q, int columns) : m_q(q), m_text(columns) {}

    bool read(int column, QByteArrayView *text) const override
    {
        const QVariant v = m_q.value(column);
        if (v.isNull())
            return false;
        m_text[column] = v.toString().toUtf8();
        *text = m_text.at(column);
        return true;
    }

private:
    const QSqlQuery &m_q;
    mutable QList<QByteArray> m_text;
};

} // namespace

// ---------------------------------------------------------------------------

QueryFields::QueryFields(QStringList names) : m_names(std::move(names))
{
    for (int i = 0; i < m_names.size(); ++i) {
        const QString key = m_names.at(i).toLower();
        if (!m_index.contains(key)) // the first of equal names wins, as in SQL
            m_index.insert(key, i);
    }
}

int QueryFields::indexOf(const QString &name) const
{
    return m_index.value(name.toLower(), -1);
}

// ---------------------------------------------------------------------------

QueryRow::QueryRow(std::shared_ptr<const QueryFields> fields, QList<QVariant> values)
    : m_fields(std::move(fields)), m_values(std::move(values))
{
}

int QueryRow::column(const QString &field) const
{
    const int i = m_fields ? m_fields->indexOf(field) : -1;
    if (i < 0 || i >= m_values.size())
        throw DatabaseError(QStringLiteral("Campo \"%1\" não encontrado.").arg(field));
    return i;
}

QVariant QueryRow::value(int column) const
{
    return m_values.value(column);
}

QVariant QueryRow::value(const QString &field) const
{
    return m_values.at(column(field));
}

bool QueryRow::isNull(const QString &field) const
{
    return isNullValue(value(field));
}

qint64 QueryRow::integer(const QString &field) const
{
    return value(field).toLongLong();
}

QString QueryRow::string(const QString &field) const
{
    const QVariant v = value(field);
    return isNullValue(v) ? QString() : v.toString();
}

QDate QueryRow::date(const QString &field) const
{
    const QVariant v = value(field);
    if (isNullValue(v))
        return {};
    const QString text = v.toString();
    QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A value written by another tool may carry a time part.
    if (!d.isValid() && text.size() > 10 && (text.at(10) == u' ' || text.at(10) == u'T'))
        d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return d;
}

bool QueryRow::boolean(const QString &field) const
{
    const QVariant v = value(field);
    if (isNullValue(v) || !isNumber(v))
        return false;
    return v.typeId() == QMetaType::Double ? v.toDouble() == 1.0 : v.toLongLong() == 1;
}

QByteArray QueryRow::blob(const QString &field) const
{
    const QVariant v = value(field);
    return isNullValue(v) ? QByteArray() : v.toByteArray();
}

// ---------------------------------------------------------------------------

Query::Query(Connection *connection, const QString &name, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(name);
}

Query::~Query() = default;

void Query::setConnection(Connection *connection)
{
    close();
    m_connection = connection;
}

void Query::setSql(const QString &text)
{
    close();
    m_sql = text;
    parseParams();
}

void Query::parseParams()
{
    m_params.clear();
    const QStringList spellings = placeholdersIn(m_sql);
    for (const QString &spelling : spellings) {
        auto it = std::find_if(m_params.begin(), m_params.end(), [&](const Param &p) {
            return p.name.compare(spelling, Qt::CaseInsensitive) == 0;
        });
        if (it == m_params.end()) {
            m_params.append(Param{spelling, {spelling}, {}, false});
        } else if (!it->spellings.contains(spelling)) {
            it->spellings.append(spelling);
        }
    }
}

QStringList Query::paramNames() const
{
    QStringList names;
    names.reserve(m_params.size());
    for (const Param &p : m_params)
        names.append(p.name);
    return names;
}

const Query::Param *Query::findParam(const QString &name) const
{
    for (const Param &p : m_params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

Query::Param &Query::param(const QString &name)
{
    if (const Param *p = findParam(name))
        return const_cast<Param &>(*p);
    throw DatabaseError(QStringLiteral("Parâmetro \"%1\" não encontrado no comando de \"%2\".")
                            .arg(name, objectName()));
}

bool Query::hasParam(const QString &name) const
{
    return findParam(name) != nullptr;
}

bool Query::isParamSet(const QString &name) const
{
    const Param *p = findParam(name);
    return p && p->bound;
}

QVariant Query::paramValue(const QString &name) const
{
    const Param *p = findParam(name);
    return p && p->bound ? p->value : QVariant();
}

void Query::setInteger(const QString &name, qint64 value)
{
    Param &p = param(name);
    p.value = QVariant(qlonglong(value));
    p.bound = true;
}

void Query::setString(const QString &name, const QString &value)
{
    Param &p = param(name);
    p.value = QVariant(trimmedRight(value));
    p.bound = true;
}

void Query::setDate(const QString &name, const QDate &value)
{
    Param &p = param(name);
    if (!value.isValid())
        throw DatabaseError(QStringLiteral("Data inválida para o parâmetro \"%1\".").arg(p.name));
    p.value = QVariant(value.toString(QStringLiteral("yyyy-MM-dd")));
    p.bound = true;
}

void Query::setBoolean(const QString &name, bool value)
{
    Param &p = param(name);
    p.value = QVariant(int(value ? 1 : 0));
    p.bound = true;
}

void Query::setBlob(const QString &name, const QByteArray &value)
{
    Param &p = param(name);
    // A null QByteArray would be bound as NULL; an empty photo stays an empty blob.
    p.value = QVariant(value.isNull() ? QByteArray("", 0) : value);
    p.bound = true;
}

void Query::setNull(const QString &name)
{
    Param &p = param(name);
    p.value = QVariant();
    p.bound = true;
}

void Query::ensureReady() const
{
    if (!m_connection)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    // A server connection lost by an earlier command is opened again here.
    m_connection->ensureUsable();
    if (!m_connection->isOpen())
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    if (m_sql.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("O comando de \"%1\" está vazio.").arg(objectName()));
    // One statement a run on every engine, as Qt's SQLite driver allows.
    if (hasSecondStatement(m_sql))
        throw DatabaseError(QStringLiteral("Unable to execute multiple statements at a time"));
}

const statements::PostgresForm *Query::engineForm() const
{
    return m_connection && m_connection->engine() == Engine::PostgreSQL ? statements::postgresForm(m_sql) : nullptr;
}

void Query::fail(const QSqlError &error) const
{
    failWith(DatabaseError::fromSqlError(error, m_connection->engine()));
}

void Query::failWith(DatabaseError e) const
{
    if (m_connection->checkAfterFailure() && e.kind() != DatabaseError::Kind::Connection)
        e = DatabaseError(e.message(), e.nativeCode(), DatabaseError::Kind::Connection);
    if (e.kind() == DatabaseError::Kind::Connection && m_connection->engine() == Engine::PostgreSQL) {
        // The server may have committed a write whose reply never came back.
        if (m_writeSent)
            throw DatabaseError(e.message() + QStringLiteral(" (conexão com o servidor perdida; pode não ter sido "
                                                             "gravado; consulte o registro. O próximo comando tenta "
                                                             "reconectar.)"),
                                e.nativeCode(), e.kind());
        throw DatabaseError(e.message() + QStringLiteral(" (conexão com o servidor perdida; nada foi gravado. "
                                                         "O próximo comando tenta reconectar.)"),
                            e.nativeCode(), e.kind());
    }
    throw e;
}

void Query::runStatement(bool readRows, const RowSink *sink)
{
    close();
    m_writeSent = false;
    m_rowsAffected = -1;
    ensureReady();
    // QSQLITE would bind a parameter without a value as NULL without a word.
    for (const Param &p : std::as_const(m_params)) {
        if (!p.bound)
            throw DatabaseError(QStringLiteral("O parâmetro \"%1\" não recebeu valor.").arg(p.name));
    }

    WaitCursor wait;
    if (sink && sqlite_direct::available(m_connection->database())) {
        streamWith(sqlite_direct::stream, m_sql, *sink, false);
        return;
    }

    using statements::RowVersions;
    const statements::PostgresForm *pg = engineForm();
    const RowVersions versions = pg ? pg->versions : RowVersions::None;
    QString text = pg ? QString::fromUtf8(pg->text) : m_sql;
    std::optional<qint64> code;
    if (const Param *id = findParam(QStringLiteral("ID")); id && id->bound && !isNullValue(id->value))
        code = id->value.toLongLong();
    if (versions == RowVersions::Listed)
        m_connection->clearListedVersions();
    if (sink && pg && (versions == RowVersions::None || versions == RowVersions::Listed)
        && pg_direct::available(m_connection->database())) {
        streamWith(pg_direct::stream, text, *sink, versions == RowVersions::Listed);
        return;
    }
    std::optional<QString> heldVersion;
    if (pg && pg->checkedText && code) {
        heldVersion = pg->listedVersion ? m_connection->listedVersion(*code) : m_connection->rowVersion(*code);
        // A version this desk never read (or lost with an undone statement)
        // cannot show that the row is unchanged.
        if (!heldVersion)
            throw DatabaseError(QString::fromUtf8(kConflictMessage), QString(), DatabaseError::Kind::Conflict);
        text = QString::fromUtf8(pg->checkedText);
    }

    QSqlQuery q(m_connection->database());
    q.setForwardOnly(true);
    // Once a write outside a transaction has gone to the server, a lost reply
    // leaves open whether it was committed.
    const bool write = !m_connection->inTransaction() && isWriteStatement(m_sql);
    if (m_params.isEmpty()) {
        // Nothing to bind: run as it stands. PostgreSQL prepares no table definitions.
        m_writeSent = write;
        if (!q.exec(text))
            fail(q.lastError());
    } else {
        if (!q.prepare(text))
            fail(q.lastError());
        for (const Param &p : std::as_const(m_params)) {
            for (const QString &spelling : p.spellings)
                q.bindValue(QStringLiteral(":") + spelling, p.value);
        }
        if (heldVersion)
            q.bindValue(QStringLiteral(":ROW_VERSION"), *heldVersion);
        m_writeSent = write;
        if (!q.exec())
            fail(q.lastError());
    }
    m_writeSent = false;
    // Rows the statement changed: SQLite's sqlite3_changes, the server's command tag.
    m_rowsAffected = q.numRowsAffected();

    if (versions == RowVersions::Written || versions == RowVersions::Refreshed || heldVersion) {
        bool written = false;
        qint64 returned = 0;
        while (q.next()) {
            written = true;
            ++returned;
            if (versions == RowVersions::Written) {
                const qint64 row = q.value(0).toLongLong();
                const QString after = q.value(1).toString();
                // The list showed the row as the form did: it still shows this desk's own save.
                if (heldVersion && m_connection->listedVersion(row) == heldVersion)
                    m_connection->setListedVersion(row, after);
                m_connection->setRowVersion(row, after);
            } else if (versions == RowVersions::Refreshed) {
                m_connection->refreshRowVersion(q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString());
            }
        }
        if (q.lastError().type() != QSqlError::NoError)
            fail(q.lastError());
        // Read row by row, the server's count comes only after the rows: they are the count.
        m_rowsAffected = returned;
        if (heldVersion && !written)
            throw DatabaseError(QString::fromUtf8(kConflictMessage), QString(), DatabaseError::Kind::Conflict);
    }
    if (versions == RowVersions::Forgotten && code)
        m_connection->forgetRowVersion(*code);
    if (!readRows) {
        q.finish();
        return;
    }

    const QSqlRecord record = q.record();
    QStringList names;
    names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i));
    // The row's version is kept by the connection, not shown in the result.
    const int versionColumn =
        versions == RowVersions::Read || versions == RowVersions::Listed ? int(names.size()) - 1 : -1;
    const int codeColumn = versionColumn >= 0 ? int(names.indexOf(QStringLiteral("ID"))) : -1;
    if (versionColumn >= 0)
        names.removeLast();
    auto fields = std::make_shared<const QueryFields>(names);

    QList<QueryRow> rows;
    const int columns = int(names.size());
    if (sink) {
        m_fields = fields; // the sink may ask for the field names
        const QtStreamRow row(q, columns);
        while (q.next()) {
            if (versionColumn >= 0 && codeColumn >= 0)
                m_connection->setListedVersion(q.value(codeColumn).toLongLong(), q.value(versionColumn).toString());
            (*sink)(row);
        }
    }
    while (!sink && q.next()) {
        QList<QVariant> values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values.append(q.value(c));
        if (versionColumn >= 0 && codeColumn >= 0) {
            if (versions == RowVersions::Listed)
                m_connection->setListedVersion(q.value(codeColumn).toLongLong(), q.value(versionColumn).toString());
            else
                m_connection->setRowVersion(q.value(codeColumn).toLongLong(), q.value(versionColumn).toString());
        }
        rows.append(QueryRow(fields, std::move(values)));
    }
    // A step can fail after some rows (a lock met half-way, a damaged page).
    if (q.lastError().type() != QSqlError::NoError) {
        m_fields.reset();
        fail(q.lastError());
    }
    q.finish();

    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_active = true;
}

// A list read with the engine's own library: the rows go to the sink, the
// query is open with the field names and keeps no rows.
void Query::streamWith(const StreamFunction &stream, const QString &text, const RowSink &sink, bool listedVersions)
{
    // The last column, the row's version, is kept by the connection; the
    // sink is given the field names without it and never reads it.
    int codeColumn = -1;
    int versionColumn = -1;
    QList<QPair<QString, QVariant>> values;
    for (const Param &p : std::as_const(m_params)) {
        for (const QString &spelling : p.spellings)
            values.append({spelling, p.value});
    }
    try {
        stream(
            m_connection->database(), text, values,
            [&](const QStringList &names) {
                QStringList shown = names;
                if (listedVersions && !shown.isEmpty()) {
                    shown.removeLast();
                    versionColumn = int(shown.size());
                    codeColumn = int(shown.indexOf(QStringLiteral("ID")));
                }
                m_fields = std::make_shared<const QueryFields>(shown);
            },
            [&](const StreamRow &row) {
                QByteArrayView codeText;
                QByteArrayView versionText;
                if (codeColumn >= 0 && row.read(codeColumn, &codeText) && row.read(versionColumn, &versionText))
                    m_connection->setListedVersion(codeText.toByteArray().toLongLong(),
                                                   QString::fromUtf8(versionText.toByteArray()));
                sink(row);
            });
    } catch (const DatabaseError &e) {
        m_fields.reset();
        failWith(e); // a server connection lost here is reopened by the next command
    } catch (...) {
        m_fields.reset();
        throw;
    }
    m_rows.clear();
    m_active = true;
}

void Query::open()
{
    runStatement(true);
    Q_EMIT afterOpen();
}

void Query::openStreaming(const RowSink &sink)
{
    runStatement(true, &sink);
    Q_EMIT afterOpen();
}

qint64 Query::execute()
{
    runStatement(false);
    return m_rowsAffected;
}

void Query::prepare()
{
    close();
    ensureReady();
    WaitCursor wait;
    const statements::PostgresForm *pg = engineForm();
    QSqlQuery q(m_connection->database());
    if (!q.prepare(pg ? QString::fromUtf8(pg->text) : m_sql))
        fail(q.lastError());
    q.finish();
}

void Query::close()
{
    m_active = false;
    m_rows.clear();
    m_fields.reset();
}

const QueryRow &Query::row(int i) const
{
    if (i < 0 || i >= m_rows.size())
        throw DatabaseError(QStringLiteral("Linha %1 fora do resultado de \"%2\" (%3 linhas).")
                                .arg(i)
                                .arg(objectName())
                                .arg(m_rows.size()));
    return m_rows.at(i);
}

QVariant Query::value(int row, const QString &field) const
{
    return this->row(row).value(field);
}

} // namespace quorvel::data
