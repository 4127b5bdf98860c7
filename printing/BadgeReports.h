#pragma once

#include "data/DataRoot.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDefinition.h"

#include <QByteArray>
#include <QString>

// The badge card: the two built-in report definitions, their template files
// and the loading step the print windows run before every print.
namespace quorvel::printing {

inline constexpr char kSingleBadgePipeline[] = "UnicoImprime";
inline constexpr char kBatchPipeline[] = "SelecaoImprime";
inline constexpr const char *kSingleBadgeTemplate = data::kSingleTemplateFile;
inline constexpr const char *kBatchTemplate = data::kBatchTemplateFile;

// The single badge (with the QR code) and the batch badge, as built into their windows.
report::ReportDefinition ppReportUnicoDefinition();
report::ReportDefinition ppReportGeralDefinition();

// The card printer driver's settings block stored with both definitions.
QByteArray cardPrinterDeviceSettings();

// Sets the template's full path on `report` and loads it under the busy cursor.
// Throws quorvel::Failure with "Arquivo não encontrado: <path>" or
// "Formato de matriz inválido"; the report then keeps its previous definition.
void loadBadgeTemplate(report::Report &report, const QString &fullPath);

} // namespace quorvel::printing
