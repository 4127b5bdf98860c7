/*
 * Checks and reads single cell values of an imported sheet. cpfValid works on the digits cpfDigits
 * keeps. printMark folds the cell with headerKey, the same folding column headers get, so case,
 * accents and punctuation do not matter ("NÃO" and "n." both read as false).
 */
#include "importing/Checks.h"

#include "data/Code.h"
#include "importing/Columns.h"

namespace quorvel::importing {

QString cpfDigits(const QString &cpf)
{
    QString digits;
    for (const QChar c : cpf) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

bool cpfValid(const QString &cpf)
{
    const QString d = cpfDigits(cpf);
    // Eleven equal digits are refused before the arithmetic: d.count(d.at(0)) == 11 catches
    // "111.111.111-11", whose check digits would pass.
    if (d.size() != 11 || d.count(d.at(0)) == 11)
        return false;
    // Weights run from count+1 down to 2. For "12345678909" the first nine digits give 210, and
    // 2100 % 11 = 10, which becomes 0, matching d[9]. The first ten digits give 255, and 2550 % 11
    // = 9, matching d[10].
    const auto checkDigit = [&](int count) {
        int sum = 0;
        for (int i = 0; i < count; ++i)
            sum += d.at(i).digitValue() * (count + 1 - i);
        const int rest = (sum * 10) % 11;
        return rest == 10 ? 0 : rest;
    };
    return checkDigit(9) == d.at(9).digitValue() && checkDigit(10) == d.at(10).digitValue();
}

QDate sheetDate(const QString &text)
{
    const QString t = text.trimmed();
    // Blanks inside would pass the window's rule (its mask has them); not here.
    if (t.contains(u' '))
        return {};
    return data::dateValue(t);
}

std::optional<bool> printMark(const QString &text)
{
    const QString key = headerKey(text);
    if (key.isEmpty() || key == u"n" || key == u"nao" || key == u"0" || key == u"falso" || key == u"false")
        return false;
    if (key == u"s" || key == u"sim" || key == u"x" || key == u"1" || key == u"verdadeiro" || key == u"true")
        return true;
    return std::nullopt;
}

} // namespace quorvel::importing
