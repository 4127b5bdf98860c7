#include "printing/PrintPaths.h"

#include "data/uDM.h"
#include "platform/Failure.h"

#include <QDir>
#include <QRegularExpression>

namespace quorvel::printing {

QString templatePath(const char *fileName)
{
    return QDir(DM->dataRoot()).filePath(QStringLiteral("modelos/") + QString::fromLatin1(fileName));
}

QString previewSettingsPath()
{
    return QDir(DM->dataRoot()).filePath(QStringLiteral("Quorvel.ini"));
}

bool isBadgeCode(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return false;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
}

qint32 badgeCode(const QString &text)
{
    if (!isBadgeCode(text))
        throw Failure(QString::fromUtf8(kValidCodeMessage));
    return qint32(text.toLongLong());
}

} // namespace quorvel::printing
