#include "data/DataRoot.h"

#include "platform/report/IniSection.h"

namespace quorvel::data {

namespace {
// root + "/" + rest, whether or not the root was given with a trailing separator.
QString under(const QString &root, const QString &rest)
{
    QString r = root;
    while (r.size() > 1 && (r.endsWith(u'/') || r.endsWith(u'\\')))
        r.chop(1);
    if (!r.endsWith(u'/'))
        r += u'/';
    return r + rest;
}
} // namespace

QString databasePath(const QString &root)
{
    return under(root, QStringLiteral("DataBase/BancoDeDados.db"));
}

QString templatesDir(const QString &root)
{
    return under(root, QStringLiteral("modelos"));
}

QString templatePath(const QString &root, const QString &fileName)
{
    return templatesDir(root) + u'/' + fileName;
}

QString earlierTemplatesDir(const QString &root)
{
    return templatesDir(root) + QStringLiteral("/anteriores");
}

QString iniPath(const QString &root)
{
    return under(root, QStringLiteral("Quorvel.ini"));
}

QString defaultTemplateName(PrintUse use)
{
    return QString::fromLatin1(use == PrintUse::Single ? kSingleTemplateFile : kBatchTemplateFile);
}

QString templateKey(PrintUse use)
{
    return use == PrintUse::Single ? QStringLiteral("ImpressaoUnica") : QStringLiteral("ImpressaoGeral");
}

QString chosenTemplateName(const QString &root, PrintUse use)
{
    const auto section = report::ini::readSection(iniPath(root), QStringLiteral("Modelos"));
    if (section) {
        for (auto it = section->constBegin(); it != section->constEnd(); ++it)
            if (it.key().compare(templateKey(use), Qt::CaseInsensitive) == 0 && !it.value().trimmed().isEmpty())
                return it.value().trimmed();
    }
    return defaultTemplateName(use);
}

bool isPlainTemplateName(const QString &name)
{
    // The ini is outside input: a name must not lead the print anywhere but modelos/.
    return !name.isEmpty() && name.size() <= 255 && !name.contains(u'/') && !name.contains(u'\\')
           && !name.contains(u':') && !name.startsWith(u'.') && name.trimmed() == name;
}

bool chooseTemplate(const QString &root, PrintUse use, const QString &fileName)
{
    if (!isPlainTemplateName(fileName))
        return false;
    return report::ini::writeSection(iniPath(root), QStringLiteral("Modelos"), {{templateKey(use), fileName}});
}

} // namespace quorvel::data
