/*
 * Prepares a data root for the desks. It creates the folders and the SQLite register with its
 * CRACHAS, EMISSOES and ALTERACOES tables and indexes, installs the bundled templates, and can
 * also prepare a PostgreSQL server, copy the SQLite register into it and point the settings file
 * at it. Each step reports what it found or made through report() and appends the paths it touched
 * to m_forOwner. handOver then walks that list to set the owner and afterwards gives the root to
 * the group. copyToPostgres reads the file read-only and writes the server in one transaction,
 * checked value by value and through the change record's hash chain before the commit. restore
 * puts back a checked backup and hands the new file over the same way.
 */
#include "Setup.h"

#include "data/Backup.h"
#include "data/ChangeRecord.h"
#include "data/Connection.h"
#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "platform/Failure.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace quorvel::setup {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Going through UTF-16 hands non-ASCII paths to std::filesystem without relying on the local 8-bit
// encoding.
fs::path fsPath(const QString &path)
{
    return fs::path(path.toStdU16String());
}

// The system's cause in the operator's language where we know it.
QString causeOf(const std::error_code &ec)
{
    // Codes are compared through their generic condition, so a cause gives the same text whichever
    // category it came in. Anything not listed falls back to the category's own message, read as
    // local 8-bit.
    const std::error_condition c = ec.default_error_condition();
    if (c == std::errc::permission_denied || c == std::errc::operation_not_permitted)
        return QStringLiteral("permissão negada");
    if (c == std::errc::no_space_on_device)
        return QStringLiteral("não há espaço livre no disco");
    if (c == std::errc::not_a_directory)
        return QStringLiteral("um componente do caminho é um arquivo, não uma pasta");
    if (c == std::errc::read_only_file_system)
        return QStringLiteral("o sistema de arquivos é somente leitura");
    if (c == std::errc::file_exists)
        return QStringLiteral("já existe um arquivo com esse nome");
    if (c == std::errc::filename_too_long)
        return QStringLiteral("o caminho é longo demais");
    if (c == std::errc::no_such_file_or_directory)
        return QStringLiteral("pasta ou arquivo inexistente");
    if (c == std::errc::io_error)
        return QStringLiteral("erro de entrada e saída no disco");
    return QString::fromLocal8Bit(ec.message());
}

// The head must equal the full 16-byte header; a file shorter than 16 bytes gives a shorter head
// and so fails too.
bool hasSqliteHeader(const QByteArray &head)
{
    static const QByteArray magic("SQLite format 3\0", 16);
    return head == magic;
}

} // namespace

// The root is held in one form: native separators become '/', and cleanPath drops a trailing slash
// and folds "." and "..". For example, "C:\dados\" becomes "C:/dados".
Setup::Setup(QString root, std::optional<Owner> owner, QTextStream &out)
    : m_root(QDir::cleanPath(QDir::fromNativeSeparators(root))), m_owner(std::move(owner)), m_out(out)
{
}

void Setup::report(const QString &line)
{
    m_out << line << Qt::endl;
}

void Setup::run()
{
    // Each ensureFolder call also appends its path to m_forOwner, so handOver covers every folder
    // whether it was created or found.
    ensureFolder(m_root);
    ensureFolder(QFileInfo(data::databasePath(m_root)).path());
    // Made here, with the others, so that it carries the operators' access from the start.
    ensureFolder(data::backup::folder(m_root));
    ensureFolder(data::templatesDir(m_root));
    // The designer's earlier copies: every operator writes there.
    ensureFolder(data::earlierTemplatesDir(m_root));
    // With a server and no copy, the local file is left alone. Without a server, or when copying,
    // the SQLite register is prepared first; when copying, it is the copy's source.
    if (!m_postgres || m_copyTo)
        ensureDatabase();
    installTemplates();
    // The server's tables are prepared before the copy, which then only adds rows.
    if (m_postgres)
        preparePostgres(*m_postgres);
    if (m_copyTo)
        copyToPostgres(*m_copyTo);
    // Only after the copy went through and was checked: until then the desks keep the file.
    if (m_postgres)
        writeDatabaseSection(*m_postgres);
    // Last, so that every path appended by the steps above is handed over.
    handOver();
}

// An empty SQLite path is passed because these settings name a server. A DatabaseError from
// opening or from any table step becomes a Failure that names the server.
void Setup::openPostgres(data::Connection &connection, const data::DatabaseSettings &server)
{
    try {
        connection.open(server, QString());
        ensurePostgresTable(connection);
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("Não foi possível preparar o banco de dados PostgreSQL %1: %2")
                          .arg(server.describe(), e.message()));
    }
}

void Setup::ensurePostgresTable(data::Connection &connection)
{
    data::Query query(&connection, QStringLiteral("qrySetup"));
    // Only the current schema is searched, so a crachas table in another schema does not count as
    // existing.
    query.setSql(QStringLiteral("SELECT 1 FROM information_schema.tables "
                                "WHERE table_schema = current_schema() AND table_name = 'crachas'"));
    query.open();
    if (query.rowCount() > 0) {
        report(QStringLiteral("Tabela CRACHAS no PostgreSQL: já existe, mantida."));
    } else {
        query.setSql(QString::fromUtf8(data::statements::kCreateTablePostgres));
        query.execute();
        report(QStringLiteral("Tabela CRACHAS no PostgreSQL: criada."));
    }
    // The index statement runs on both branches, whether the table was found or just created.
    query.setSql(QString::fromUtf8(data::statements::kCreateListIndexPostgres));
    query.execute();
    report(QStringLiteral("Índice da lista de pesquisa no PostgreSQL: pronto."));
    ensureHistoryTable(connection);
    ensureChangeRecord(connection);
}

void Setup::ensureChangeRecord(data::Connection &connection)
{
    // Presence is read before the statements run. It decides whether the report says "criado" or
    // "mantido" and whether a permission error may be tolerated.
    const data::Engine engine = connection.engine();
    const bool existed = data::changerecord::present(connection.database(), engine);
    // Straight to the driver: a trigger's body holds statements of its own.
    for (const QString &statement : data::changerecord::createStatements(engine)) {
        // Each statement gets a fresh QSqlQuery on the connection's database.
        QSqlQuery query(connection.database());
        try {
            if (!query.exec(statement))
                throw data::DatabaseError::fromSqlError(query.lastError(), engine);
        } catch (const data::DatabaseError &e) {
            // A desk whose role does not own the table it found keeps it as it is.
            if (!existed || e.nativeCode() != QLatin1String("42501"))
                throw;
            report(QStringLiteral("Registro de alterações: guardas da tabela mantidas como estão (%1).").arg(e.message()));
            break;
        }
    }
    const QString where = engine == data::Engine::PostgreSQL ? QStringLiteral(" no PostgreSQL") : QString();
    report(existed ? QStringLiteral("Registro de alterações (tabela ALTERACOES)%1: já existe, mantido.").arg(where)
                   : QStringLiteral("Registro de alterações (tabela ALTERACOES)%1: criado.").arg(where));
    // Permissions are granted only on PostgreSQL, to the role the connection's settings name.
    if (engine == data::Engine::PostgreSQL)
        grantChangeRecord(connection, connection.settings().user);
}

// The desks' role may read the record and add to it, never change or remove
// what is there. Applied where this connection has the right to; otherwise
// the set-up says what an administrator must run.
void Setup::grantChangeRecord(data::Connection &connection, const QString &role)
{
    QSqlDatabase db = connection.database();
    QString quoted;
    bool superuser = false;
    {
        // One query quotes the role name with quote_ident and reads whether it is a superuser; a
        // role absent from pg_roles reads as not superuser through COALESCE.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT quote_ident(CAST(? AS TEXT)), "
                                 "COALESCE((SELECT rolsuper FROM pg_roles WHERE rolname = CAST(? AS TEXT)), false)"));
        const QString name = role.isEmpty() ? QStringLiteral("CURRENT_USER") : role;
        q.addBindValue(name);
        q.addBindValue(name);
        if (!q.exec() || !q.next())
            throw data::DatabaseError::fromSqlError(q.lastError(), data::Engine::PostgreSQL);
        // With no role configured, the grants use the unquoted keyword CURRENT_USER. A named role
        // uses the server's quoting; for example, Mesa 1 becomes "Mesa 1" with double quotes.
        quoted = role.isEmpty() ? QStringLiteral("CURRENT_USER") : q.value(0).toString();
        superuser = q.value(1).toBool();
    }
    // The order is: take everything from PUBLIC, take the changing rights from the role, then give
    // it read and insert on both tables.
    const QStringList grants = {
        QStringLiteral("REVOKE ALL ON alteracoes, emissoes FROM PUBLIC"),
        QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON alteracoes, emissoes FROM %1").arg(quoted),
        QStringLiteral("GRANT SELECT, INSERT ON alteracoes, emissoes TO %1").arg(quoted),
    };
    for (const QString &grant : grants) {
        QSqlQuery q(db);
        // The first statement that fails stops the loop without throwing. The set-up goes on, and
        // the report lists all three statements for an administrator to run.
        if (!q.exec(grant)) {
            report(QStringLiteral("Permissões do registro de alterações: não aplicadas (%1). Um administrador do "
                                  "servidor deve rodar: %2.")
                       .arg(data::DatabaseError::engineText(q.lastError()), grants.join(QStringLiteral("; "))));
            return;
        }
    }
    report(QStringLiteral("Permissões do registro de alterações: o papel %1 pode ler e incluir linhas, não alterar "
                          "nem excluir.")
               .arg(quoted));
    // The warning is printed only when the permissions were applied and the role is a superuser.
    if (superuser)
        report(QStringLiteral("Aviso: o papel %1 é superusuário e passa por cima dessas permissões; só os gatilhos da "
                              "tabela recusam alterar e excluir linhas. Use nas estações um papel comum (veja o README).")
                   .arg(quoted));
}

void Setup::ensureHistoryTable(data::Connection &connection)
{
    // One existence query serves both engines; the create and index statements are chosen by
    // engine.
    const bool server = connection.engine() == data::Engine::PostgreSQL;
    const QString where = server ? QStringLiteral(" no PostgreSQL") : QString();
    data::Query query(&connection, QStringLiteral("qrySetupEmissoes"));
    query.setSql(QString::fromUtf8(data::statements::kHistoryTableExists));
    query.open();
    if (query.rowCount() > 0) {
        report(QStringLiteral("Tabela EMISSOES (histórico de emissões)%1: já existe, mantida.").arg(where));
    } else {
        query.setSql(QString::fromUtf8(server ? data::statements::kCreateHistoryTablePostgres
                                              : data::statements::kCreateHistoryTable));
        query.execute();
        report(QStringLiteral("Tabela EMISSOES (histórico de emissões)%1: criada.").arg(where));
    }
    query.setSql(QString::fromUtf8(server ? data::statements::kCreateHistoryIndexPostgres
                                          : data::statements::kCreateHistoryIndex));
    query.execute();
}

void Setup::preparePostgres(const data::DatabaseSettings &server)
{
    data::Connection connection;
    openPostgres(connection, server);
    // The copy warning is given only when this run is not itself making the copy.
    if (!m_copyTo)
        sayWhetherTheCopyIsDue(connection, server);
    connection.close();
}

// This method only warns. It returns silently when there is no file, when the file cannot be
// opened or has no CRACHAS table, when the server count fails, or when the server already has
// rows. For example, 250 local records and 0 on the server give the warning.
void Setup::sayWhetherTheCopyIsDue(data::Connection &connection, const data::DatabaseSettings &server)
{
    const QString path = data::databasePath(m_root);
    if (!QFileInfo(path).isFile())
        return;
    qint64 here = 0;
    {
        const QString name = QStringLiteral("quorvel-setup-count");
        {
            // A separately named read-only connection. It and its query end with the inner block,
            // before removeDatabase, which expects no live copy of that connection.
            QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            sqlite.setDatabaseName(path);
            sqlite.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (sqlite.open()) {
                QSqlQuery q(sqlite);
                // A file without the table holds nothing to copy.
                if (q.exec(QStringLiteral("SELECT count(*) FROM CRACHAS")) && q.next())
                    here = q.value(0).toLongLong();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (here == 0)
        return;
    QSqlQuery there(connection.database());
    if (!there.exec(QStringLiteral("SELECT count(*) FROM crachas")) || !there.next() || there.value(0).toLongLong() > 0)
        return;
    report(QStringLiteral("Atenção: o cadastro SQLite \"%1\" tem %2 registros e a tabela CRACHAS do PostgreSQL %3 está "
                          "vazia; a cópia ainda não foi feita. Faça-a nesta estação com --copy-to-postgresql antes que "
                          "as estações passem a usar o servidor.")
               .arg(native(path))
               .arg(here)
               .arg(server.describe()));
}

void Setup::writeDatabaseSection(const data::DatabaseSettings &server)
{
    const QString ini = data::iniPath(m_root);
    try {
        // Reading the current settings and comparing them with the server settings avoids
        // rewriting an ini file that already points there. A failure to read or to write becomes a
        // Failure.
        if (QFileInfo::exists(ini) && data::DatabaseSettings::read(m_root) == server) {
            report(QStringLiteral("Seção [Database] de \"%1\": já aponta para %2, mantida.")
                       .arg(native(ini), server.describe()));
        } else {
            server.write(m_root);
            report(QStringLiteral("Seção [Database] de \"%1\": o cadastro passa a ser %2 no PostgreSQL.")
                       .arg(native(ini), server.describe()));
        }
    } catch (const data::DatabaseError &e) {
        throw Failure(e.message());
    }
    // The print preview keeps its placement in the same file.
    m_forOwner.append(ini);
}

void Setup::ensureFolder(const QString &path)
{
    std::error_code ec;
    // The error_code overload keeps a missing path from throwing; the status alone then decides
    // found, blocked by a file, or to be created.
    const fs::file_status st = fs::status(fsPath(path), ec);
    if (fs::is_directory(st)) {
        report(QStringLiteral("Pasta \"%1\": já existe.").arg(native(path)));
    } else if (fs::exists(st)) {
        throw Failure(QStringLiteral("Não foi possível criar a pasta \"%1\": já existe um arquivo com esse nome.")
                          .arg(native(path)));
    } else {
        ec.clear();
        // create_directories also makes any missing parents, but only the path asked for goes into
        // m_forOwner.
        fs::create_directories(fsPath(path), ec);
        if (ec)
            throw Failure(QStringLiteral("Não foi possível criar a pasta \"%1\": %2.").arg(native(path), causeOf(ec)));
        report(QStringLiteral("Pasta \"%1\": criada.").arg(native(path)));
    }
    m_forOwner.append(path);
}

void Setup::ensureDatabase()
{
    const QString path = data::databasePath(m_root);
    std::error_code ec;
    const fs::file_status st = fs::status(fsPath(path), ec);
    const bool existed = fs::exists(st);
    // An existing path that is not a regular file, such as a folder, is refused before anything
    // opens it.
    if (existed && !fs::is_regular_file(st))
        throw Failure(QStringLiteral("O caminho do banco de dados \"%1\" existe, mas não é um arquivo.").arg(native(path)));

    if (existed) {
        // Look at the header before SQLite does: a file that is not a register is left untouched.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Não foi possível ler o banco de dados \"%1\": %2.")
                              .arg(native(path), file.errorString()));
        const QByteArray head = file.read(16);
        const qint64 size = file.size();
        file.close();
        // A zero-byte file is accepted and is filled as a new register; a non-empty file with
        // another header is refused.
        if (size != 0 && !hasSqliteHeader(head))
            throw Failure(QStringLiteral("O arquivo \"%1\" não é um banco de dados SQLite; nada foi alterado.")
                              .arg(native(path)));
    }

    data::Connection connection;
    try {
        // Reaching this point means the path is absent, empty, or starts with a SQLite header.
        connection.open(path);
    } catch (const data::DatabaseError &e) {
        throw Failure(e.message() + u'.');
    }
    try {
        data::Query query(&connection, QStringLiteral("qrySetup"));
        // COLLATE NOCASE makes a table named in any letter case count as CRACHAS.
        query.setSql(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='CRACHAS' COLLATE NOCASE"));
        query.open();
        if (query.rowCount() > 0) {
            report(QStringLiteral("Banco de dados \"%1\": já existe com a tabela CRACHAS, mantido.").arg(native(path)));
        } else {
            query.setSql(QString::fromUtf8(data::statements::kCreateTable));
            query.execute();
            if (existed)
                report(QStringLiteral("Banco de dados \"%1\": já existia sem a tabela CRACHAS; tabela criada.")
                           .arg(native(path)));
            else
                report(QStringLiteral("Banco de dados \"%1\": criado com a tabela CRACHAS.").arg(native(path)));
        }
        ensureChangeRecord(connection);
        // The search list reads its rows from this index alone; a register whose
        // table differs keeps working without it.
        try {
            query.setSql(QString::fromUtf8(data::statements::kCreateListIndex));
            query.execute();
        } catch (const data::DatabaseError &e) {
            report(QStringLiteral("Índice da lista de pesquisa não criado: %1.").arg(e.message()));
        }
        ensureHistoryTable(connection);
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("Não foi possível preparar o banco de dados \"%1\": %2.")
                          .arg(native(path), e.message()));
    }
    // Closed before the file is handed over to the owner.
    connection.close();
    m_forOwner.append(path);
}

namespace {

// The record's columns in table order, as SQLite names them; PostgreSQL folds them.
const QStringList &recordColumns()
{
    // The order is relied on by index below: 0 ID, 1–4 and 7–10 texts, 5, 6 and 11 dates, 12 FOTO,
    // 13 IMPRIME.
    static const QStringList columns = {
        QStringLiteral("ID"),  QStringLiteral("NOME"), QStringLiteral("PRIMEIRO_NOME"), QStringLiteral("CARGO_FUNCAO"),
        QStringLiteral("SETOR"), QStringLiteral("DATA_ADMISSAO"), QStringLiteral("DATA_NASC"), QStringLiteral("CPF"),
        QStringLiteral("RG"),  QStringLiteral("PAI"),  QStringLiteral("MAE"), QStringLiteral("VALIDADE"),
        QStringLiteral("FOTO"), QStringLiteral("IMPRIME")};
    return columns;
}

bool isDateColumn(int column)
{
    return column == 5 || column == 6 || column == 11;
}

bool isTextColumn(int column)
{
    // Eight columns: NOME to SETOR, and CPF to MAE.
    return (column >= 1 && column <= 4) || (column >= 7 && column <= 10);
}

// Where a row read with sqliteSelectList() holds a text column's stored bytes.
int bytesIndex(int column)
{
    // The eight byte copies follow the 14 record columns in text-column order. For example, column
    // 1 maps to 14, 4 to 17, 7 to 18 and 10 to 21.
    return int(recordColumns().size()) + (column <= 4 ? column - 1 : column - 3);
}

// The record's columns, then each text column's bytes as stored: Qt decodes
// texts, and a text that is not UTF-8 would compare equal to its damaged copy.
QString sqliteSelectList()
{
    QStringList list = recordColumns();
    // The loop follows column order, so the appended CAST items land where bytesIndex expects
    // them.
    for (int c = 0; c < recordColumns().size(); ++c) {
        if (isTextColumn(c))
            list.append(QStringLiteral("CAST(%1 AS BLOB)").arg(recordColumns().at(c)));
    }
    return list.join(QStringLiteral(", "));
}

bool isUtf8(const QByteArray &bytes)
{
    // A stateless decoder takes the bytes in a single call; hasError() is true if any sequence in
    // them is invalid UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Whether a value read back from PostgreSQL is the one SQLite holds (nulls
// told by the queries, not by the values: an empty photo is no null).
bool sameValue(int column, const QSqlQuery &sqlite, const QSqlQuery &postgres)
{
    // A null on either side matches only a null on the other side.
    if (sqlite.isNull(column) || postgres.isNull(column))
        return sqlite.isNull(column) && postgres.isNull(column);
    const QVariant a = sqlite.value(column);
    const QVariant b = postgres.value(column);
    if (column == 12)
        return a.toByteArray() == b.toByteArray();
    // SQLite holds the date as text and PostgreSQL as a date. For example, the text "1990-03-07"
    // matches QDate(1990, 3, 7).
    if (isDateColumn(column))
        return a.toString() == b.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // ID and IMPRIME are compared as numbers, so 5 and 5.0 match.
    if (column == 0 || column == 13)
        return a.toDouble() == b.toDouble();
    // The stored SQLite bytes are compared with the server text encoded as UTF-8, so a SQLite text
    // that is not UTF-8 never matches.
    return sqlite.value(bytesIndex(column)).toByteArray() == b.toString().toUtf8();
}

// A value of SQLite's row as it is to be written: SQL null as null, an empty photo as an empty bytea.
QVariant valueToCopy(const QSqlQuery &sqlite, int column)
{
    if (sqlite.isNull(column))
        return {};
    const QVariant v = sqlite.value(column);
    // A photo read as empty but not null becomes an explicit zero-length QByteArray.
    if (column == 12 && v.toByteArray().isEmpty())
        return QVariant(QByteArray("", 0));
    return v;
}

} // namespace

namespace {

// The SQLite register's change record, row for row with its hashes, into the
// server's empty record, in the copy's transaction; the server's walk of the
// chain must say what SQLite's says. Returns the rows copied.
template<typename ServerFailure>
qint64 copyChangeRecord(const QSqlDatabase &sqlite, const QSqlDatabase &pg, const ServerFailure &serverFailure)
{
    // With no change record in SQLite, nothing is copied or checked and the count is 0.
    if (!data::changerecord::present(sqlite, data::Engine::SQLite))
        return 0;
    // SQLite's chain is verified before copying; its message is what the server's verification
    // must reproduce.
    const data::changerecord::Verification here = data::changerecord::verify(sqlite, data::Engine::SQLite);
    QSqlQuery there(pg);
    if (!there.exec(QStringLiteral("SELECT COUNT(*) FROM alteracoes")) || !there.next())
        throw serverFailure(data::DatabaseError::engineText(there.lastError()));
    // The server's record must be empty. A Failure thrown here, within the caller's transaction,
    // is rolled back there.
    if (there.value(0).toLongLong() > 0)
        throw serverFailure(QStringLiteral("o registro de alterações do PostgreSQL já tem %1 linhas")
                                .arg(there.value(0).toLongLong()));
    // The count query is ended before the inserts run on the same connection.
    there.finish();
    static const QStringList columns = {QStringLiteral("SEQ"),     QStringLiteral("QUANDO"), QStringLiteral("USUARIO"),
                                        QStringLiteral("ESTACAO"), QStringLiteral("ACAO"),   QStringLiteral("CODIGO"),
                                        QStringLiteral("CAMPOS"),  QStringLiteral("HASH_ANTERIOR"),
                                        QStringLiteral("HASH")};
    QSqlQuery insert(pg);
    // Column names are lowered for PostgreSQL, with nine positional placeholders in the same order
    // as the select list.
    if (!insert.prepare(QStringLiteral("INSERT INTO alteracoes (%1) VALUES (%2)")
                            .arg(columns.join(QStringLiteral(", ")).toLower(),
                                 QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")))))
        throw serverFailure(data::DatabaseError::engineText(insert.lastError()));
    QSqlQuery all(sqlite);
    all.setForwardOnly(true);
    // ORDER BY SEQ inserts the rows in chain order.
    if (!all.exec(QStringLiteral("SELECT %1 FROM ALTERACOES ORDER BY SEQ").arg(columns.join(QStringLiteral(", ")))))
        throw serverFailure(data::DatabaseError::engineText(all.lastError()));
    qint64 copied = 0;
    while (all.next()) {
        for (int c = 0; c < columns.size(); ++c)
            insert.bindValue(c, all.value(c));
        if (!insert.exec())
            throw serverFailure(QStringLiteral("linha %1 do registro de alterações: %2")
                                    .arg(all.value(0).toLongLong())
                                    .arg(data::DatabaseError::engineText(insert.lastError())));
        ++copied;
    }
    const data::changerecord::Verification copy = data::changerecord::verify(pg, data::Engine::PostgreSQL);
    // The two verifications are compared only by their message texts; any difference fails the
    // copy.
    if (copy.message() != here.message())
        throw serverFailure(QStringLiteral("o registro de alterações copiado não confere: no SQLite \"%1\", no "
                                           "PostgreSQL \"%2\"")
                                .arg(here.message(), copy.message()));
    return copied;
}

} // namespace

void Setup::copyToPostgres(const data::DatabaseSettings &server)
{
    const QString path = data::databasePath(m_root);
    if (!QFileInfo(path).isFile())
        throw Failure(QStringLiteral("Não há cadastro SQLite em \"%1\"; nada foi copiado.").arg(native(path)));

    // The file is only read: nothing may change it on the way.
    const QString sqliteName = QStringLiteral("quorvel-setup-sqlite");
    // removeSqlite is declared before sqlite, so it is destroyed after it. removeDatabase then
    // runs on every exit, throws included, with no live handle left.
    struct Remove
    {
        QString name;
        ~Remove() { QSqlDatabase::removeDatabase(name); }
    } removeSqlite{sqliteName};
    QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), sqliteName);
    sqlite.setDatabaseName(path);
    sqlite.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!sqlite.open())
        throw Failure(QStringLiteral("Não foi possível ler o cadastro \"%1\": %2.")
                          .arg(native(path), data::DatabaseError::engineText(sqlite.lastError())));
    // Both lambdas only build a Failure; the caller throws it.
    const auto sqliteFailure = [&](const QSqlQuery &q) {
        return Failure(QStringLiteral("Não foi possível ler o cadastro \"%1\": %2; nada foi copiado.")
                           .arg(native(path), data::DatabaseError::engineText(q.lastError())));
    };

    data::Connection connection;
    const auto serverFailure = [&](const QString &why) {
        return Failure(QStringLiteral("Cópia para o PostgreSQL %1 desfeita, nada foi gravado: %2.")
                           .arg(server.describe(), why));
    };
    // openPostgres also creates any missing tables, so the count below always has a table to read.
    openPostgres(connection, server);
    QSqlDatabase pg = connection.database();

    const QString columns = recordColumns().join(QStringLiteral(", "));
    QSqlQuery count(sqlite);
    if (!count.exec(QStringLiteral("SELECT count(*) FROM CRACHAS")) || !count.next())
        throw sqliteFailure(count);
    // Counted once; verify() measures the server against this number.
    const qint64 rows = count.value(0).toLongLong();
    count.finish();

    // Row by row: a register of many photos never sits in memory whole.
    QSqlQuery back(pg);
    // Prepared once and bound per ID. It selects only the 14 record columns, so its indexes 0–13
    // match the SQLite rows.
    if (!back.prepare(QStringLiteral("SELECT %1 FROM crachas WHERE id = :ID").arg(columns.toLower())))
        throw serverFailure(data::DatabaseError::engineText(back.lastError()));
    qint64 photos = 0;
    // Returns nullopt when the server matches, otherwise the first difference as text; a SQLite
    // read error throws instead. It also recounts non-null photos: 3 rows with one null FOTO give
    // photos 2.
    const auto verify = [&]() -> std::optional<QString> {
        QSqlQuery pgCount(pg);
        if (!pgCount.exec(QStringLiteral("SELECT count(*) FROM crachas")) || !pgCount.next())
            return data::DatabaseError::engineText(pgCount.lastError());
        // The cheap count check comes first, so a mismatch fails before any row is fetched.
        if (pgCount.value(0).toLongLong() != rows)
            return QStringLiteral("o PostgreSQL tem %1 registros e o SQLite %2").arg(pgCount.value(0).toLongLong()).arg(rows);
        QSqlQuery all(sqlite);
        all.setForwardOnly(true);
        if (!all.exec(QStringLiteral("SELECT %1 FROM CRACHAS ORDER BY ID").arg(sqliteSelectList())))
            throw sqliteFailure(all);
        photos = 0;
        while (all.next()) {
            back.bindValue(QStringLiteral(":ID"), all.value(0));
            if (!back.exec())
                return data::DatabaseError::engineText(back.lastError());
            if (!back.next())
                return QStringLiteral("o registro de código %1 não chegou").arg(all.value(0).toString());
            for (int c = 0; c < recordColumns().size(); ++c) {
                if (!sameValue(c, all, back))
                    return QStringLiteral("o registro de código %1 difere na coluna %2")
                        .arg(all.value(0).toString(), recordColumns().at(c));
            }
            if (!all.isNull(12))
                ++photos;
            back.finish();
        }
        // Tells a loop ended by a read error apart from the end of the rows.
        if (all.lastError().type() != QSqlError::NoError)
            throw sqliteFailure(all);
        return std::nullopt;
    };

    QSqlQuery existing(pg);
    if (!existing.exec(QStringLiteral("SELECT count(*) FROM crachas")) || !existing.next())
        throw serverFailure(data::DatabaseError::engineText(existing.lastError()));
    const qint64 already = existing.value(0).toLongLong();
    existing.finish();
    // A non-empty table is accepted only when it matches this register exactly. In that case
    // nothing is written and no transaction is opened.
    if (already > 0) {
        // A second run after a copy that went through finds its own copy.
        if (const std::optional<QString> difference = verify())
            throw Failure(QStringLiteral("A tabela CRACHAS do PostgreSQL %1 não está vazia (%2 registros) e não é uma "
                                         "cópia deste cadastro (%3); nada foi copiado.")
                              .arg(server.describe())
                              .arg(already)
                              .arg(*difference));
        report(QStringLiteral("Cópia para o PostgreSQL: a tabela já tem estes %1 registros e %2 fotos, iguais byte a "
                              "byte; nada foi feito.")
                   .arg(rows)
                   .arg(photos));
        return;
    }

    qint64 changes = 0;
    // One transaction: the table is either the whole copy, checked, or untouched.
    if (!pg.transaction())
        throw serverFailure(data::DatabaseError::engineText(pg.lastError()));
    // Outlives the rollback: its prepared statement is freed after it.
    QSqlQuery insert(pg);
    try {
        // Named placeholders such as ":ID" and ":NOME", bound by name in column order.
        QStringList placeholders;
        for (const QString &c : recordColumns())
            placeholders.append(u':' + c);
        if (!insert.prepare(QStringLiteral("INSERT INTO crachas (%1) VALUES (%2)")
                                .arg(columns.toLower(), placeholders.join(QStringLiteral(", ")))))
            throw serverFailure(data::DatabaseError::engineText(insert.lastError()));
        QSqlQuery all(sqlite);
        all.setForwardOnly(true);
        if (!all.exec(QStringLiteral("SELECT %1 FROM CRACHAS ORDER BY ID").arg(sqliteSelectList())))
            throw sqliteFailure(all);
        while (all.next()) {
            for (int c = 0; c < recordColumns().size(); ++c) {
                // Qt would send such a text with U+FFFD in place of its bytes.
                if (isTextColumn(c) && !all.isNull(c) && !isUtf8(all.value(bytesIndex(c)).toByteArray()))
                    throw serverFailure(QStringLiteral("o registro de código %1 tem na coluna %2 um texto que não está "
                                                       "em UTF-8; corrija-o no cadastro e copie de novo")
                                            .arg(all.value(0).toString(), recordColumns().at(c)));
                insert.bindValue(placeholders.at(c), valueToCopy(all, c));
            }
            if (!insert.exec())
                throw serverFailure(QStringLiteral("registro de código %1: %2")
                                        .arg(all.value(0).toString(), data::DatabaseError::engineText(insert.lastError())));
        }
        if (all.lastError().type() != QSqlError::NoError)
            throw sqliteFailure(all);
        all.finish();
        // Run on the same connection inside the transaction, so it sees the uncommitted rows.
        if (const std::optional<QString> difference = verify())
            throw serverFailure(*difference);
        // The change record goes into the same transaction, so the table and the record commit or
        // roll back together.
        changes = copyChangeRecord(sqlite, pg, serverFailure);
        if (!pg.commit())
            throw serverFailure(data::DatabaseError::engineText(pg.lastError()));
    } catch (...) {
        pg.rollback();
        throw;
    }
    back.finish();
    report(QStringLiteral("Cópia para o PostgreSQL %1: %2 registros e %3 fotos copiados e conferidos byte a byte.")
               .arg(server.describe())
               .arg(rows)
               .arg(photos));
    // changes is 0 when SQLite has no change record, and then no line is printed.
    if (changes > 0)
        report(QStringLiteral("Registro de alterações copiado para o PostgreSQL: %1 linhas, a mesma cadeia.").arg(changes));
}

// Returns whether the chain verified whole. Unreadable settings, a missing SQLite file or a
// register without ALTERACOES throw a Failure instead.
bool Setup::verifyChangeRecord()
{
    data::DatabaseSettings settings;
    try {
        settings = data::DatabaseSettings::read(m_root);
    } catch (const data::DatabaseError &e) {
        throw Failure(e.message());
    }
    const QString path = data::databasePath(m_root);
    // Engine and connection come from the settings, so a PostgreSQL register is checked on the
    // server.
    if (settings.engine == data::Engine::SQLite && !QFileInfo(path).isFile())
        throw Failure(QStringLiteral("Não há cadastro em \"%1\".").arg(native(path)));
    data::Connection connection;
    try {
        connection.open(settings, path);
        if (!data::changerecord::present(connection.database(), connection.engine()))
            throw Failure(QStringLiteral("O cadastro não tem o registro de alterações (tabela ALTERACOES); rode o "
                                         "quorvel-setup para criá-lo."));
        const data::changerecord::Verification outcome =
            data::changerecord::verify(connection.database(), connection.engine());
        report(outcome.message());
        return outcome.whole();
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("Não foi possível ler o registro de alterações: %1.").arg(e.message()));
    }
}

void Setup::restore(const QString &backupFile)
{
    const QString source = QDir::cleanPath(QDir::fromNativeSeparators(backupFile));
    const QString target = data::databasePath(m_root);
    // The desks of a shared register never read the file: putting it back would change nothing they see.
    try {
        const data::DatabaseSettings settings = data::DatabaseSettings::read(m_root);
        // This Failure is not a DatabaseError, so it leaves the try unchanged.
        if (settings.engine == data::Engine::PostgreSQL)
            throw Failure(QStringLiteral("O cadastro desta estação é %1 no PostgreSQL (seção [Database] de \"%2\"); "
                                         "--restore põe de volta só o cadastro SQLite. Restaure o servidor com as "
                                         "ferramentas do PostgreSQL; nada foi alterado")
                              .arg(settings.describe(), native(data::iniPath(m_root))));
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("%1; nada foi alterado").arg(e.message()));
    }
    qint64 records = 0;
    try {
        // The backup is checked and its record count read before anything in the data root
        // changes; a bad backup leaves the target untouched.
        records = data::backup::check(source);
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("%1; nada foi alterado").arg(e.message()));
    }
    // Creates the register's folder if it is missing and puts it on the hand-over list.
    ensureFolder(QFileInfo(target).path());

    // Read before the restore, so the report mentions the kept copy only when there was a file to
    // keep.
    const bool existed = QFileInfo::exists(target);
    // The kept copy sits beside the register, named with the current local time as
    // yyyy-MM-dd-HHmmss.
    const QString kept = QFileInfo(target).path() + QStringLiteral("/BancoDeDados-antes-da-restauracao-%1.db")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    try {
        data::backup::restore(source, target, kept, records);
    } catch (const data::DatabaseError &e) {
        throw Failure(e.message());
    }
    if (existed) {
        report(QStringLiteral("Cadastro atual guardado como \"%1\".").arg(native(kept)));
        m_forOwner.append(kept);
    }
    report(QStringLiteral("Cadastro \"%1\": restaurado de \"%2\", %3 registros, íntegro.")
               .arg(native(target), native(source))
               .arg(records));
    m_forOwner.append(target);
    // Hands over the restored file and the kept copy, as well as the folder.
    handOver();
}

void Setup::installTemplates()
{
    const QDir source(QString::fromLatin1(kTemplateResourceDir));
    // Files are taken in name order. A missing or empty source gives one report line and nothing
    // else.
    const QStringList names = source.exists() ? source.entryList(QDir::Files, QDir::Name) : QStringList();
    if (names.isEmpty()) {
        report(QStringLiteral("Modelos padrão: nenhum incluído neste programa; nada a instalar."));
        return;
    }
    for (const QString &name : names) {
        const QString target = data::templatePath(m_root, name);
        // isSymLink also catches a dangling link, for which exists() is false; such a name is kept
        // as well.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
            report(QStringLiteral("Modelo \"%1\": já existe, mantido.").arg(native(target)));
            continue;
        }
        QFile in(source.filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            throw Failure(QStringLiteral("Não foi possível ler o modelo padrão \"%1\" do programa: %2.")
                              .arg(name, in.errorString()));
        const QByteArray bytes = in.readAll();
        QFile out(target);
        // NewOnly: a file that appeared meanwhile is never overwritten.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Failure(QStringLiteral("Não foi possível criar o modelo \"%1\": %2.").arg(native(target), out.errorString()));
        // A short write or a failed flush removes the partial file this call created, then throws.
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            const QString cause = out.errorString();
            out.close();
            out.remove(); // only the partial copy made just now
            throw Failure(QStringLiteral("Não foi possível gravar o modelo \"%1\": %2.").arg(native(target), cause));
        }
        out.close();
        report(QStringLiteral("Modelo \"%1\": instalado.").arg(native(target)));
        // Only templates installed now are handed over; ones already present keep their owner.
        m_forOwner.append(target);
    }
}

void Setup::handOver()
{
    if (!m_owner && !m_group) {
        report(QStringLiteral("Acesso do operador: nenhum usuário nem grupo informado (--owner, --group); "
                              "donos não alterados."));
        return;
    }
    if (m_owner) {
        // std::as_const keeps the loop from detaching the shared list. The first failure throws,
        // and later paths keep their owner.
        for (const QString &path : std::as_const(m_forOwner)) {
            if (const std::error_code ec = giveOwnership(path, *m_owner))
                throw Failure(QStringLiteral("Não foi possível passar \"%1\" ao usuário %2: %3.")
                                  .arg(native(path), m_owner->name, causeOf(ec)));
            report(QStringLiteral("Dono de \"%1\": %2.").arg(native(path), m_owner->name));
        }
    }
    // After the owner: the group given here wins over the owner's own.
    if (m_group)
        shareWithGroup();
}

void Setup::shareWithGroup()
{
    int kept = 0;
    // Changes and skips get a line each; items already right are only counted.
    const auto onItem = [&](const QString &path, GroupItem what) {
        switch (what) {
        case GroupItem::Changed:
            report(QStringLiteral("Grupo de \"%1\": %2, com escrita para o grupo.").arg(native(path), m_group->name));
            break;
        case GroupItem::AlreadyRight:
            ++kept;
            break;
        case GroupItem::SkippedLink:
            report(QStringLiteral("\"%1\": é um atalho (link); não foi seguido nem alterado.").arg(native(path)));
            break;
        case GroupItem::SkippedOther:
            report(QStringLiteral("\"%1\": não é uma pasta nem um arquivo comum; não foi alterado.").arg(native(path)));
            break;
        case GroupItem::SkippedTooDeep:
            report(QStringLiteral("\"%1\": pastas aninhadas demais; o conteúdo não foi alterado.").arg(native(path)));
            break;
        case GroupItem::Granted:
            report(QStringLiteral("Grupo %1: permissão de modificação em \"%2\", herdada pelas pastas e arquivos "
                                  "que houver e forem criados dentro dela.")
                       .arg(m_group->name, native(path)));
            break;
        case GroupItem::AlreadyGranted:
            report(QStringLiteral("Grupo %1: já tem permissão de modificação herdável em \"%2\", mantida.")
                       .arg(m_group->name, native(path)));
            break;
        }
    };
    // Qualified to call the free function of that name rather than this member.
    if (const std::optional<GroupFailure> failure = quorvel::setup::shareWithGroup(m_root, *m_group, onItem))
        throw Failure(QStringLiteral("Não foi possível passar \"%1\" ao grupo %2: %3.")
                          .arg(native(failure->path), m_group->name, causeOf(failure->error)));
    // The kept total is printed once, and only when it is above zero.
    if (kept > 0)
        report(QStringLiteral("Grupo %1: %2 itens já estavam certos, mantidos.").arg(m_group->name).arg(kept));
}

} // namespace quorvel::setup
