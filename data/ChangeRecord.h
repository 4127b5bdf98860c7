#pragma once

#include "data/DatabaseSettings.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The change record: one row per change to a holder, in table ALTERACOES
// beside CRACHAS, each row carrying a SHA-256 chained to the previous row's,
// so a row edited, removed or slipped in afterwards breaks the chain.
//
// A row holds when, who (the system user), the desk (machine name), the
// action, the holder's code and the NAMES of the columns that changed, never
// their values.
//
// The hash of row n is SHA-256 over the canonical bytes: the tag
// "QUORVEL-ALTERACOES-1\n", then SEQ, QUANDO, USUARIO, ESTACAO, ACAO, CODIGO,
// CAMPOS and HASH_ANTERIOR, each as its UTF-8 length in decimal, ':', its UTF-8
// bytes and '\n'. CODIGO is the code in decimal, empty when the row concerns
// no single holder; CAMPOS the column names joined by ','; HASH_ANTERIOR the
// previous row's HASH (64 zeros for the first row). Hashes are lower-case hex.
// SEQ runs 1, 2, 3, ... without gaps.
namespace quorvel::data {

class Connection;
class Query;
class QueryRow;

namespace changerecord {

inline constexpr char kGenesis[] = "0000000000000000000000000000000000000000000000000000000000000000";

// The statements that create the table and the triggers refusing UPDATE and
// DELETE, for the set-up tool (and the tests); each runs once, in order.
QStringList createStatements(Engine engine);

// Whether the register has the table (an older one does not: then nothing is recorded).
bool present(const QSqlDatabase &db, Engine engine);

struct Row
{
    qint64 seq = 0;
    QString when;
    QString user;
    QString desk;
    QString action;
    std::optional<qint64> code;
    QString fields;
    QString previousHash;
};
QByteArray canonicalBytes(const Row &row);
QString hashOf(const Row &row);

// The outcome of walking the chain.
struct Verification
{
    qint64 rows = 0;                // rows read up to the break, or all of them
    std::optional<qint64> brokenAt; // SEQ of the first row that does not fit
    QString brokenWhen;             // its QUANDO
    QString why;                    // in Portuguese
    bool whole() const { return !brokenAt; }
    // One line for the operator: "Registro de alterações íntegro: N linhas." or where it breaks.
    QString message() const;
};
// Reads the table in SEQ order without holding it in memory. Throws DatabaseError.
Verification verify(const QSqlDatabase &db, Engine engine);

// The same walk on a SQLite file (a backup copy), on a connection of its own,
// from any thread; empty when the file has no change record. Throws DatabaseError.
std::optional<Verification> verifyFile(const QString &path);

// Said once, in the main window's status bar, when the register has no change record.
inline constexpr char kOffNotice[] =
    "Registro de alterações desligado: o cadastro não tem a tabela ALTERACOES; rode o quorvel-setup para ligá-lo.";

// The record's columns, in table order; the ones an insert sets.
const QStringList &holderColumns();
// The columns whose stored value `write` (an INSERT or UPDATE of CRACHAS with
// every column as a parameter) changes in `before`.
QStringList changedColumns(const QueryRow &before, const Query &write);

} // namespace changerecord

// Appends rows to the change record inside the caller's transaction (see
// Connection::begin). The first append waits for the other desks' appends to
// end (SQLite: the register's write lock; PostgreSQL: an advisory lock held
// until the transaction ends), then reads the last row; further appends of
// the same transaction go on from it. A register without the table records
// nothing. The record's failures throw DatabaseError in words of its own.
class ChangeRecord
{
public:
    explicit ChangeRecord(Connection &connection);
    ~ChangeRecord();
    ChangeRecord(const ChangeRecord &) = delete;
    ChangeRecord &operator=(const ChangeRecord &) = delete;

    bool isOn() const { return m_on; }
    void append(const QString &action, std::optional<qint64> code, const QStringList &fields = {});

private:
    void takeTurn();

    Connection &m_connection;
    std::unique_ptr<Query> m_insert;
    QString m_user;
    QString m_desk;
    bool m_on = false;
    bool m_turn = false;
    qint64 m_lastSeq = 0;
    QString m_lastHash;
};

// Runs `change` and its record in one transaction of the connection's own:
// both go in, or neither. The row versions this desk holds for `codes` are
// put back when it is undone (PostgreSQL), so the next Alterar still checks
// against what the form shows.
void recordedChange(Connection &connection, const QList<qint64> &codes,
                    const std::function<void(ChangeRecord &record)> &change);

} // namespace quorvel::data
