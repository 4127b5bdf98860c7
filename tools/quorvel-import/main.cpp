// quorvel-import: holders from a spreadsheet (CSV), with their photos, into the register.
#include "data/Connection.h"
#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "data/DatabaseSettings.h"
#include "importing/Import.h"

#include "platform/ConsoleOutput.h"
#include "platform/Failure.h"
#include "platform/ProcessSetup.h"
#include "platform/QtTexts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace quorvel;
using importing::Action;

namespace {

// Exit codes: every row written (or, simulating, writable); nothing written
// because of a failure; the accepted rows written but some refused.
constexpr int kDone = 0;
// Returned for a bad command line, for a wrong number of spreadsheets, and for any Failure thrown
// while reading the settings, opening, planning or writing.
constexpr int kFailed = 1;
// Returned on each path that finishes without a Failure when the plan holds at least one Refuse
// row: simulating, nothing to write, or after the accepted rows were written.
constexpr int kSomeRefused = 2;

// Prints a header line with the encoding, the separator and the row count ("linha" for 1, "linhas"
// otherwise) and the ignored columns if there are any. Then each row gets a line with its code,
// name, action, reasons or changed fields, followed by its indented warnings. The plan's summary
// comes last.
void printPlan(QTextStream &out, const QString &file, const importing::Plan &plan)
{
    out << "Planilha \"" << QDir::toNativeSeparators(file) << "\": " << plan.encoding << ", separador \""
        << plan.separator << "\", " << plan.rows.size() << (plan.rows.size() == 1 ? " linha" : " linhas")
        << " de dados." << Qt::endl;
    if (!plan.ignoredHeaders.isEmpty())
        out << "Colunas ignoradas: " << plan.ignoredHeaders.join(QStringLiteral(", ")) << "." << Qt::endl;
    for (const importing::PlanRow &row : plan.rows) {
        const QString code = plan.codeText(row);
        const QString name = plan.name(row);
        // An empty code reads as "(vazio)" so the row still has a recognisable line.
        out << "linha " << row.line << ": código " << (code.isEmpty() ? QStringLiteral("(vazio)") : code);
        if (!name.isEmpty())
            out << ", " << name;
        out << " — " << importing::actionText(row.action);
        // Reasons print only when reasonCount is positive and changes only when changed is
        // nonzero; if both hold, both appear on the same line.
        if (row.reasonCount > 0)
            out << ": " << plan.reasons(row).join(QStringLiteral("; "));
        if (row.changed != 0)
            out << ": muda " << plan.changes(row).join(QStringLiteral(", "));
        out << Qt::endl;
        for (const QString &warning : plan.warnings(row))
            out << "    aviso: " << warning << Qt::endl;
    }
    out << importing::summaryText(plan) << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    quorvel::prepareProcess();
    QCoreApplication app(argc, argv);
    const ConsoleOutput console;
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-import"));

    // Qt's own texts of the option parser, in Portuguese where installed.
    quorvel::installQtTexts(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Importa portadores de crachá de uma planilha CSV (separador ; ou , em UTF-8 ou Windows-1252) para o "
        "cadastro do Quorvel, com as fotos de uma pasta (pelo código ou pelo CPF: 101.jpg, 12345678909.png). Cada "
        "linha é conferida como o botão Gravar confere um registro; as linhas aceitas são gravadas numa única "
        "transação: todas ou nenhuma."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption photosOption(QStringLiteral("fotos"),
                                          QStringLiteral("Pasta das fotos (.jpg, .jpeg ou .png) com o código ou os "
                                                         "dígitos do CPF como nome."),
                                          QStringLiteral("pasta"));
    const QCommandLineOption updateOption(QStringLiteral("atualizar"),
                                          QStringLiteral("Atualiza os registros cujo código já está no cadastro "
                                                         "(sem esta opção, eles ficam como estão)."));
    const QCommandLineOption simulateOption(QStringLiteral("simular"),
                                            QStringLiteral("Só mostra o que seria feito, linha a linha; nada é "
                                                           "gravado."));
    const QCommandLineOption rootOption(QStringLiteral("root"),
                                        QStringLiteral("Pasta de dados (padrão: %1).").arg(QStringLiteral(QUORVEL_DATA_ROOT)),
                                        QStringLiteral("pasta"));
    parser.addOption(helpOption);
    parser.addOption(photosOption);
    parser.addOption(updateOption);
    parser.addOption(simulateOption);
    parser.addOption(rootOption);
    parser.addPositionalArgument(QStringLiteral("planilha.csv"), QStringLiteral("A planilha a importar."));

    // parse() returns false on an unknown option or a missing option value instead of exiting, so
    // the error goes to stderr with kFailed.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "Erro: " << parser.errorText() << Qt::endl;
        return kFailed;
    }
    // --help is handled only after a successful parse and ends with kDone before any data root is
    // touched.
    if (parser.isSet(helpOption)) {
        out << parser.helpText();
        return kDone;
    }
    const QStringList files = parser.positionalArguments();
    // Both no spreadsheet and two or more spreadsheets are rejected here.
    if (files.size() != 1) {
        err << "Erro: informe uma planilha (e só uma). Veja quorvel-import --help." << Qt::endl;
        return kFailed;
    }
    const QString file = files.constFirst();
    // Without --root the compile-time QUORVEL_DATA_ROOT is used, the same default that the
    // option's help text shows.
    const QString root = parser.isSet(rootOption) ? parser.value(rootOption) : QStringLiteral(QUORVEL_DATA_ROOT);

    importing::ImportOptions options;
    // When --fotos is absent, value() gives an empty string.
    options.photoDir = parser.value(photosOption);
    options.update = parser.isSet(updateOption);

    try {
        const data::DatabaseSettings settings = data::DatabaseSettings::read(root);
        const QString sqlitePath = data::databasePath(root);
        // Opening would leave an empty file where the register is missing.
        if (settings.engine == data::Engine::SQLite && !QFileInfo(sqlitePath).isFile())
            throw Failure(QStringLiteral("Não há cadastro em \"%1\"; prepare a pasta de dados com quorvel-setup")
                              .arg(QDir::toNativeSeparators(sqlitePath)));
        data::Connection connection;
        connection.open(settings, sqlitePath);

        // The plan is built and printed before anything is written, so a simulation and a real run
        // show the same row-by-row report.
        const importing::Plan plan = importing::planFile(file, options, connection);
        printPlan(out, file, plan);
        // Computed once; on the three paths below that finish without a Failure, it chooses
        // between kDone and kSomeRefused.
        const bool refused = plan.count(Action::Refuse) > 0;
        if (parser.isSet(simulateOption)) {
            out << "Simulação: nada foi gravado." << Qt::endl;
            return refused ? kSomeRefused : kDone;
        }
        // When every row is refused or left as it is, writePlan is not called at all.
        if (plan.writeCount() == 0) {
            out << "Nada a gravar." << Qt::endl;
            return refused ? kSomeRefused : kDone;
        }
        const importing::Outcome outcome = importing::writePlan(plan, connection);
        out << "Gravados numa única transação: " << outcome.inserted << " novos, " << outcome.updated
            << " atualizados." << Qt::endl;
        return refused ? kSomeRefused : kDone;
    } catch (const Failure &failure) {
        // Flushing stdout first keeps the report printed so far ahead of the error line when both
        // streams go to the same terminal.
        out.flush();
        err << "Erro: " << failure.message() << "; nada foi gravado." << Qt::endl;
        return kFailed;
    }
}
