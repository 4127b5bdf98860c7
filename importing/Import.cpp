/*
 * Reads what the CRACHAS table holds and writes a checked import plan into it. readStored gathers
 * the stored codes. When updating, it also gathers each record's column values and photo size,
 * plus a function that fetches one photo on demand. planFile passes these to makePlan along with
 * the sheet. writePlan then walks the plan's insert and update rows in one transaction: each
 * holder is read again from the sheet through SheetHolders and each photo again from its file, and
 * everything is rolled back on any failure or stop. One prepared insert and four prepared updates
 * are reused across rows; the update is chosen by whether the photo and the first name are
 * written.
 */
#include "importing/Import.h"

#include "data/ChangeRecord.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/Photo.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QDir>
#include <QFile>

namespace quorvel::importing {

namespace st = data::statements;

Stored readStored(data::Connection &connection, bool records)
{
    Stored stored;
    data::Query query(&connection, QStringLiteral("qryCodigos"));
    if (!records) {
        query.setSql(QString::fromUtf8(st::kAllCodes));
        query.openStreaming([&](const data::StreamRow &row) {
            QByteArrayView text;
            bool ok = false;
            // A cell that cannot be read leaves ok false, so that row is skipped instead of being
            // taken as code 0.
            const qint64 code = row.read(0, &text) ? text.toByteArray().toLongLong(&ok) : 0;
            if (ok)
                stored.codes.insert(code);
        });
        return stored;
    }
    // The columns in the order of Column; the photo only by its size.
    query.setSql(QStringLiteral("SELECT ID, NOME, PRIMEIRO_NOME, CARGO_FUNCAO, SETOR, DATA_ADMISSAO, DATA_NASC, CPF, "
                                "RG, PAI, MAE, VALIDADE, IMPRIME, LENGTH(FOTO) FROM CRACHAS"));
    query.openStreaming([&](const data::StreamRow &row) {
        QByteArrayView text;
        bool ok = false;
        const qint64 code = row.read(0, &text) ? text.toByteArray().toLongLong(&ok) : 0;
        if (!ok)
            return;
        stored.codes.insert(code);
        StoredRecord record;
        // Columns 1 to kColumnCount-1 are joined with '\x1f', so after makePlan splits them, a
        // column's value sits at int(column)-1, as storedValue expects. A null cell still gets its
        // separator, which keeps the positions aligned. For example, NOME "ANA", a null
        // PRIMEIRO_NOME and CARGO "CAIXA" give "ANA\x1f\x1fCAIXA".
        for (int c = 1; c < kColumnCount; ++c) {
            if (c > 1)
                record.values.append('\x1f');
            if (row.read(c, &text))
                record.values.append(text.data(), text.size());
        }
        // The last selected column is LENGTH(FOTO), which makePlan compares with the checked
        // photo's size before it fetches any stored photo.
        if (row.read(kColumnCount, &text))
            record.photoBytes = text.toByteArray().toLongLong();
        stored.records.insert(code, record);
    });
    // The lambda holds the connection by reference, so the Stored must not outlive it. makePlan
    // calls it only when the sizes already match, so photos are fetched one at a time instead of
    // all at once.
    stored.photo = [&connection](qint64 code) {
        data::Query photo(&connection, QStringLiteral("qryImportarFoto"));
        photo.setSql(QStringLiteral("SELECT FOTO FROM CRACHAS WHERE ID=:ID"));
        photo.setInteger(QStringLiteral("ID"), code);
        photo.open();
        // A code with no row gives an empty array.
        return photo.rowCount() > 0 ? photo.rows().constFirst().blob(QStringLiteral("FOTO")) : QByteArray();
    };
    return stored;
}

Plan planFile(const QString &csvPath, const ImportOptions &options, data::Connection &connection,
              const PlanProgress &progress)
{
    CsvReader sheet(csvPath);
    // A blank file is refused here so the message names its path.
    if (sheet.isBlank())
        throw Failure(QStringLiteral("Planilha \"%1\": A planilha está vazia: falta a linha de títulos das colunas")
                          .arg(QDir::toNativeSeparators(csvPath)));
    // Stored records are read only when updating; otherwise the codes alone decide between insert
    // and skip.
    Plan plan = makePlan(sheet, options, readStored(connection, options.update), progress);
    // The file's identity is kept so that SheetHolders can refuse a sheet edited after the check.
    plan.sheet = sheet.file();
    return plan;
}

namespace {

// These names serve both as CRACHAS columns and as bind parameter names, so updateText's
// "NOME=:NOME" and bindHolder match.
QString columnName(Column column)
{
    switch (column) {
    case Column::Codigo: return QStringLiteral("ID");
    case Column::Nome: return QStringLiteral("NOME");
    case Column::PrimeiroNome: return QStringLiteral("PRIMEIRO_NOME");
    case Column::Cargo: return QStringLiteral("CARGO_FUNCAO");
    case Column::Setor: return QStringLiteral("SETOR");
    case Column::Admissao: return QStringLiteral("DATA_ADMISSAO");
    case Column::Nascimento: return QStringLiteral("DATA_NASC");
    case Column::Cpf: return QStringLiteral("CPF");
    case Column::Rg: return QStringLiteral("RG");
    case Column::Pai: return QStringLiteral("PAI");
    case Column::Mae: return QStringLiteral("MAE");
    case Column::Validade: return QStringLiteral("VALIDADE");
    case Column::Imprime: return QStringLiteral("IMPRIME");
    }
    return {};
}

// Binds the holder's value of each column the statement names.
void bindHolder(data::Query &q, const Holder &h)
{
    // An update names only the sheet's columns, so a parameter is bound only if the statement has
    // it.
    const auto text = [&](Column c, const QString &value) {
        if (q.hasParam(columnName(c)))
            q.setString(columnName(c), value);
    };
    const auto date = [&](Column c, const QDate &value) {
        if (q.hasParam(columnName(c)))
            q.setDate(columnName(c), value);
    };
    // ID is bound unconditionally: the insert and every update's WHERE use it.
    q.setInteger(QStringLiteral("ID"), h.code);
    text(Column::Nome, h.nome);
    text(Column::PrimeiroNome, h.primeiroNome);
    text(Column::Cargo, h.cargo);
    text(Column::Setor, h.setor);
    date(Column::Admissao, h.admissao);
    date(Column::Nascimento, h.nascimento);
    text(Column::Cpf, h.cpf);
    text(Column::Rg, h.rg);
    text(Column::Pai, h.pai);
    text(Column::Mae, h.mae);
    date(Column::Validade, h.validade);
    if (q.hasParam(QStringLiteral("IMPRIME")))
        q.setBoolean(QStringLiteral("IMPRIME"), h.imprime);
}

// An update sets only what the sheet has a column for: a column it lacks
// keeps what is stored, and so does a blank first name. The text is the same
// on both engines (plain column names, which PostgreSQL folds to its own).
QString updateText(const Plan &plan, bool withPhoto, bool withFirstName)
{
    QStringList set;
    for (const Column column : plan.columns) {
        // For example, columns Codigo, Nome and PrimeiroNome, with a photo and without the first
        // name, give "UPDATE CRACHAS SET NOME=:NOME, FOTO=:FOTO WHERE ID=:ID".
        if (column != Column::Codigo && (withFirstName || column != Column::PrimeiroNome))
            set.append(columnName(column) + QStringLiteral("=:") + columnName(column));
    }
    if (withPhoto)
        set.append(QStringLiteral("FOTO=:FOTO"));
    return QStringLiteral("UPDATE CRACHAS SET %1 WHERE ID=:ID").arg(set.join(QStringLiteral(", ")));
}

// The photo as checked by the plan: the file's very bytes, read again and
// refused if they are not the ones checked; a picture other than JPEG is
// converted now, as the photo box converts it.
QByteArray storedPhoto(const Plan &plan, const PlanRow &row)
{
    const QString path = plan.photoPath(row);
    QByteArray bytes;
    try {
        // A read failure is swallowed, so a missing file and changed bytes both end in the message
        // below.
        bytes = readPhotoFile(path);
    } catch (const Failure &) {
    }
    if (bytes.isEmpty() || photoDigest(bytes) != plan.photoDigest(row))
        throw Failure(QStringLiteral("a foto \"%1\" mudou ou sumiu depois da conferência; confira a planilha de novo")
                          .arg(QDir::toNativeSeparators(path)));
    // A JPEG is stored as read; any other picture is converted the same way the plan converted it
    // to compare with the stored photo.
    return row.photoIsJpeg ? bytes : photoToStore(bytes, path);
}

// The columns an update of the import changes, by their names in CRACHAS.
QStringList changedColumns(const Plan &plan, const PlanRow &row)
{
    QStringList names;
    for (const Column column : plan.columns) {
        // Each column's bit is 1 << int(column), as makePlan set it; the photo has its own bit.
        if (column != Column::Codigo && (row.changed & (quint16(1) << int(column))))
            names.append(columnName(column));
    }
    if (row.changed & kPhotoChanged)
        names.append(QStringLiteral("FOTO"));
    return names;
}

} // namespace

Outcome writePlan(const Plan &plan, data::Connection &connection, const Progress &progress)
{
    data::Query insert(&connection, QStringLiteral("qryImportarNovo"));
    insert.setSql(QString::fromUtf8(st::kInsertRecord));
    // An update with or without the photo, with or without the first name.
    data::Query updates[2][2] = {{data::Query(&connection, QStringLiteral("qryImportarAtualizarSemFoto")),
                                  data::Query(&connection, QStringLiteral("qryImportarAtualizarSemFotoNome"))},
                                 {data::Query(&connection, QStringLiteral("qryImportarAtualizar")),
                                  data::Query(&connection, QStringLiteral("qryImportarAtualizarSemNome"))}};
    // updates[photo][0] writes the first name and updates[photo][1] leaves it out.
    for (const bool photo : {false, true}) {
        for (const bool firstName : {true, false})
            updates[photo][firstName ? 0 : 1].setSql(updateText(plan, photo, firstName));
    }

    // The operator checked this file: the holders are read from it again,
    // and one edited since is refused (its size and time of change at once,
    // its digest once read, before the commit).
    SheetHolders sheet(plan);
    const qsizetype total = plan.writeCount();
    Outcome outcome;
    qsizetype done = 0;
    // Everything after begin sits inside the try, so any exception rolls the transaction back.
    connection.begin();
    try {
        data::ChangeRecord record(connection);
        for (const PlanRow &row : plan.rows) {
            if (row.action != Action::Insert && row.action != Action::Update)
                continue;
            // The stop is checked before each row; Cancelled then undoes the rows already written.
            if (progress && !progress(done, total))
                throw Cancelled();
            // Read outside the inner try: a sheet that no longer matches reports the sheet, not a
            // line.
            const Holder holder = sheet.holder(row);
            try {
                const bool photo = row.photo >= 0;
                data::Query *q = row.action == Action::Insert
                                     ? &insert
                                     : &updates[photo ? 1 : 0][holder.primeiroNome.isEmpty() ? 1 : 0];
                bindHolder(*q, holder);
                if (photo || row.action == Action::Insert)
                    q->setBlob(QStringLiteral("FOTO"), storedPhoto(plan, row));
                q->execute();
                // An insert logs all holder columns; an update logs only those the plan found
                // changed.
                if (row.action == Action::Insert)
                    record.append(QStringLiteral("Importação (inclusão)"), holder.code,
                                  data::changerecord::holderColumns());
                else
                    record.append(QStringLiteral("Importação (alteração)"), holder.code, changedColumns(plan, row));
            } catch (const data::DatabaseError &e) {
                // A duplicate key here means another station wrote this code after the plan was
                // checked.
                if (e.isDuplicateKey())
                    throw Failure(QStringLiteral("Linha %1: já existe um registro com o Código %2 (gravado por outra "
                                                 "estação durante a importação)")
                                      .arg(row.line)
                                      .arg(holder.code));
                throw Failure(QStringLiteral("Linha %1, código %2: %3").arg(row.line).arg(holder.code).arg(e.message()));
            } catch (const Cancelled &) {
                // Kept apart from the Failure handler so it reaches the caller as Cancelled.
                throw;
            } catch (const Failure &failure) {
                throw Failure(QStringLiteral("Linha %1, código %2: %3")
                                  .arg(row.line)
                                  .arg(holder.code)
                                  .arg(failure.message()));
            }
            ++done;
            if (row.action == Action::Insert)
                ++outcome.inserted;
            else
                ++outcome.updated;
        }
        // A last chance to stop after the final row and before the commit.
        if (progress && !progress(done, total))
            throw Cancelled();
        // The sheet's digest is compared only now, after its rows were read, so an edited sheet
        // undoes every write.
        if (!sheet.unchanged())
            throw sheetChanged(plan);
        connection.commit();
    } catch (...) {
        // The register is left as it was, and the caller gets the original exception.
        connection.rollback();
        throw;
    }
    return outcome;
}

} // namespace quorvel::importing
