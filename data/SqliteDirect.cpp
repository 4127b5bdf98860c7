#include "data/SqliteDirect.h"

#include "data/DatabaseError.h"
#include "data/DatabaseSettings.h"
#include "data/LoadedLibrary.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#ifdef QUORVEL_SQLITE_DIRECT
#include <sqlite3.h>
#endif

#include <cctype>

namespace quorvel::data::sqlite_direct {

#ifdef QUORVEL_SQLITE_DIRECT

namespace {

sqlite3 *handleOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The driver's SQLite functions are this program's own: resolved through the
// driver's shared object, they live in the same library as the ones we call.
// Two copies of one release (a driver that carries its own) look alike in
// every answer they give, so only where the code lives tells them apart.
// Asked once per process.
bool sameLibrary(const QSqlDatabase &db)
{
    static const bool answer = [&db] {
        // Any address inside the driver's object: its table of virtual functions.
        const void *inDriver = *reinterpret_cast<const void *const *>(db.driver());
        if (!sameLibraryAs(inDriver))
            return false;
        QSqlQuery q(db);
        return q.exec(QStringLiteral("SELECT sqlite_source_id()")) && q.next()
               && q.value(0).toString() == QString::fromUtf8(sqlite3_sourceid());
    }();
    return answer;
}

[[noreturn]] void fail(sqlite3 *db, int rc)
{
    throw DatabaseError::fromEngine(Engine::SQLite, QString::fromUtf8(sqlite3_errmsg(db)), QString::number(rc));
}

struct Statement
{
    sqlite3_stmt *st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

// Reads the current row's values. The connection's mutex is held by the
// stepping loop, which makes the values sqlite3_column_value returns
// protected, so the sqlite3_value_* calls are sound; they spare the lock and
// unlock that every sqlite3_column_* call costs.
class DirectRow final : public StreamRow
{
public:
    explicit DirectRow(sqlite3_stmt *st) : m_st(st) {}

    bool read(int column, QByteArrayView *text) const override
    {
        sqlite3_value *v = sqlite3_column_value(m_st, column);
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return false;
        case SQLITE_FLOAT:
            // As QVariant(double).toString() writes it ("1", not SQLite's "1.0").
            m_number = QByteArray::number(sqlite3_value_double(v), 'g', QLocale::FloatingPointShortest);
            *text = m_number;
            return true;
        case SQLITE_BLOB: {
            // Qt's driver hands a BLOB over as bytes, and the list reads them
            // as UTF-8 the way Qt does.
            const auto *p = static_cast<const char *>(sqlite3_value_blob(v));
            *text = QByteArrayView(p, p ? sqlite3_value_bytes(v) : 0);
            if (!text->isValidUtf8()) {
                m_number = QString::fromUtf8(*text).toUtf8();
                *text = m_number;
            }
            return true;
        }
        default: {
            const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
            *text = QByteArrayView(p, p ? sqlite3_value_bytes(v) : 0);
            if (!text->isValidUtf8()) {
                // Qt's driver reads text as UTF-16, converted by SQLite in its
                // own way; bytes that are not UTF-8 read the same here.
                const auto *wide = static_cast<const char16_t *>(sqlite3_value_text16(v));
                m_number = QStringView(wide, wide ? sqlite3_value_bytes16(v) / 2 : 0).toUtf8();
                *text = m_number;
            }
            return true;
        }
        }
    }

private:
    sqlite3_stmt *m_st;
    mutable QByteArray m_number;
};

struct DbLock
{
    sqlite3_mutex *m;
    explicit DbLock(sqlite3 *db) : m(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m); } // null mutex: a no-op
    ~DbLock() { sqlite3_mutex_leave(m); }
};

void bind(sqlite3 *db, sqlite3_stmt *st, int index, const QVariant &v)
{
    int rc = SQLITE_OK;
    if (v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            rc = sqlite3_bind_blob64(st, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        fail(db, rc);
}

} // namespace

bool sameLibraryAs(const void *inDriver)
{
    return sameFunctionAs(inDriver, "sqlite3_prepare_v2", reinterpret_cast<const void *>(&sqlite3_prepare_v2));
}

bool compiledIn()
{
    return true;
}

bool available(const QSqlDatabase &db)
{
    return handleOf(db) != nullptr && sameLibrary(db);
}

void stream(const QSqlDatabase &database, const QString &sql, const QList<QPair<QString, QVariant>> &values,
            const std::function<void(const QStringList &)> &fields,
            const std::function<void(const StreamRow &)> &sink)
{
    sqlite3 *db = handleOf(database);
    if (!db)
        throw DatabaseError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    Statement s;
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &s.st, &tail);
    if (rc != SQLITE_OK)
        fail(db, rc);
    if (!s.st) // only blanks or comments: no statement, no rows
        throw DatabaseError(QStringLiteral("O comando está vazio."));
    // One statement a run, as Qt's driver allows: nothing may ride along after it.
    for (const char *c = tail; c && *c; ++c) {
        if (!std::isspace(static_cast<unsigned char>(*c)) && *c != ';')
            throw DatabaseError(QStringLiteral("Unable to execute multiple statements at a time"));
    }

    const int count = sqlite3_bind_parameter_count(s.st);
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(s.st, i);
        const QString spelling = name && name[0] == ':' ? QString::fromUtf8(name + 1) : QString();
        const QVariant *value = nullptr;
        for (const auto &[n, v] : values) {
            if (!spelling.isEmpty() && n == spelling) {
                value = &v;
                break;
            }
        }
        // SQLite would step an unbound parameter as NULL without a word.
        if (!value)
            throw DatabaseError(QStringLiteral("O parâmetro \"%1\" não recebeu valor.")
                                    .arg(name ? QString::fromUtf8(name) : QStringLiteral("?%1").arg(i)));
        bind(db, s.st, i, *value);
    }

    const int columns = sqlite3_column_count(s.st);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(s.st, c)));
    fields(names);

    const DirectRow row(s.st);
    {
        const DbLock lock(db);
        while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
            sink(row);
    }
    // A step can fail after some rows (a lock met half-way, a damaged page).
    if (rc != SQLITE_DONE)
        fail(db, rc);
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

bool sameLibraryAs(const void *)
{
    return false;
}

void stream(const QSqlDatabase &, const QString &, const QList<QPair<QString, QVariant>> &,
            const std::function<void(const QStringList &)> &, const std::function<void(const StreamRow &)> &)
{
    throw DatabaseError(QStringLiteral("Leitura direta do SQLite indisponível nesta compilação."));
}

#endif

} // namespace quorvel::data::sqlite_direct
