#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace quorvel::importing {

// The CPF's digits, whatever the punctuation: "123.456.789-09" → "12345678909".
QString cpfDigits(const QString &cpf);

// Whether the CPF has 11 digits whose two check digits are right (modulo 11).
// A CPF of one digit repeated passes the arithmetic but is no CPF: false.
bool cpfValid(const QString &cpf);

// A date of the spreadsheet: dd/mm/aaaa, as the registration window takes it.
// Spreadsheets also write d/m/aaaa; both are read. Invalid QDate otherwise.
QDate sheetDate(const QString &text);

// The print mark: Sim/S/X/1/Verdadeiro/True → true, Não/N/0/Falso/False or
// empty → false; anything else → nothing.
std::optional<bool> printMark(const QString &text);

} // namespace quorvel::importing
