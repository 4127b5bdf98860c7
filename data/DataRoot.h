#pragma once

#include <QString>

// Where the program's files lie under its data root. Paths use '/' inside the
// program; QDir::toNativeSeparators is applied only where a path is shown.
namespace quorvel::data {

QString databasePath(const QString &root);
QString templatesDir(const QString &root);
QString templatePath(const QString &root, const QString &fileName);
QString iniPath(const QString &root);

} // namespace quorvel::data
