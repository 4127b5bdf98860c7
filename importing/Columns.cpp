/*
 * Maps spreadsheet header text to the columns an import can fill, and each column back to the name
 * shown in messages. headerKey folds a header to lowercase letters and digits. columnForHeader
 * folds the header the same way and looks the result up in a fixed table of accepted words, so the
 * table's keys must already be in folded form to ever match.
 */
#include "importing/Columns.h"

#include <QHash>

namespace quorvel::importing {

QString headerKey(const QString &header)
{
    // NFKD splits an accented letter into its base and a combining mark, for example "ã" into "a"
    // plus a tilde. The mark is neither letter nor number, so the loop drops it along with blanks
    // and punctuation: "Data de Admissão" becomes "datadeadmissao".
    const QString decomposed = header.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isLetterOrNumber())
            key.append(c.toLower());
    }
    return key;
}

std::optional<Column> columnForHeader(const QString &header)
{
    // Built once, on the first call, as a function-local static. Every key is written already
    // folded (lowercase, no accents or blanks), because headers are compared only after headerKey.
    static const QHash<QString, Column> words = [] {
        QHash<QString, Column> w;
        const auto add = [&](Column column, std::initializer_list<const char *> keys) {
            for (const char *k : keys)
                w.insert(QString::fromLatin1(k), column);
        };
        add(Column::Codigo, {"id", "codigo", "cod", "matricula", "codigomatricula", "numerodamatricula"});
        add(Column::Nome, {"nome", "nomecompleto"});
        add(Column::PrimeiroNome, {"primeironome", "apelido", "nomenocracha"});
        add(Column::Cargo, {"cargofuncao", "cargo", "funcao", "cargooufuncao"});
        add(Column::Setor, {"setor", "departamento", "depto"});
        add(Column::Admissao, {"dataadmissao", "admissao", "datadeadmissao"});
        add(Column::Nascimento, {"datanasc", "nascimento", "datanascimento", "datadenascimento"});
        add(Column::Cpf, {"cpf"});
        add(Column::Rg, {"rg", "identidade"});
        add(Column::Pai, {"pai", "nomedopai", "nomepai"});
        add(Column::Mae, {"mae", "nomedamae", "nomemae"});
        add(Column::Validade, {"validade", "datavalidade", "datadevalidade"});
        add(Column::Imprime, {"imprime", "imprimir"});
        return w;
    }();
    // "Nome do Pai", "NOME-PAI" and "nome pai" fold to "nomedopai" or "nomepai", and both find
    // Column::Pai. An unknown header gives nullopt rather than a guess.
    const auto it = words.constFind(headerKey(header));
    if (it == words.cend())
        return std::nullopt;
    return *it;
}

QString columnLabel(Column column)
{
    switch (column) {
    case Column::Codigo: return QStringLiteral("Código");
    case Column::Nome: return QStringLiteral("Nome");
    case Column::PrimeiroNome: return QStringLiteral("Primeiro Nome");
    case Column::Cargo: return QStringLiteral("Cargo ou Função");
    case Column::Setor: return QStringLiteral("Setor");
    case Column::Admissao: return QStringLiteral("Data de Admissão");
    case Column::Nascimento: return QStringLiteral("Data de Nascimento");
    case Column::Cpf: return QStringLiteral("CPF");
    case Column::Rg: return QStringLiteral("RG");
    case Column::Pai: return QStringLiteral("Nome do Pai");
    case Column::Mae: return QStringLiteral("Nome da Mãe");
    case Column::Validade: return QStringLiteral("Validade");
    case Column::Imprime: return QStringLiteral("Imprime");
    }
    // Reached only for a value outside the enum's list; the caller then gets an empty name.
    return {};
}

} // namespace quorvel::importing
