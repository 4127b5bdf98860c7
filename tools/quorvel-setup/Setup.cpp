#include "Setup.h"

#include "data/Connection.h"
#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "platform/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace fs = std::filesystem;

namespace quorvel::setup {

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

fs::path fsPath(const QString &path)
{
    return fs::path(path.toStdU16String());
}

// The system's cause in the operator's language where we know it.
QString causeOf(const std::error_code &ec)
{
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

bool hasSqliteHeader(const QByteArray &head)
{
    static const QByteArray magic("SQLite format 3\0", 16);
    return head == magic;
}

} // namespace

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
    ensureFolder(m_root);
    ensureFolder(QFileInfo(data::databasePath(m_root)).path());
    ensureFolder(data::templatesDir(m_root));
    ensureDatabase();
    installTemplates();
    handOver();
}

void Setup::ensureFolder(const QString &path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(fsPath(path), ec);
    if (fs::is_directory(st)) {
        report(QStringLiteral("Pasta \"%1\": já existe.").arg(native(path)));
    } else if (fs::exists(st)) {
        throw Failure(QStringLiteral("Não foi possível criar a pasta \"%1\": já existe um arquivo com esse nome.")
                          .arg(native(path)));
    } else {
        ec.clear();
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
        if (size != 0 && !hasSqliteHeader(head))
            throw Failure(QStringLiteral("O arquivo \"%1\" não é um banco de dados SQLite; nada foi alterado.")
                              .arg(native(path)));
    }

    data::Connection connection;
    try {
        connection.open(path);
    } catch (const data::DatabaseError &e) {
        throw Failure(e.message() + u'.');
    }
    try {
        data::Query query(&connection, QStringLiteral("qrySetup"));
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
        // The search list reads its rows from this index alone; a register whose
        // table differs keeps working without it.
        try {
            query.setSql(QString::fromUtf8(data::statements::kCreateListIndex));
            query.execute();
        } catch (const data::DatabaseError &e) {
            report(QStringLiteral("Índice da lista de pesquisa não criado: %1.").arg(e.message()));
        }
    } catch (const data::DatabaseError &e) {
        throw Failure(QStringLiteral("Não foi possível preparar o banco de dados \"%1\": %2.")
                          .arg(native(path), e.message()));
    }
    connection.close();
    m_forOwner.append(path);
}

void Setup::installTemplates()
{
    const QDir source(QString::fromLatin1(kTemplateResourceDir));
    const QStringList names = source.exists() ? source.entryList(QDir::Files, QDir::Name) : QStringList();
    if (names.isEmpty()) {
        report(QStringLiteral("Modelos padrão: nenhum incluído neste programa; nada a instalar."));
        return;
    }
    for (const QString &name : names) {
        const QString target = data::templatePath(m_root, name);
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
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            const QString cause = out.errorString();
            out.close();
            out.remove(); // only the partial copy made just now
            throw Failure(QStringLiteral("Não foi possível gravar o modelo \"%1\": %2.").arg(native(target), cause));
        }
        out.close();
        report(QStringLiteral("Modelo \"%1\": instalado.").arg(native(target)));
        m_forOwner.append(target);
    }
}

void Setup::handOver()
{
    if (!ownershipSupported()) {
        report(QStringLiteral("Acesso do operador: concedido pelo instalador neste sistema; nada a fazer."));
        return;
    }
    if (!m_owner && !m_group) {
        report(QStringLiteral("Acesso do operador: nenhum usuário nem grupo informado (--owner, --group); "
                              "donos não alterados."));
        return;
    }
    if (m_owner) {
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
        }
    };
    if (const std::optional<GroupFailure> failure = quorvel::setup::shareWithGroup(m_root, *m_group, onItem))
        throw Failure(QStringLiteral("Não foi possível passar \"%1\" ao grupo %2: %3.")
                          .arg(native(failure->path), m_group->name, causeOf(failure->error)));
    if (kept > 0)
        report(QStringLiteral("Grupo %1: %2 itens já estavam certos, mantidos.").arg(m_group->name).arg(kept));
}

} // namespace quorvel::setup
