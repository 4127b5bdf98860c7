#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

// One section of a Windows-style ini file, read and written without touching
// the rest of the file: other sections, comments, spelling and line endings
// stay byte for byte as they were. Section and key names match without
// regard to case, as Windows reads them.
namespace quorvel::report::ini {

// The section's keys (names as written) and values; an empty map when the
// section is not there. Nothing when the file is missing, unreadable or not
// a text file.
std::optional<QMap<QString, QString>> readSection(const QString &path, const QString &section);

// Sets the values in the section, adding the keys or the section where they
// are missing, and replaces the file in one step. False, with the file as it
// was, when it is damaged or cannot be written.
bool writeSection(const QString &path, const QString &section, const QList<QPair<QString, QString>> &values);

} // namespace quorvel::report::ini
