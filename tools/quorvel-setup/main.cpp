// quorvel-setup: prepares the data folder as an installer would.
#include "Ownership.h"
#include "Setup.h"

#include "platform/ConsoleOutput.h"
#include "platform/Failure.h"
#include "platform/ProcessSetup.h"
#include "platform/QtTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace quorvel;

int main(int argc, char *argv[])
{
    // Runs before the QCoreApplication object exists, so whatever it sets up is in place before Qt
    // reads the arguments.
    quorvel::prepareProcess();
    QCoreApplication app(argc, argv);
    const ConsoleOutput console;
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-setup"));

    // Qt's own texts of the option parser, in Portuguese where installed.
    quorvel::installQtTexts(app);

    // Report lines go to stdout and is the stream Setup writes to; every error goes to stderr.
    QTextStream out(stdout);
    QTextStream err(stderr);

    // There is no addHelpOption call: -h/--help is declared by hand below and answered after
    // parsing, so the help line's description is in Portuguese like the rest.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prepara a pasta de dados do Quorvel: cria as pastas, o banco de dados com a tabela "
                       "CRACHAS e os modelos padrão que faltam, sem sobrescrever nem apagar nada."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Mostra esta ajuda."));
    // Without --root the data root is the QUORVEL_DATA_ROOT value fixed when the program is built.
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Pasta de dados a preparar (padrão: %1).")
                                            .arg(QStringLiteral(QUORVEL_DATA_ROOT)),
                                        QStringLiteral("pasta"));
    const QCommandLineOption ownerOption(QStringLiteral("owner"),
                                         QStringLiteral("Usuário que passa a ser dono das pastas e arquivos "
                                                        "(sistemas POSIX; no Windows não é usado: o acesso vem do "
                                                        "grupo de --group)."),
                                         QStringLiteral("usuário"));
    const QCommandLineOption groupOption(QStringLiteral("group"),
                                         QStringLiteral("Grupo dos operadores. Sistemas POSIX: a pasta de dados e "
                                                        "tudo nela passam ao grupo, com escrita para o grupo. "
                                                        "Windows: o grupo recebe permissão de modificação na pasta "
                                                        "de dados, herdada pelo que houver e for criado nela "
                                                        "(padrão: o grupo local Usuários)."),
                                         QStringLiteral("grupo"));
    const QCommandLineOption postgresOption(
        QStringLiteral("postgresql"),
        QStringLiteral("Cadastro compartilhado por várias estações num servidor PostgreSQL: cria a tabela CRACHAS e o "
                       "índice da lista lá (sem apagar nada) e grava a seção [Database] de Quorvel.ini. A senha nunca "
                       "vai no texto: fica no arquivo de senhas do PostgreSQL (.pgpass) ou no arquivo de serviço."),
        QStringLiteral("\"host=H port=P dbname=D user=U\""));
    const QCommandLineOption copyOption(
        QStringLiteral("copy-to-postgresql"),
        QStringLiteral("Copia o cadastro SQLite para a tabela CRACHAS vazia do servidor PostgreSQL, numa transação, e "
                       "confere registros e fotos byte a byte antes de concluir."),
        QStringLiteral("\"host=H port=P dbname=D user=U\""));
    const QCommandLineOption restoreOption(
        QStringLiteral("restore"),
        QStringLiteral("Põe de volta uma cópia de segurança do cadastro SQLite (DataBase/Backup/BancoDeDados-AAAA-MM-DD.db), "
                       "depois de conferir sua integridade e a tabela CRACHAS; o cadastro atual fica guardado ao lado, "
                       "com a data no nome. Feche o Quorvel em todas as estações antes: com o cadastro aberto, "
                       "nada é feito. Não vale para o cadastro no PostgreSQL."),
        QStringLiteral("arquivo"));
    const QCommandLineOption verifyOption(
        QStringLiteral("verificar-registro"),
        QStringLiteral("Confere o registro de alterações do cadastro (a cadeia de códigos SHA-256 das linhas) e diz "
                       "onde ele se rompe; código de saída 1 quando rompido. Não altera nada."));
    // Options appear in the help text in the order they are added here.
    parser.addOption(helpOption);
    parser.addOption(verifyOption);
    parser.addOption(restoreOption);
    parser.addOption(postgresOption);
    parser.addOption(copyOption);
    parser.addOption(rootOption);
    parser.addOption(ownerOption);
    parser.addOption(groupOption);

    // parse() is used rather than process(), so an unknown option or a missing value is reported
    // here and the program returns 1 instead of Qt ending the process itself.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "Erro: " << parser.errorText() << Qt::endl;
        return 1;
    }
    if (parser.isSet(helpOption)) {
        out << parser.helpText();
        return 0;
    }
    // Every setting comes from an option; a stray word such as a bare folder name is refused
    // rather than ignored.
    if (!parser.positionalArguments().isEmpty()) {
        err << "Erro: argumento não reconhecido: " << parser.positionalArguments().join(u' ') << Qt::endl;
        return 1;
    }

    const QString root = parser.isSet(rootOption) ? parser.value(rootOption) : QStringLiteral(QUORVEL_DATA_ROOT);
    // A root made only of spaces, as with --root " ", counts as not given.
    if (root.trimmed().isEmpty()) {
        err << "Erro: a pasta de dados não foi informada." << Qt::endl;
        return 1;
    }

    std::optional<setup::Owner> owner;
    // The user is looked up only where ownership is supported, and a failed lookup stops the
    // program before any folder is touched.
    if (parser.isSet(ownerOption) && setup::ownershipSupported()) {
        QString why;
        owner = setup::findOwner(parser.value(ownerOption), &why);
        if (!owner) {
            err << "Erro: " << why << "; nada foi feito." << Qt::endl;
            return 1;
        }
    }

    // On systems without ownership, --owner is not an error: a warning is printed and the run goes
    // on, relying on the group.
    if (parser.isSet(ownerOption) && !setup::ownershipSupported())
        out << "Aviso: --owner não é usado neste sistema; o acesso dos operadores vem do grupo (--group)." << Qt::endl;

    std::optional<setup::Group> group;
    {
        QString why;
        // Without --group the default group is asked for. An empty result with no reason in why is
        // accepted and simply leaves the data root unshared; only a reason turns it into an error.
        group = parser.isSet(groupOption) ? setup::findGroup(parser.value(groupOption), &why)
                                          : setup::defaultGroup(&why);
        if (!group && !why.isEmpty()) {
            err << "Erro: " << why << "; nada foi feito." << Qt::endl;
            return 1;
        }
    }

    // Both connect strings are parsed before Setup exists, so a malformed one stops the program
    // with nothing created.
    std::optional<data::DatabaseSettings> postgres, copyTo;
    try {
        if (parser.isSet(postgresOption))
            postgres = data::DatabaseSettings::fromConnectString(parser.value(postgresOption));
        if (parser.isSet(copyOption))
            copyTo = data::DatabaseSettings::fromConnectString(parser.value(copyOption));
    } catch (const Failure &failure) {
        err << "Erro: " << failure.message() << "; nada foi feito." << Qt::endl;
        return 1;
    }

    // A Failure thrown while building Setup or during any of the three actions ends here with exit
    // code 1.
    try {
        setup::Setup setup(root, owner, out);
        setup.setGroup(group);
        setup.setPostgres(postgres);
        setup.setCopyTo(copyTo);
        // The actions take precedence in this order: --verificar-registro alone is carried out
        // when given (exit 0 when the chain is whole, 1 on a break), then --restore, and otherwise
        // the normal preparation. For example, --restore together with --verificar-registro only
        // verifies.
        if (parser.isSet(verifyOption))
            return setup.verifyChangeRecord() ? 0 : 1;
        if (parser.isSet(restoreOption))
            setup.restore(parser.value(restoreOption));
        else
            setup.run();
    } catch (const Failure &failure) {
        // Lines already reported are flushed first, so on a shared terminal they appear before the
        // error that ended the run.
        out.flush();
        err << "Erro: " << failure.message() << Qt::endl;
        return 1;
    }
    // Reached after a restore or a preparation completes without a Failure.
    return 0;
}
