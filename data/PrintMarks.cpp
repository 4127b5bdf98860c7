#include "data/PrintMarks.h"

#include "data/ChangeRecord.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <algorithm>
#include <optional>

namespace quorvel::data {

namespace {

// Runs `statement` once per code in the connection's own transaction (a
// statement failing inside it, a lock held too long, is then not taken for a
// lost connection), then `after`; all of it or, on a failure, none.
template<typename After>
qint64 changeMarks(Connection &connection, const QList<qint64> &codes, const char *statement, const QString &action,
                   After &&after)
{
    // The versions held now are the rows' own again once the marks are undone;
    // dropping them would leave the next Alterar nothing to check against.
    QList<std::optional<QString>> held;
    held.reserve(codes.size());
    for (const qint64 code : codes)
        held.append(connection.rowVersion(code));
    const auto undo = [&] {
        connection.rollback();
        for (qsizetype i = 0; i < codes.size(); ++i) {
            if (held.at(i))
                connection.setRowVersion(codes.at(i), *held.at(i));
        }
    };
    qint64 changed = 0;
    connection.begin();
    try {
        ChangeRecord record(connection);
        Query mark(&connection, QStringLiteral("qryMarcar"));
        mark.setSql(QString::fromLatin1(statement));
        for (const qint64 code : codes) {
            mark.setInteger(QStringLiteral("ID"), code);
            const qint64 changed_ = std::max<qint64>(mark.execute(), 0);
            changed += changed_;
            // A holder already as asked, or gone, changed nothing.
            if (changed_ > 0)
                record.append(action, code, {QStringLiteral("IMPRIME")});
        }
        after();
        connection.commit();
    } catch (...) {
        undo();
        throw;
    }
    return changed;
}

} // namespace

qint64 markForPrinting(Connection &connection, const QList<qint64> &codes)
{
    if (codes.isEmpty())
        return 0;
    return changeMarks(connection, codes, statements::kMarkForPrinting, QStringLiteral("Marcação para impressão"),
                       [] {});
}

qint64 markRenewals(Connection &connection, const QDate &limit)
{
    // The codes are read first for the record; on a shared register another
    // desk may mark or move a holder in between, and then the count differs:
    // undone and tried again, so the record names exactly what was marked.
    for (int attempt = 1;; ++attempt) {
        qint64 changed = 0;
        bool same = false;
        QList<QPair<qint64, std::optional<QString>>> held;
        // Held versions come back with the rows' own when the marks are undone.
        const auto undo = [&] {
            connection.rollback();
            for (const auto &[code, version] : held) {
                if (version)
                    connection.setRowVersion(code, *version);
            }
        };
        connection.begin();
        try {
            ChangeRecord record(connection);
            Query toMark(&connection, QStringLiteral("qryRenovacoesAMarcar"));
            toMark.setSql(QString::fromLatin1(statements::kRenewalCodesToMark));
            toMark.setDate(QStringLiteral("LIMITE"), limit);
            toMark.open();
            Query mark(&connection, QStringLiteral("qryMarcarRenovacoes"));
            mark.setSql(QString::fromLatin1(statements::kMarkRenewals));
            mark.setDate(QStringLiteral("LIMITE"), limit);
            for (qsizetype i = 0; i < toMark.rowCount(); ++i) {
                const qint64 code = toMark.row(i).integer(QStringLiteral("ID"));
                held.append({code, connection.rowVersion(code)});
            }
            changed = std::max<qint64>(mark.execute(), 0);
            same = changed == toMark.rowCount();
            if (same) {
                for (qsizetype i = 0; i < toMark.rowCount(); ++i)
                    record.append(QStringLiteral("Marcação para impressão"), toMark.row(i).integer(QStringLiteral("ID")),
                                  {QStringLiteral("IMPRIME")});
                connection.commit();
                return changed;
            }
            undo();
        } catch (...) {
            undo();
            throw;
        }
        if (attempt == 3)
            throw DatabaseError(QStringLiteral("A lista de renovações mudou em outra estação durante a marcação; "
                                               "nenhum titular foi marcado. Tente de novo."));
    }
}

qint64 unmarkPrinted(Connection &connection, const QList<qint64> &codes)
{
    qint64 left = 0;
    // Counted in the same transaction: the number told is what stays marked.
    changeMarks(connection, codes, statements::kUnmarkPrinted, QStringLiteral("Desmarcação para impressão"), [&] {
        Query count(&connection, QStringLiteral("qryMarcados"));
        count.setSql(QString::fromLatin1(statements::kCountMarked));
        count.open();
        left = count.rowCount() > 0 ? count.row(0).integer(QStringLiteral("MARCADOS")) : 0;
    });
    return left;
}

} // namespace quorvel::data
