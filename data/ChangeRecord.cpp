/*
 * Builds, checks and appends the change record kept in table ALTERACOES, where each row's SHA-256
 * is chained to the previous row's. A row's canonical bytes are the tag followed by
 * length-prefixed UTF-8 fields, and hashOf hashes them. verify() walks the rows in SEQ order and
 * stops at the first gap, out-of-order number, broken link or altered content. ChangeRecord
 * appends rows inside the caller's transaction: its first append takes the turn, and later appends
 * continue from the SEQ and hash it keeps in memory. recordedChange() runs a change and its record
 * in one transaction and puts the connection's row versions back when anything throws.
 */
#include "data/ChangeRecord.h"

#include "data/SystemUser.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <initializer_list>

namespace quorvel::data {

namespace changerecord {

namespace {

// Every canonical byte string begins with this tag, so changing it would change every hash and
// stored rows would no longer verify.
constexpr char kTag[] = "QUORVEL-ALTERACOES-1\n";
// Any number the desks agree on: the lock that puts their appends in a row.
constexpr char kPostgresTurn[] = "SELECT pg_advisory_xact_lock(5176032271946)";
// Only the newest row is needed: its SEQ gives the next number and its HASH the next link.
constexpr char kLastRow[] = "SELECT SEQ, HASH FROM ALTERACOES ORDER BY SEQ DESC LIMIT 1";
constexpr char kInsert[] = "INSERT INTO ALTERACOES (SEQ, QUANDO, USUARIO, ESTACAO, ACAO, CODIGO, CAMPOS, HASH_ANTERIOR, "
                           "HASH) VALUES (:SEQ, :QUANDO, :USUARIO, :ESTACAO, :ACAO, :CODIGO, :CAMPOS, :HASH_ANTERIOR, "
                           ":HASH)";
// Both engines' triggers raise this text, so any UPDATE or DELETE, and on PostgreSQL also
// TRUNCATE, fails with it.
constexpr char kOnlyNewRows[] = "O registro de alterações só aceita linhas novas";

// Length-prefixing keeps field boundaries unambiguous: "ab","c" gives "2:ab\n1:c\n" while "a","bc"
// gives "1:a\n2:bc\n". The length counts UTF-8 bytes, not characters, so "é" is written "2:é\n".
void addField(QByteArray &out, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
    out += '\n';
}

// These columns are compared as dates because the write carries them as yyyy-MM-dd text.
bool isDateColumn(const QString &column)
{
    return column == QLatin1String("DATA_ADMISSAO") || column == QLatin1String("DATA_NASC")
           || column == QLatin1String("VALIDADE");
}

} // namespace

// HASH_ANTERIOR is UNIQUE, so two rows cannot continue from the same previous row, and two appends
// built on the same last row cannot both commit. PostgreSQL uses CREATE OR REPLACE, so rerunning
// replaces the function and triggers, while SQLite's IF NOT EXISTS leaves existing ones. SQLite
// gets no TRUNCATE trigger.
QStringList createStatements(Engine engine)
{
    if (engine == Engine::PostgreSQL) {
        return {
            QStringLiteral("CREATE TABLE IF NOT EXISTS alteracoes (\n"
                           "  seq BIGINT NOT NULL PRIMARY KEY,\n"
                           "  quando VARCHAR NOT NULL,\n"
                           "  usuario VARCHAR NOT NULL,\n"
                           "  estacao VARCHAR NOT NULL,\n"
                           "  acao VARCHAR NOT NULL,\n"
                           "  codigo BIGINT,\n"
                           "  campos VARCHAR NOT NULL,\n"
                           "  hash_anterior CHAR(64) NOT NULL UNIQUE,\n"
                           "  hash CHAR(64) NOT NULL\n"
                           ")"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS alteracoes_codigo ON alteracoes (codigo)"),
            QStringLiteral("CREATE OR REPLACE FUNCTION alteracoes_so_insercao() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN RAISE EXCEPTION '%1'; END $$")
                .arg(QLatin1String(kOnlyNewRows)),
            QStringLiteral("CREATE OR REPLACE TRIGGER alteracoes_so_insercao BEFORE UPDATE OR DELETE ON alteracoes "
                           "FOR EACH ROW EXECUTE FUNCTION alteracoes_so_insercao()"),
            QStringLiteral("CREATE OR REPLACE TRIGGER alteracoes_sem_truncate BEFORE TRUNCATE ON alteracoes "
                           "FOR EACH STATEMENT EXECUTE FUNCTION alteracoes_so_insercao()"),
        };
    }
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS ALTERACOES (\n"
                       "  SEQ INTEGER NOT NULL PRIMARY KEY,\n"
                       "  QUANDO VARCHAR(40) NOT NULL,\n"
                       "  USUARIO VARCHAR(100) NOT NULL,\n"
                       "  ESTACAO VARCHAR(100) NOT NULL,\n"
                       "  ACAO VARCHAR(40) NOT NULL,\n"
                       "  CODIGO INTEGER,\n"
                       "  CAMPOS VARCHAR(400) NOT NULL,\n"
                       "  HASH_ANTERIOR CHAR(64) NOT NULL UNIQUE,\n"
                       "  HASH CHAR(64) NOT NULL\n"
                       ")"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ALTERACOES_CODIGO ON ALTERACOES (CODIGO)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS ALTERACOES_SEM_ALTERAR BEFORE UPDATE ON ALTERACOES "
                       "BEGIN SELECT RAISE(ABORT, '%1'); END")
            .arg(QLatin1String(kOnlyNewRows)),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS ALTERACOES_SEM_EXCLUIR BEFORE DELETE ON ALTERACOES "
                       "BEGIN SELECT RAISE(ABORT, '%1'); END")
            .arg(QLatin1String(kOnlyNewRows)),
    };
}

bool present(const QSqlDatabase &db, Engine engine)
{
    QSqlQuery q(db);
    // to_regclass yields null for an unknown name; the SQLite query counts table names
    // case-insensitively, and a count of 0 converts to false.
    const bool ran = q.exec(engine == Engine::PostgreSQL
                                ? QStringLiteral("SELECT to_regclass('alteracoes') IS NOT NULL")
                                : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' "
                                                 "AND name='ALTERACOES' COLLATE NOCASE"));
    if (!ran)
        throw DatabaseError::fromSqlError(q.lastError(), engine);
    // No result row and a false or zero value both mean the table is absent.
    const bool found = q.next() && q.value(0).toBool();
    q.finish();
    return found;
}

// The field order here must stay as the header describes, since stored hashes depend on it. A
// missing code is written as the empty field "0:\n", distinct from code 0, which is "1:0\n".
QByteArray canonicalBytes(const Row &row)
{
    QByteArray out(kTag);
    addField(out, QString::number(row.seq));
    addField(out, row.when);
    addField(out, row.user);
    addField(out, row.desk);
    addField(out, row.action);
    addField(out, row.code ? QString::number(*row.code) : QString());
    addField(out, row.fields);
    addField(out, row.previousHash);
    return out;
}

QString hashOf(const Row &row)
{
    // toHex yields lower-case hex, 64 characters for SHA-256, the width of the HASH columns.
    return QString::fromLatin1(QCryptographicHash::hash(canonicalBytes(row), QCryptographicHash::Sha256).toHex());
}

QString Verification::message() const
{
    if (whole())
        return rows == 1 ? QStringLiteral("Registro de alterações íntegro: 1 linha.")
                         : QStringLiteral("Registro de alterações íntegro: %1 linhas.").arg(rows);
    // Reached only when brokenAt is set, so dereferencing it here is valid.
    return QStringLiteral("Registro de alterações rompido na linha %1, de %2: %3.").arg(*brokenAt).arg(brokenWhen, why);
}

Verification verify(const QSqlDatabase &db, Engine engine)
{
    QSqlQuery q(db);
    // Forward-only lets the driver discard each row once read, so the walk does not hold the table
    // in memory.
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT SEQ, QUANDO, USUARIO, ESTACAO, ACAO, CODIGO, CAMPOS, HASH_ANTERIOR, HASH "
                               "FROM ALTERACOES ORDER BY SEQ")))
        throw DatabaseError::fromSqlError(q.lastError(), engine);
    Verification result;
    // The first row must have SEQ 1 and continue from kGenesis.
    qint64 expectedSeq = 1;
    QString previous = QString::fromLatin1(kGenesis);
    while (q.next()) {
        Row row;
        row.seq = q.value(0).toLongLong();
        row.when = q.value(1).toString();
        row.user = q.value(2).toString();
        row.desk = q.value(3).toString();
        row.action = q.value(4).toString();
        if (!q.isNull(5))
            row.code = q.value(5).toLongLong();
        row.fields = q.value(6).toString();
        // Both hashes are trimmed so that padding a CHAR(64) value may carry does not spoil the
        // comparison.
        row.previousHash = q.value(7).toString().trimmed();
        const QString stored = q.value(8).toString().trimmed();
        const auto broken = [&](const QString &why) {
            result.brokenAt = row.seq;
            result.brokenWhen = row.when;
            result.why = why;
        };
        if (row.seq != expectedSeq)
            broken(row.seq > expectedSeq
                       ? QStringLiteral("falta(m) a(s) linha(s) %1 a %2").arg(expectedSeq).arg(row.seq - 1)
                       : QStringLiteral("a numeração das linhas não segue a ordem"));
        else if (row.previousHash != previous)
            broken(QStringLiteral("não continua a linha anterior (uma linha foi apagada, alterada ou inserida antes "
                                  "desta)"));
        else if (hashOf(row) != stored)
            broken(QStringLiteral("o conteúdo da linha não confere com o seu código SHA-256 (linha alterada)"));
        // Breaking before the increment leaves rows as the count of rows that fit before the
        // broken one.
        if (result.brokenAt)
            break;
        ++result.rows;
        ++expectedSeq;
        // The next row must link to this stored hash, which has just been found equal to the
        // recomputed one.
        previous = stored;
    }
    // next() returns false both at the end and on a read error; lastError tells the two apart.
    if (q.lastError().type() != QSqlError::NoError)
        throw DatabaseError::fromSqlError(q.lastError(), engine);
    q.finish();
    return result;
}

std::optional<Verification> verifyFile(const QString &path)
{
    // Each call gets its own connection name from an atomic counter, so calls on several threads
    // never share a named connection.
    static QAtomicInteger<quint32> serial;
    const QString name = QStringLiteral("quorvel-verificacao-%1").arg(serial.fetchAndAddRelaxed(1));
    std::optional<Verification> outcome;
    std::optional<DatabaseError> failure;
    {
        // The inner scope destroys this handle before removeDatabase, which Qt expects to be
        // called with no handle to the connection still alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        try {
            if (!db.open())
                throw DatabaseError::fromSqlError(db.lastError(), Engine::SQLite);
            if (present(db, Engine::SQLite))
                outcome = verify(db, Engine::SQLite);
        } catch (const DatabaseError &e) {
            // The error is kept rather than rethrown so the connection is closed and removed
            // first.
            failure = e;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (failure)
        throw *failure;
    // Empty when the file has no ALTERACOES table.
    return outcome;
}

const QStringList &holderColumns()
{
    static const QStringList columns = {
        QStringLiteral("ID"),  QStringLiteral("NOME"), QStringLiteral("PRIMEIRO_NOME"), QStringLiteral("CARGO_FUNCAO"),
        QStringLiteral("SETOR"), QStringLiteral("DATA_ADMISSAO"), QStringLiteral("DATA_NASC"), QStringLiteral("CPF"),
        QStringLiteral("RG"),  QStringLiteral("PAI"),  QStringLiteral("MAE"), QStringLiteral("VALIDADE"),
        QStringLiteral("FOTO"), QStringLiteral("IMPRIME")};
    return columns;
}

QStringList changedColumns(const QueryRow &before, const Query &write)
{
    QStringList changed;
    for (const QString &column : holderColumns()) {
        // Columns the write does not bind are skipped and never count as changed.
        if (!write.hasParam(column))
            continue;
        const QVariant after = write.paramValue(column);
        bool same = true;
        if (column == QLatin1String("ID"))
            same = before.integer(column) == after.toLongLong();
        else if (column == QLatin1String("IMPRIME"))
            same = before.boolean(column) == (after.toLongLong() == 1);
        else if (column == QLatin1String("FOTO"))
            same = before.blob(column) == after.toByteArray();
        else if (isDateColumn(column))
            same = before.date(column) == QDate::fromString(after.toString(), QStringLiteral("yyyy-MM-dd"));
        else
            same = before.string(column) == after.toString();
        if (!same)
            changed.append(column);
    }
    return changed;
}

} // namespace changerecord

ChangeRecord::ChangeRecord(Connection &connection) : m_connection(connection)
{
    // Without the table, m_on stays false, nothing else is set up, and append returns at once.
    m_on = changerecord::present(connection.database(), connection.engine());
    if (!m_on)
        return;
    m_user = systemUserName();
    m_desk = deskName();
    // The insert is built once and reused by every append made through this object.
    m_insert = std::make_unique<Query>(&connection, QStringLiteral("qryAlteracoes"));
    m_insert->setSql(QString::fromLatin1(changerecord::kInsert));
}

ChangeRecord::~ChangeRecord() = default;

// Must run inside the transaction. pg_advisory_xact_lock holds until commit or rollback, and the
// last row is read only after the lock is taken, so no other desk can append in between.
void ChangeRecord::takeTurn()
{
    // SQLite: the transaction holds the register's write lock from its start (Connection::begin).
    if (m_connection.engine() == Engine::PostgreSQL) {
        Query turn(&m_connection, QStringLiteral("qryAlteracoesVez"));
        turn.setSql(QString::fromLatin1(changerecord::kPostgresTurn));
        turn.open();
    }
    Query last(&m_connection, QStringLiteral("qryAlteracoesUltima"));
    last.setSql(QString::fromLatin1(changerecord::kLastRow));
    last.open();
    // An empty table starts the chain at SEQ 1 from kGenesis.
    if (last.rowCount() > 0) {
        m_lastSeq = last.row(0).integer(QStringLiteral("SEQ"));
        m_lastHash = last.row(0).string(QStringLiteral("HASH")).trimmed();
    } else {
        m_lastSeq = 0;
        m_lastHash = QString::fromLatin1(changerecord::kGenesis);
    }
    // m_turn is never reset, so later appends continue from the in-memory SEQ and hash; one object
    // serves one transaction.
    m_turn = true;
}

void ChangeRecord::append(const QString &action, std::optional<qint64> code, const QStringList &fields)
{
    if (!m_on)
        return;
    // Refused outside a transaction, since the row must commit or roll back together with the
    // change it records.
    if (!m_connection.inTransaction())
        throw DatabaseError(QStringLiteral("O registro de alterações só é gravado junto com a alteração, numa transação."));
    try {
        if (!m_turn)
            takeTurn();
        changerecord::Row row;
        row.seq = m_lastSeq + 1;
        const QDateTime now = QDateTime::currentDateTime();
        // Converting to a fixed offset makes the ISO text end with the local UTC offset, such as
        // "-03:00", rather than carrying no zone.
        row.when = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
        row.user = m_user;
        row.desk = m_desk;
        row.action = action;
        row.code = code;
        // Column names are joined by commas with no spaces, as they are hashed.
        row.fields = fields.join(u',');
        row.previousHash = m_lastHash;
        const QString hash = changerecord::hashOf(row);

        Query &insert = *m_insert;
        insert.setInteger(QStringLiteral("SEQ"), row.seq);
        insert.setString(QStringLiteral("QUANDO"), row.when);
        insert.setString(QStringLiteral("USUARIO"), row.user);
        insert.setString(QStringLiteral("ESTACAO"), row.desk);
        insert.setString(QStringLiteral("ACAO"), row.action);
        // CODIGO is bound as null when the row concerns no single holder, matching the empty field
        // in the hash.
        if (code)
            insert.setInteger(QStringLiteral("CODIGO"), *code);
        else
            insert.setNull(QStringLiteral("CODIGO"));
        insert.setString(QStringLiteral("CAMPOS"), row.fields);
        insert.setString(QStringLiteral("HASH_ANTERIOR"), row.previousHash);
        insert.setString(QStringLiteral("HASH"), hash);
        insert.execute();
        // The kept SEQ and hash advance only after the insert succeeds, so a failed insert leaves
        // them at the last row written.
        m_lastSeq = row.seq;
        m_lastHash = hash;
    } catch (const DatabaseError &e) {
        // A lock or a lost server is told as such; anything else is the record's own failure.
        // (Qt's SQLite driver files every failed step under "connection".)
        if (e.isBusy()
            || (e.kind() == DatabaseError::Kind::Connection && m_connection.engine() == Engine::PostgreSQL))
            throw;
        throw DatabaseError(QStringLiteral("O registro de alterações não pôde ser gravado (%1); nada foi gravado")
                                .arg(e.message()),
                            e.nativeCode());
    }
}

void recordedChange(Connection &connection, const QList<qint64> &codes,
                    const std::function<void(ChangeRecord &record)> &change)
{
    // Captured before begin, so they hold what this desk had before the change.
    QList<std::optional<QString>> held;
    QList<std::optional<QString>> listed;
    held.reserve(codes.size());
    listed.reserve(codes.size());
    for (const qint64 code : codes) {
        held.append(connection.rowVersion(code));
        listed.append(connection.listedVersion(code));
    }
    connection.begin();
    try {
        // The record is built after begin, so its presence check, turn and inserts all belong to
        // this transaction.
        ChangeRecord record(connection);
        change(record);
        connection.commit();
    } catch (...) {
        connection.rollback();
        for (qsizetype i = 0; i < codes.size(); ++i) {
            // Only versions that were held are put back; codes with none keep whatever the failed
            // change left.
            if (held.at(i))
                connection.setRowVersion(codes.at(i), *held.at(i));
            if (listed.at(i))
                connection.setListedVersion(codes.at(i), *listed.at(i));
        }
        throw;
    }
}

} // namespace quorvel::data
