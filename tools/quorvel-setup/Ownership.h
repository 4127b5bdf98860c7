#pragma once

#include <QString>

#include <functional>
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

struct Group
{
    QString name;
    unsigned int gid = 0;
};

// The group of that name; std::nullopt (and *error set) when it does not exist.
std::optional<Group> findGroup(const QString &name, QString *error);

// What shareWithGroup did with one item under the root.
enum class GroupItem { Changed, AlreadyRight, SkippedLink, SkippedOther, SkippedTooDeep };

struct GroupFailure
{
    QString path;
    std::error_code error;
};

// Gives the folder and everything in it to the group: folders 2770 (new files
// stay in the group), files 0660. Items already right are not touched. Links
// and special files are never followed nor changed: members of the group may
// write here, and this runs as root. Stops at the first failure.
std::optional<GroupFailure> shareWithGroup(const QString &root, const Group &group,
                                           const std::function<void(const QString &path, GroupItem what)> &onItem);

} // namespace quorvel::setup
