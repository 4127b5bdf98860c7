#pragma once

#include <QString>

#include <optional>

namespace quorvel::importing {

// The columns of CRACHAS a spreadsheet may fill (the photo comes from a folder).
enum class Column {
    Codigo,
    Nome,
    PrimeiroNome,
    Cargo,
    Setor,
    Admissao,
    Nascimento,
    Cpf,
    Rg,
    Pai,
    Mae,
    Validade,
    Imprime,
};
inline constexpr int kColumnCount = int(Column::Imprime) + 1;

// A header without regard to case, accents or blanks and punctuation:
// "Data de Admissão" → "datadeadmissao", "R.G." → "rg".
QString headerKey(const QString &header);

// The column a header names: the column name of CRACHAS or a usual Portuguese word.
std::optional<Column> columnForHeader(const QString &header);

// The column's name in messages ("Data de Nascimento").
QString columnLabel(Column column);

} // namespace quorvel::importing
