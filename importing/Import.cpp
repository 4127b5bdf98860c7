#include "importing/Import.h"

#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Photo.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QDir>
#include <QFile>

namespace quorvel::importing {

namespace st = data::statements;

QSet<qint32> storedCodes(data::Connection &connection)
{
    QSet<qint32> codes;
    data::Query query(&connection, QStringLiteral("qryCodigos"));
    query.setSql(QString::fromUtf8(st::kAllCodes));
    query.open();
    codes.reserve(query.rowCount());
    for (const data::QueryRow &row : query.rows())
        codes.insert(row.integer(QStringLiteral("ID")));
    return codes;
}

Plan planFile(const QString &csvPath, const ImportOptions &options, data::Connection &connection,
              const Progress &progress)
{
    const CsvTable table = readCsvFile(csvPath);
    return makePlan(table, options, storedCodes(connection), progress);
}

namespace {

void bindHolder(data::Query &q, const Holder &h)
{
    q.setInteger(QStringLiteral("ID"), h.code);
    q.setString(QStringLiteral("NOME"), h.nome);
    q.setString(QStringLiteral("PRIMEIRO_NOME"), h.primeiroNome);
    q.setString(QStringLiteral("CARGO_FUNCAO"), h.cargo);
    q.setString(QStringLiteral("SETOR"), h.setor);
    q.setDate(QStringLiteral("DATA_ADMISSAO"), h.admissao);
    q.setDate(QStringLiteral("DATA_NASC"), h.nascimento);
    q.setString(QStringLiteral("CPF"), h.cpf);
    q.setString(QStringLiteral("RG"), h.rg);
    q.setString(QStringLiteral("PAI"), h.pai);
    q.setString(QStringLiteral("MAE"), h.mae);
    q.setDate(QStringLiteral("VALIDADE"), h.validade);
    q.setBoolean(QStringLiteral("IMPRIME"), h.imprime);
}

// The photo as checked by the plan: a JPEG file's very bytes, read again
// (not decoded again) and refused if they are not the ones checked.
QByteArray storedPhoto(const PlanRow &row)
{
    if (!row.photoConverted.isEmpty())
        return row.photoConverted;
    QFile file(row.photoPath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.read(data::Photo::kMaxFileBytes + 1);
    if (bytes.isEmpty() || file.error() != QFileDevice::NoError || photoDigest(bytes) != row.photoDigest)
        throw Failure(QStringLiteral("a foto \"%1\" mudou ou sumiu depois da conferência; confira a planilha de novo")
                          .arg(QDir::toNativeSeparators(row.photoPath)));
    return bytes;
}

} // namespace

Outcome writePlan(const Plan &plan, data::Connection &connection, const Progress &progress)
{
    data::Query insert(&connection, QStringLiteral("qryImportarNovo"));
    insert.setSql(QString::fromUtf8(st::kInsertRecord));
    data::Query update(&connection, QStringLiteral("qryImportarAtualizar"));
    update.setSql(QString::fromUtf8(st::kImportUpdate));
    data::Query keepPhoto(&connection, QStringLiteral("qryImportarAtualizarSemFoto"));
    keepPhoto.setSql(QString::fromUtf8(st::kImportUpdateKeepingPhoto));

    const qsizetype total = plan.writeCount();
    Outcome outcome;
    qsizetype done = 0;
    connection.begin();
    try {
        for (const PlanRow &row : plan.rows) {
            if (row.action != Action::Insert && row.action != Action::Update)
                continue;
            if (progress && !progress(done, total))
                throw Cancelled();
            try {
                data::Query *q = row.action == Action::Insert ? &insert : row.photoPath.isEmpty() ? &keepPhoto : &update;
                bindHolder(*q, row.holder);
                if (q != &keepPhoto)
                    q->setBlob(QStringLiteral("FOTO"), storedPhoto(row));
                q->execute();
            } catch (const data::DatabaseError &e) {
                if (e.isDuplicateKey())
                    throw Failure(QStringLiteral("Linha %1: já existe um registro com o Código %2 (gravado por outra "
                                                 "estação durante a importação)")
                                      .arg(row.line)
                                      .arg(row.holder.code));
                throw Failure(QStringLiteral("Linha %1, código %2: %3").arg(row.line).arg(row.holder.code).arg(e.message()));
            } catch (const Cancelled &) {
                throw;
            } catch (const Failure &failure) {
                throw Failure(QStringLiteral("Linha %1, código %2: %3")
                                  .arg(row.line)
                                  .arg(row.holder.code)
                                  .arg(failure.message()));
            }
            ++done;
            if (row.action == Action::Insert)
                ++outcome.inserted;
            else
                ++outcome.updated;
        }
        if (progress && !progress(done, total))
            throw Cancelled();
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
    return outcome;
}

} // namespace quorvel::importing
