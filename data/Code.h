#pragma once

#include <QString>

#include <optional>

namespace quorvel::data {

// A holder's code as the operator types it: an optional sign and decimal
// digits (leading zeros allowed) within 32 bits. Empty otherwise.
std::optional<qint32> codeValue(const QString &text);

} // namespace quorvel::data
