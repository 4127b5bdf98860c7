/*
 * Windows versions of the desk's names: the login name from GetUserNameW, whose returned size
 * counts the terminating null, else USERNAME; and the host name.
 */
#include "data/SystemUser.h"

#include <QSysInfo>

#include <windows.h>

#include <iterator>

namespace quorvel::data {

QString systemUserName()
{
    wchar_t name[257] = {};
    DWORD size = DWORD(std::size(name));
    if (::GetUserNameW(name, &size) && size > 1)
        return QString::fromWCharArray(name, int(size - 1));
    return qEnvironmentVariable("USERNAME");
}

QString deskName()
{
    return QSysInfo::machineHostName();
}

} // namespace quorvel::data
