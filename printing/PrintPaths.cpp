/*
 * Turns data-root settings into the print windows' file paths, and converts badge codes with the
 * same codeValue rule the registration window uses.
 */
#include "printing/PrintPaths.h"

#include "data/Code.h"
#include "data/DataRoot.h"
#include "data/uDM.h"
#include "platform/Failure.h"

#include <QDir>

namespace quorvel::printing {

QString templatePath(const char *fileName)
{
    return QDir(DM->dataRoot()).filePath(QStringLiteral("modelos/") + QString::fromLatin1(fileName));
}

QString chosenTemplatePath(data::PrintUse use)
{
    const QString name = data::chosenTemplateName(DM->dataRoot(), use);
    // A name that isPlainTemplateName refuses is reported with its ini key and is never joined
    // into a path.
    if (!data::isPlainTemplateName(name))
        throw Failure(QStringLiteral("Quorvel.ini, seção [Modelos], %1: \"%2\" não é o nome de um arquivo da pasta modelos")
                          .arg(data::templateKey(use), name));
    return data::templatePath(DM->dataRoot(), name);
}

QString previewSettingsPath()
{
    return QDir(DM->dataRoot()).filePath(QStringLiteral("Quorvel.ini"));
}

bool isBadgeCode(const QString &text)
{
    return data::codeValue(text).has_value();
}

qint32 badgeCode(const QString &text)
{
    const std::optional<qint32> code = data::codeValue(text);
    // badgeCode and isBadgeCode share codeValue, so any text one accepts the other converts.
    if (!code)
        throw Failure(QString::fromUtf8(kValidCodeMessage));
    return *code;
}

} // namespace quorvel::printing
