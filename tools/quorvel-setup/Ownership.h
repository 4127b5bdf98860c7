#pragma once

#include <QString>

#include <optional>
#include <system_error>

// Handing the data folder to the operator's account. On POSIX systems this is
// chown; on Windows the installer grants the rights, so there is nothing to do.
namespace quorvel::setup {

struct Owner
{
    QString name;
    unsigned int uid = 0;
    unsigned int gid = 0;
};

// Whether this system changes owners here at all.
bool ownershipSupported();

// The account of that name; std::nullopt (and *error set) when it does not exist.
std::optional<Owner> findOwner(const QString &user, QString *error);

// Makes the owner (and the owner's primary group) own the path.
std::error_code giveOwnership(const QString &path, const Owner &owner);

} // namespace quorvel::setup
