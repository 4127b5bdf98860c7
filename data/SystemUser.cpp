#include "data/SystemUser.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace quorvel::data {

QString systemUserName()
{
    // The account the process runs as, not what the environment claims.
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QString::number(::geteuid()) : fromEnvironment;
}

QString deskName()
{
    return QSysInfo::machineHostName();
}

} // namespace quorvel::data
