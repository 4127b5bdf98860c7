#pragma once

#include <QString>

// Where the program's files lie under its data root. Paths use '/' inside the
// program; QDir::toNativeSeparators is applied only where a path is shown.
namespace quorvel::data {

QString databasePath(const QString &root);
QString templatesDir(const QString &root);
QString templatePath(const QString &root, const QString &fileName);
// Where the designer keeps the file a save replaced.
QString earlierTemplatesDir(const QString &root);
QString iniPath(const QString &root);

// Which template each print uses: Quorvel.ini section [Modelos], keys
// ImpressaoUnica and ImpressaoGeral, each a file name in modelos/; without
// one, the installed template of that print.
enum class PrintUse { Single, Batch };
// The installed templates (capital M: on a file system that tells cases
// apart, "modelo02.rtm" is another file).
inline constexpr char kSingleTemplateFile[] = "Modelo02.rtm";
inline constexpr char kBatchTemplateFile[] = "Modelo01.rtm";
QString defaultTemplateName(PrintUse use);
QString templateKey(PrintUse use);
// The name the ini gives, as written (trimmed), or the default.
QString chosenTemplateName(const QString &root, PrintUse use);
// A name of a file right in modelos/: no folder, no drive, no "..".
bool isPlainTemplateName(const QString &name);
// Writes the choice; false when the ini cannot be written or the name is not plain.
bool chooseTemplate(const QString &root, PrintUse use, const QString &fileName);

} // namespace quorvel::data
