#pragma once

#include "data/DataRoot.h"

#include <QString>

namespace quorvel::printing {

// Full path of a template file in the data root's modelos folder.
QString templatePath(const char *fileName);
// Full path of the template the print uses (Quorvel.ini [Modelos]); throws
// quorvel::Failure when the ini names something that is not a file of modelos/.
QString chosenTemplatePath(data::PrintUse use);
// The preview's own settings file under the data root.
QString previewSettingsPath();

// The code of the badge to print, converted as the registration window checks
// it: an optional sign and decimal digits within 32 bits. Anything else is
// refused with the message the operator knows.
qint32 badgeCode(const QString &text);
// True when badgeCode would take the text.
bool isBadgeCode(const QString &text);

inline constexpr char kValidCodeMessage[] = "Informe um Código Válido para Busca e Impressão.";

} // namespace quorvel::printing
