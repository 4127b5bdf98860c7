#include "data/DataRoot.h"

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

QString iniPath(const QString &root)
{
    return under(root, QStringLiteral("Quorvel.ini"));
}

} // namespace quorvel::data
