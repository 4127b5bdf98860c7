#include "data/Code.h"

#include <QRegularExpression>

#include <limits>

namespace quorvel::data {

std::optional<qint64> storedCodeValue(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QString digits = text;
    const bool negative = digits.startsWith(u'-');
    if (digits.startsWith(u'+') || negative)
        digits.remove(0, 1);
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.size() > 19)
        return std::nullopt;
    // The magnitude read unsigned, so that -2^63 passes and 2^63 does not.
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok);
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (!ok || magnitude > limit)
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

std::optional<qint32> codeValue(const QString &text)
{
    const std::optional<qint64> value = storedCodeValue(text);
    if (!value || *value < std::numeric_limits<qint32>::min() || *value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(*value);
}

QDate dateValue(const QString &text)
{
    // A blank or a placeholder left inside is a date not typed to the end.
    const QString t = text.trimmed();
    if (t.contains(u' ') || t.contains(u'_'))
        return {};
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(t);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

QString firstName(const QString &fullName)
{
    const qsizetype blank = fullName.indexOf(u' ');
    return blank < 0 ? QString() : fullName.left(blank);
}

} // namespace quorvel::data
