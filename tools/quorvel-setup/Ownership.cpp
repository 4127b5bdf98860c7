#include "Ownership.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#endif

namespace quorvel::setup {

#ifdef Q_OS_UNIX

bool ownershipSupported()
{
    return true;
}

std::optional<Owner> findOwner(const QString &user, QString *error)
{
    errno = 0;
    const QByteArray name = user.toLocal8Bit();
    const passwd *pw = name.isEmpty() ? nullptr : ::getpwnam(name.constData());
    if (!pw) {
        if (error)
            *error = QStringLiteral("usuário \"%1\" não encontrado neste sistema").arg(user);
        return std::nullopt;
    }
    return Owner{user, static_cast<unsigned int>(pw->pw_uid), static_cast<unsigned int>(pw->pw_gid)};
}

std::error_code giveOwnership(const QString &path, const Owner &owner)
{
    if (::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(owner.uid), static_cast<gid_t>(owner.gid)) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

#else

bool ownershipSupported()
{
    return false;
}

std::optional<Owner> findOwner(const QString &user, QString *)
{
    return Owner{user, 0, 0};
}

std::error_code giveOwnership(const QString &, const Owner &)
{
    return {};
}

#endif

} // namespace quorvel::setup
