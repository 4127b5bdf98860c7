#include "data/DatabaseSettings.h"

#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "platform/report/IniSection.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace quorvel::data {

namespace {

const QString kSection = QStringLiteral("Database");

QString iniName(const QString &root)
{
    return QDir::toNativeSeparators(iniPath(root));
}

bool isSecretKey(const QString &key)
{
    return key.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
}

// One "key=value" of Qt's connect options as libpq reads it after Qt turns ';' into blanks.
QString optionText(const QString &key, const QString &value)
{
    const bool plain = !value.isEmpty()
                       && std::none_of(value.begin(), value.end(), [](QChar c) {
                              return c.isSpace() || c == u'\'' || c == u'\\';
                          });
    if (plain)
        return key + u'=' + value;
    QString quoted = value;
    quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    return key + QLatin1String("='") + quoted + u'\'';
}

// Key/value pairs of the options; a password among them is refused.
void checkOptions(const QString &options, const QString &where)
{
    for (const QString &item : options.split(u';', Qt::SkipEmptyParts)) {
        if (isSecretKey(item.section(u'=', 0, 0)))
            throw DatabaseError(QStringLiteral("%1 contém uma senha; ela não pode ficar no arquivo de configuração. "
                                               "Use o arquivo de senhas do PostgreSQL (.pgpass) ou um arquivo de serviço.")
                                    .arg(where));
    }
}

} // namespace

DatabaseSettings DatabaseSettings::read(const QString &dataRoot)
{
    const QString path = iniPath(dataRoot);
    DatabaseSettings s;
    if (!QFileInfo::exists(path))
        return s;
    const std::optional<QMap<QString, QString>> section = report::ini::readSection(path, kSection);
    if (!section)
        throw DatabaseError(QStringLiteral("Não foi possível ler o arquivo de configuração \"%1\".").arg(iniName(dataRoot)));
    QString driver, portText;
    for (auto it = section->cbegin(); it != section->cend(); ++it) {
        const QString key = it.key().trimmed().toLower();
        const QString value = it.value().trimmed();
        if (key == QLatin1String("driver"))
            driver = value;
        else if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            portText = value;
        else if (key == QLatin1String("name"))
            s.name = value;
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("options"))
            s.options = value;
        else if (isSecretKey(key) || key == QLatin1String("pwd"))
            throw DatabaseError(QStringLiteral("A seção [Database] de \"%1\" contém uma senha; ela não pode ficar no "
                                               "arquivo de configuração. Use o arquivo de senhas do PostgreSQL "
                                               "(.pgpass) ou um arquivo de serviço.")
                                    .arg(iniName(dataRoot)));
    }
    if (driver.isEmpty() || driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0)
        return DatabaseSettings{};
    if (driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) != 0)
        throw DatabaseError(QStringLiteral("Driver \"%1\" desconhecido na seção [Database] de \"%2\"; use QSQLITE ou QPSQL.")
                                .arg(driver, iniName(dataRoot)));
    s.engine = Engine::PostgreSQL;
    if (!portText.isEmpty()) {
        bool ok = false;
        s.port = portText.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            throw DatabaseError(QStringLiteral("Porta \"%1\" inválida na seção [Database] de \"%2\".")
                                    .arg(portText, iniName(dataRoot)));
    }
    checkOptions(s.options, QStringLiteral("A seção [Database] de \"%1\"").arg(iniName(dataRoot)));
    return s;
}

DatabaseSettings DatabaseSettings::fromConnectString(const QString &text)
{
    DatabaseSettings s;
    s.engine = Engine::PostgreSQL;
    const QString where = QStringLiteral("A conexão informada");
    if (text.trimmed().startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) && text.contains(QLatin1String("://")))
        throw DatabaseError(QStringLiteral("Informe a conexão na forma \"host=H port=P dbname=D user=U\"."));
    QStringList options;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        QString key;
        while (i < n && text.at(i) != u'=' && !text.at(i).isSpace())
            key += text.at(i++);
        while (i < n && text.at(i).isSpace())
            ++i;
        if (key.isEmpty() || i >= n || text.at(i) != u'=')
            throw DatabaseError(QStringLiteral("Conexão inválida: esperado chave=valor em \"%1\".").arg(key));
        ++i;
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && text.at(i) == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                if (c == u'\\' && i < n) {
                    value += text.at(i++);
                } else if (c == u'\'') {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed)
                throw DatabaseError(QStringLiteral("Conexão inválida: aspas sem fechamento no valor de \"%1\".").arg(key));
        } else {
            while (i < n && !text.at(i).isSpace()) {
                const QChar c = text.at(i++);
                if (c == u'\\' && i < n)
                    value += text.at(i++);
                else
                    value += c;
            }
        }
        const QString k = key.toLower();
        if (isSecretKey(k))
            throw DatabaseError(QStringLiteral("%1 contém uma senha; ela não pode ficar no arquivo de configuração. "
                                               "Use o arquivo de senhas do PostgreSQL (.pgpass) ou um arquivo de serviço.")
                                    .arg(where));
        if (k == QLatin1String("host")) {
            s.host = value;
        } else if (k == QLatin1String("port")) {
            bool ok = false;
            s.port = value.toInt(&ok);
            if (!ok || s.port <= 0 || s.port > 65535)
                throw DatabaseError(QStringLiteral("Porta \"%1\" inválida.").arg(value));
        } else if (k == QLatin1String("dbname")) {
            s.name = value;
        } else if (k == QLatin1String("user")) {
            s.user = value;
        } else {
            if (value.contains(u';'))
                throw DatabaseError(QStringLiteral("O valor de \"%1\" não pode conter ';'.").arg(key));
            options.append(optionText(key, value));
        }
    }
    s.options = options.join(u';');
    return s;
}

void DatabaseSettings::write(const QString &dataRoot) const
{
    const bool pg = engine == Engine::PostgreSQL;
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("Driver"), pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE")},
        {QStringLiteral("Host"), host},
        {QStringLiteral("Port"), port > 0 ? QString::number(port) : QString()},
        {QStringLiteral("Name"), name},
        {QStringLiteral("User"), user},
        {QStringLiteral("Options"), options},
    };
    if (!report::ini::writeSection(iniPath(dataRoot), kSection, values))
        throw DatabaseError(QStringLiteral("Não foi possível gravar a seção [Database] em \"%1\".").arg(iniName(dataRoot)));
}

QString DatabaseSettings::describe() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("SQLite");
    QString where = host.isEmpty() ? QStringLiteral("servidor local") : host;
    if (port > 0)
        where += u':' + QString::number(port);
    return QStringLiteral("\"%1\" em %2").arg(name.isEmpty() ? QStringLiteral("(padrão)") : name, where);
}

} // namespace quorvel::data
