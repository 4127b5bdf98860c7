#pragma once

#include "data/DataRoot.h"
#include "platform/report/ReportDefinition.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The designer's files: the templates in the data root's modelos/, saving one
// in a single step while keeping the file it replaces, and which print uses which.
namespace quorvel::designer {

// The template files of modelos/, by name.
QStringList installedTemplates(const QString &root);

// The prints (Impressão Única, Impressão Geral) that use the file at `path`.
QList<data::PrintUse> printsUsing(const QString &root, const QString &path);
QString printName(data::PrintUse use); // "Impressão Única", "Impressão Geral"

// Writes `definition` to `path` atomically; the file it replaces, if any, is
// first copied to modelos/anteriores/NAME-aaaa-mm-dd-hhmmss.rtm. Throws
// quorvel::Failure naming the file when either cannot be written; then the
// file at `path` is as it was. Returns the earlier copy's path (empty when
// there was no file).
QString saveTemplate(const QString &root, const QString &path, const report::ReportDefinition &definition,
                     const QDateTime &now = QDateTime::currentDateTime());

} // namespace quorvel::designer
