#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace quorvel::data {

// A holder's code as the operator types it: an optional sign and decimal
// digits (leading zeros allowed) within 32 bits. Empty otherwise.
std::optional<qint32> codeValue(const QString &text);

// A code that addresses a stored row: the same form within 64 bits, as the
// register may hold codes written by other tools. Empty otherwise.
std::optional<qint64> storedCodeValue(const QString &text);

// A date as the operator types it: day/month/four-digit year with '/'; blanks
// and the mask's '_' are ignored. An invalid QDate otherwise (31/02/2020, empty).
QDate dateValue(const QString &text);

// The first name proposed from a full name: the part before the first blank,
// empty when there is none or the name begins with one.
QString firstName(const QString &fullName);

} // namespace quorvel::data
