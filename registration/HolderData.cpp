/*
 * Exports one holder's data on request and anonymises a holder, each inside data::recordedChange
 * so the action is logged with the holder's changes. exportHolder makes a fresh folder, checks on
 * PostgreSQL that the record is still the version this desk read, reads it, then writes
 * dados.json, foto.jpg when there is a photo, and a resumo.pdf built from the same rows; any
 * failure removes the folder. The JSON and the PDF both walk labels(), and issuedCards and
 * changesOf add the issue and change histories, empty when unavailable.
 */
#include "registration/HolderData.h"

#include "data/ChangeRecord.h"
#include "data/Connection.h"
#include "data/DatabaseError.h"
#include "data/PrintHistory.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/SystemUser.h"
#include "platform/Failure.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextDocument>

namespace quorvel::registration {

namespace {

namespace st = data::statements;
using data::DatabaseError;
using data::Query;
using data::QueryRow;

// The exported columns in their order, each with the caption of its PDF row; the JSON uses the
// column names as keys.
const QList<QPair<const char *, const char *>> &labels()
{
    static const QList<QPair<const char *, const char *>> list = {
        {"ID", "Código"},
        {"NOME", "Nome"},
        {"PRIMEIRO_NOME", "Primeiro Nome"},
        {"CARGO_FUNCAO", "Cargo ou Função"},
        {"SETOR", "Setor"},
        {"DATA_ADMISSAO", "Data Admissão"},
        {"DATA_NASC", "Data Nascimento"},
        {"CPF", "CPF"},
        {"RG", "R.G."},
        {"PAI", "Nome do Pai"},
        {"MAE", "Nome da Mãe"},
        {"VALIDADE", "Validade"},
        {"FOTO", "Foto"},
        {"IMPRIME", "Imprime ?"},
    };
    return list;
}

// These three columns are written as dates in both the JSON and the PDF.
bool isDate(const QString &column)
{
    return column == QLatin1String("DATA_ADMISSAO") || column == QLatin1String("DATA_NASC")
           || column == QLatin1String("VALIDADE");
}

// The same words as Alterar when another desk saved the record since this one read it.
[[noreturn]] void staleRecord()
{
    throw DatabaseError(QStringLiteral("O registro foi alterado em outra estação; consulte-o novamente."), QString(),
                        DatabaseError::Kind::Conflict);
}

// PostgreSQL: the row must still be the version this desk read (see Connection::rowVersion).
void checkNotStale(data::Connection &connection, qint64 code)
{
    if (connection.engine() != data::Engine::PostgreSQL)
        return;
    // With no version held for this code, the record is treated as stale.
    const std::optional<QString> held = connection.rowVersion(code);
    if (!held)
        staleRecord();
    Query now(&connection, QStringLiteral("qryVersao"));
    // FOR SHARE: nobody saves it until the export is recorded.
    now.setSql(QStringLiteral("SELECT xmin::text AS \"V\" FROM crachas WHERE id=:ID FOR SHARE"));
    now.setInteger(QStringLiteral("ID"), code);
    now.open();
    // A missing row or an xmin text other than the held one both end the export as stale.
    if (now.rowCount() == 0 || now.row(0).string(QStringLiteral("V")) != *held)
        staleRecord();
}

// Dates become yyyy-MM-dd and date-times ISO with milliseconds, the form writePdf parses QUANDO
// back from; nulls stay null.
QJsonValue jsonOf(const QVariant &v)
{
    if (v.isNull())
        return QJsonValue::Null;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODateWithMs);
    return QJsonValue::fromVariant(v);
}

// One object per row, in row order, keyed by the upper-cased column names.
QJsonArray rowsAsJson(const Query &q)
{
    QJsonArray rows;
    const QStringList names = q.fieldNames();
    for (const QueryRow &row : q.rows()) {
        QJsonObject object;
        for (int c = 0; c < names.size(); ++c)
            object.insert(names.at(c).toUpper(), jsonOf(row.value(c)));
        rows.append(object);
    }
    return rows;
}

// An empty array when changerecord::present reports no change table, so such a database still
// exports.
QJsonArray changesOf(data::Connection &connection, qint64 code)
{
    if (!data::changerecord::present(connection.database(), connection.engine()))
        return {};
    Query q(&connection, QStringLiteral("qryAlteracoesDoTitular"));
    q.setSql(QStringLiteral("SELECT SEQ, QUANDO, USUARIO, ESTACAO, ACAO, CAMPOS FROM ALTERACOES WHERE CODIGO=:ID "
                            "ORDER BY SEQ"));
    q.setInteger(QStringLiteral("ID"), code);
    q.open();
    return rowsAsJson(q);
}

// The PDF's text for one column: the photo as its byte size or "sem foto", IMPRIME as Sim or Não,
// dates as dd/MM/yyyy with invalid ones blank, ID as a number.
QString shownValue(const QString &column, const QueryRow &row)
{
    if (column == QLatin1String("FOTO"))
        return row.blob(column).isEmpty() ? QStringLiteral("sem foto")
                                          : QStringLiteral("foto.jpg (%1 bytes)").arg(row.blob(column).size());
    if (column == QLatin1String("IMPRIME"))
        return row.boolean(column) ? QStringLiteral("Sim") : QStringLiteral("Não");
    if (isDate(column)) {
        const QDate d = row.date(column);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    if (column == QLatin1String("ID"))
        return QString::number(row.integer(column));
    return row.string(column);
}

// JSON numbers are doubles; printed as integers, 1234567 shows as 1234567 and not as the
// 1.23457e+06 that QString::number gives a double by default. Everything else is HTML-escaped.
QString cell(const QJsonValue &v)
{
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toVariant().toString().toHtmlEscaped();
}

void writePdf(const QString &path, const QueryRow &holder, const QJsonArray &cards, const QJsonArray &changes,
              const QString &when)
{
    // The HTML is built in full first, then laid out once into the PDF.
    QString html;
    html += QStringLiteral("<h2>Dados do Titular — Código %1</h2>").arg(holder.integer(QStringLiteral("ID")));
    html += QStringLiteral("<p>Gerado em %1 por %2 na estação %3, a pedido do titular (Lei 13.709/2018, LGPD). "
                           "Este resumo acompanha o arquivo dados.json, com os mesmos dados, e a foto foto.jpg.</p>")
                .arg(when, data::systemUserName().toHtmlEscaped(),
                     data::deskName().toHtmlEscaped());
    const QByteArray photo = holder.blob(QStringLiteral("FOTO"));
    // The image tag names the resource that is added to the document further down; without a photo
    // neither is added.
    if (!photo.isEmpty())
        html += QStringLiteral("<p><img src=\"foto\" width=\"150\"></p>");
    html += QStringLiteral("<h3>Cadastro</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">");
    for (const auto &[column, label] : labels()) {
        const QString name = QLatin1String(column);
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf8(label), shownValue(name, holder).toHtmlEscaped());
    }
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h3>Crachás emitidos</h3>");
    if (cards.isEmpty()) {
        html += QStringLiteral("<p>Nenhum crachá emitido registrado.</p>");
    } else {
        html += QStringLiteral("<p>%1 crachá(s) emitido(s).</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">")
                    .arg(cards.size());
        // Headers come from the first card's keys; all cards come from the same query, so they
        // share them.
        const QStringList keys = cards.first().toObject().keys();
        html += QStringLiteral("<tr>");
        for (const QString &k : keys)
            html += QStringLiteral("<th>%1</th>").arg(k.toHtmlEscaped());
        html += QStringLiteral("</tr>");
        for (const QJsonValue &card : cards) {
            html += QStringLiteral("<tr>");
            for (const QString &k : keys)
                html += QStringLiteral("<td>%1</td>").arg(cell(card.toObject().value(k)));
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
    }

    html += QStringLiteral("<h3>Alterações registradas</h3>");
    if (changes.isEmpty()) {
        html += QStringLiteral("<p>Nenhuma alteração registrada.</p>");
    } else {
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\"><tr><th>Quando</th>"
                               "<th>Usuário</th><th>Estação</th><th>Ação</th><th>Campos</th></tr>");
        for (const QJsonValue &change : changes) {
            const QJsonObject c = change.toObject();
            const QString stamp = c.value(QStringLiteral("QUANDO")).toString();
            // QUANDO comes back in jsonOf's ISO form; a stamp that does not parse is shown as it
            // came, escaped.
            const QDateTime when = QDateTime::fromString(stamp, Qt::ISODateWithMs);
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                        .arg(when.isValid() ? when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : stamp.toHtmlEscaped(),
                             cell(c.value(QStringLiteral("USUARIO"))),
                             cell(c.value(QStringLiteral("ESTACAO"))), cell(c.value(QStringLiteral("ACAO"))),
                             cell(c.value(QStringLiteral("CAMPOS"))).replace(u',', QStringLiteral(", ")));
        }
        html += QStringLiteral("</table>");
    }

    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter);
    // At 150 dots per inch, writer.width and writer.height, used below as the page size, are in
    // those dots.
    writer.setResolution(150);
    writer.setTitle(QStringLiteral("Dados do Titular %1").arg(holder.integer(QStringLiteral("ID"))));
    writer.setCreator(QStringLiteral("Quorvel"));
    QTextDocument doc;
    // Laid out at the writer's resolution: point sizes come out as points on the page.
    doc.documentLayout()->setPaintDevice(&writer);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10);
    doc.setDefaultFont(font);
    if (!photo.isEmpty())
        doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("foto")), QImage::fromData(photo));
    doc.setHtml(html);
    // Paginated to the writer's page in device units, so doc.print breaks pages where the writer
    // does.
    doc.setPageSize(QSizeF(writer.width(), writer.height()));
    doc.print(&writer);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile puts the file in place only on commit, so a failed write leaves no partial file;
    // the error names the path and Qt's reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Failure(QStringLiteral("Não foi possível gravar \"%1\": %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

// Empty when PrintHistory::available is false; otherwise every EMISSOES row of the holder, in ID
// order, with all its columns.
QJsonArray issuedCards(data::Connection &connection, qint64 code)
{
    if (!data::PrintHistory::available(connection))
        return {};
    Query q(&connection, QStringLiteral("qryEmissoesDoTitular"));
    q.setSql(QStringLiteral("SELECT * FROM EMISSOES WHERE CRACHA_ID=:ID ORDER BY ID"));
    q.setInteger(QStringLiteral("ID"), code);
    q.open();
    return rowsAsJson(q);
}

HolderExport exportHolder(data::Connection &connection, qint64 code, const QString &parentFolder)
{
    // One timestamp serves the folder name, gerado_em and the PDF, so all three agree.
    const QDateTime now = QDateTime::currentDateTime();
    HolderExport out;
    QDir parent(parentFolder);
    if (!parent.exists())
        throw Failure(QStringLiteral("A pasta \"%1\" não existe").arg(QDir::toNativeSeparators(parentFolder)));
    // The name is Titular, the code and the time to the second; when it exists, -2, -3 and so on
    // are appended until one is free, so two exports in the same second get separate folders.
    QString name = QStringLiteral("Titular-%1-%2").arg(code).arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int n = 2; parent.exists(name); ++n)
        name = QStringLiteral("Titular-%1-%2-%3").arg(code).arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss"))).arg(n);
    if (!parent.mkdir(name))
        throw Failure(QStringLiteral("Não foi possível criar a pasta \"%1\"")
                          .arg(QDir::toNativeSeparators(parent.filePath(name))));
    out.folder = parent.filePath(name);
    try {
        // The staleness check comes first, so nothing is read or written for a record another desk
        // has changed since this one read it.
        data::recordedChange(connection, {code}, [&](data::ChangeRecord &record) {
            checkNotStale(connection, code);
            Query q(&connection, QStringLiteral("qryTitular"));
            q.setSql(QString::fromUtf8(st::kRecordForInclusion));
            q.setInteger(QStringLiteral("ID"), code);
            q.open();
            if (q.rowCount() == 0)
                throw Failure(QStringLiteral("Cadastro não encontrado com esse Código."));
            const QueryRow holder = q.row(0);
            // Noted first, so the export lists itself among the holder's changes.
            record.append(QStringLiteral("Exportação de dados do titular"), code);

            QJsonObject columns;
            // The photo is read once and serves the JSON description, its SHA-256 and foto.jpg.
            const QByteArray photo = holder.blob(QStringLiteral("FOTO"));
            for (const auto &[column, label] : labels()) {
                const QString c = QLatin1String(column);
                QJsonValue value;
                // ID goes out as a number, IMPRIME as a boolean, FOTO as null or an object with
                // file name, size and SHA-256, dates as yyyy-MM-dd or, if invalid but not null,
                // their raw text, and the rest as text or null.
                if (c == QLatin1String("ID"))
                    value = QJsonValue(holder.integer(c));
                else if (c == QLatin1String("IMPRIME"))
                    value = holder.boolean(c);
                else if (c == QLatin1String("FOTO"))
                    value = photo.isEmpty()
                                ? QJsonValue(QJsonValue::Null)
                                : QJsonValue(QJsonObject{
                                      {QStringLiteral("arquivo"), QStringLiteral("foto.jpg")},
                                      {QStringLiteral("bytes"), photo.size()},
                                      {QStringLiteral("sha256"),
                                       QString::fromLatin1(
                                           QCryptographicHash::hash(photo, QCryptographicHash::Sha256).toHex())}});
                else if (isDate(c))
                    value = holder.date(c).isValid() ? QJsonValue(holder.date(c).toString(QStringLiteral("yyyy-MM-dd")))
                                                     : (holder.isNull(c) ? QJsonValue(QJsonValue::Null)
                                                                         : QJsonValue(holder.string(c)));
                else
                    value = holder.isNull(c) ? QJsonValue(QJsonValue::Null) : QJsonValue(holder.string(c));
                columns.insert(c, value);
            }
            const QJsonArray cards = issuedCards(connection, code);
            const QJsonArray changes = changesOf(connection, code);
            // gerado_em carries the local offset in its ISO text, so the time reads the same
            // anywhere.
            const QJsonObject document{
                {QStringLiteral("formato"), QStringLiteral("quorvel-dados-do-titular")},
                {QStringLiteral("versao"), 1},
                {QStringLiteral("gerado_em"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)},
                {QStringLiteral("usuario"), data::systemUserName()},
                {QStringLiteral("estacao"), data::deskName()},
                {QStringLiteral("titular"), columns},
                {QStringLiteral("emissoes"), cards},
                {QStringLiteral("alteracoes"), changes},
            };
            out.json = QDir(out.folder).filePath(QStringLiteral("dados.json"));
            writeFile(out.json, QJsonDocument(document).toJson(QJsonDocument::Indented));
            // foto.jpg is written only when there is a photo; out.photo stays empty otherwise.
            if (!photo.isEmpty()) {
                out.photo = QDir(out.folder).filePath(QStringLiteral("foto.jpg"));
                writeFile(out.photo, photo);
            }
            out.pdf = QDir(out.folder).filePath(QStringLiteral("resumo.pdf"));
            writePdf(out.pdf, holder, cards, changes, now.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
            // writePdf returns nothing, so a zero-size file is the sign the PDF was not written,
            // and it fails the export like any other error.
            if (QFileInfo(out.pdf).size() == 0)
                throw Failure(QStringLiteral("Não foi possível gravar \"%1\"").arg(QDir::toNativeSeparators(out.pdf)));
        });
    } catch (...) {
        // Only the folder made just now, with what this export put in it.
        QDir(out.folder).removeRecursively();
        // The original exception goes on once the folder is gone.
        throw;
    }
    return out;
}

// Runs the anonymising statement, with kAnonymousName as NOME, inside a recorded change that lists
// eleven columns.
void anonymizeHolder(data::Connection &connection, qint64 code)
{
    data::recordedChange(connection, {code}, [&](data::ChangeRecord &record) {
        Query q(&connection, QStringLiteral("qryAnonimizar"));
        q.setSql(QString::fromUtf8(st::kAnonymize));
        q.setString(QStringLiteral("NOME"), QString::fromUtf8(kAnonymousName));
        q.setInteger(QStringLiteral("ID"), code);
        q.execute();
        // On SQLite, zero affected rows means no record has this code, and the failure ends the
        // recorded change.
        if (connection.engine() == data::Engine::SQLite && q.rowsAffected() == 0)
            throw Failure(QStringLiteral("Cadastro não encontrado com esse Código."));
        // Appended only after the update has run without failing.
        record.append(QStringLiteral("Anonimização"), code,
                      {QStringLiteral("NOME"), QStringLiteral("PRIMEIRO_NOME"), QStringLiteral("DATA_ADMISSAO"),
                       QStringLiteral("DATA_NASC"), QStringLiteral("CPF"), QStringLiteral("RG"), QStringLiteral("PAI"),
                       QStringLiteral("MAE"), QStringLiteral("VALIDADE"), QStringLiteral("FOTO"),
                       QStringLiteral("IMPRIME")});
    });
}

} // namespace quorvel::registration
