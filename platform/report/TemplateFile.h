#pragma once

#include "platform/report/ReportDefinition.h"

#include <QByteArray>
#include <QString>

// Template files: one report definition as UTF-8 JSON with a format tag and a
// version; pictures as base64 PNG, the printer driver's settings as base64.
namespace quorvel::report {

inline constexpr char kTemplateFormat[] = "Quorvel.Report";
// Version 1 is every file made before the card's back, the shapes and the
// newer text settings; a definition that uses none of them is still written so.
inline constexpr int kTemplateVersion1 = 1;
inline constexpr int kTemplateVersion = 2;

QString templateNotFoundMessage(const QString &path); // "Arquivo não encontrado: <native full path>"
QString invalidTemplateMessage();                     // "Formato de matriz inválido"

// Reads and checks a whole template. Anything that is not a sound definition
// throws quorvel::Failure with invalidTemplateMessage(); the pictures come back decoded.
ReportDefinition parseTemplate(const QByteArray &bytes);

// Reads the file at `path`; throws Failure with one of the two messages above.
// `bytes`, when given, receives what was read (the definition's very source).
ReportDefinition readTemplateFile(const QString &path, QByteArray *bytes = nullptr);

// In the lowest version that holds the definition: one that uses nothing of
// version 2 comes out byte for byte as version 1 wrote it.
QByteArray writeTemplate(const ReportDefinition &definition);

} // namespace quorvel::report
