#include "data/DatabaseSettings.h"

#include "data/DataRoot.h"
#include "data/DatabaseError.h"
#include "platform/report/IniSection.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#ifdef QUORVEL_LIBPQ
#include <libpq-fe.h>
#endif

namespace quorvel::data {

namespace {

const QString kSection = QStringLiteral("Database");

QString iniName(const QString &root)
{
    return QDir::toNativeSeparators(iniPath(root));
}

// libpq's keys whose values are secrets: never in the ini, the output or a log.
bool isSecretKey(const QString &key)
{
    const QString k = key.trimmed();
    return k.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0
           || k.compare(QLatin1String("sslpassword"), Qt::CaseInsensitive) == 0;
}

QString secretRefused(const QString &where)
{
    return QStringLiteral("%1 contém uma senha; ela não pode ficar no arquivo de configuração. "
                          "Use o arquivo de senhas do PostgreSQL (.pgpass) ou um arquivo de serviço.")
        .arg(where);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0x2028)) || text.contains(QChar(0x2029));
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

using Pairs = QList<QPair<QString, QString>>;

// The settings of a libpq connection string, as libpq itself reads them: the
// driver hands it the text as it is, so no reading of ours may differ from its.
Pairs conninfoPairs(const QString &text)
{
    Pairs pairs;
#ifdef QUORVEL_LIBPQ
    char *error = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(text.toUtf8().constData(), &error);
    if (!parsed) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("sem memória");
        PQfreemem(error);
        throw DatabaseError(QStringLiteral("Conexão inválida: %1").arg(why));
    }
    for (const PQconninfoOption *o = parsed; o->keyword; ++o) {
        if (o->val)
            pairs.append({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val)});
    }
    PQconninfoFree(parsed);
#else
    // libpq's rules: key, '=', a value in single quotes or up to a blank, '\' escaping one character.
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
        pairs.append({key.toLower(), value});
    }
#endif
    return pairs;
}

// Qt's connect options as the driver hands them to libpq (';' made blanks):
// a secret, or anything libpq would not take, is refused here.
void checkOptions(const QString &options, const QString &where)
{
    if (hasLineBreak(options))
        throw DatabaseError(QStringLiteral("%1 tem uma quebra de linha nas opções.").arg(where));
    QString asLibpqReadsIt = options;
    asLibpqReadsIt.replace(u';', u' ');
    Pairs pairs;
    try {
        pairs = conninfoPairs(asLibpqReadsIt);
    } catch (const DatabaseError &e) {
        throw DatabaseError(QStringLiteral("%1 tem opções inválidas. %2").arg(where, e.message()));
    }
    for (const auto &[key, value] : std::as_const(pairs)) {
        if (isSecretKey(key))
            throw DatabaseError(secretRefused(where));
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
            throw DatabaseError(secretRefused(QStringLiteral("A seção [Database] de \"%1\"").arg(iniName(dataRoot))));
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
    // Each value becomes one line of the ini.
    if (hasLineBreak(text))
        throw DatabaseError(QStringLiteral("%1 tem uma quebra de linha; informe-a numa linha só.").arg(where));
    const Pairs pairs = conninfoPairs(text);
    for (const auto &[key, value] : pairs) {
        if (isSecretKey(key))
            throw DatabaseError(secretRefused(where));
    }
    QStringList options;
    for (const auto &[key, value] : pairs) {
        const QString k = key.toLower();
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
            // Qt splits the options on ';' and libpq on blanks and '='.
            if (key.contains(u';') || key.contains(u'=') || std::any_of(key.begin(), key.end(), [](QChar c) {
                    return c.isSpace();
                }))
                throw DatabaseError(QStringLiteral("Conexão inválida: a chave \"%1\" não pode conter ';', '=' nem espaços.")
                                        .arg(key));
            if (value.contains(u';'))
                throw DatabaseError(QStringLiteral("O valor de \"%1\" não pode conter ';'.").arg(key));
            options.append(optionText(key, value));
        }
    }
    s.options = options.join(u';');
    checkOptions(s.options, where);
    return s;
}

void DatabaseSettings::write(const QString &dataRoot) const
{
    // Checked before the file is touched: a line break would add lines to the ini.
    const QString where = QStringLiteral("A seção [Database]");
    for (const QString *value : {&host, &name, &user})
        if (hasLineBreak(*value))
            throw DatabaseError(QStringLiteral("%1 não pode ter quebras de linha.").arg(where));
    checkOptions(options, where);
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
