#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <system_error>

// Handing the data folder to the operators. On POSIX systems this is chown,
// the group and the modes; on Windows (Ownership_win.cpp) a Modify entry for
// the operators' group in the root's access list, inherited by what lies and
// is made inside it.
namespace quorvel::setup {

struct Owner
{
    QString name;
    unsigned int uid = 0;
    unsigned int gid = 0;
};

// Whether this system changes owners here at all (--owner); not on Windows,
// where the group's inherited rights give the access.
bool ownershipSupported();

// The account of that name; std::nullopt (and *error set) when it does not exist.
std::optional<Owner> findOwner(const QString &user, QString *error);

// Makes the owner (and the owner's primary group) own the path.
std::error_code giveOwnership(const QString &path, const Owner &owner);

struct Group
{
    QString name;
    unsigned int gid = 0;
    QByteArray sid; // Windows: the account's binary SID
};

// The group of that name; std::nullopt (and *error set) when it does not exist.
std::optional<Group> findGroup(const QString &name, QString *error);

// The group used when none is named: on Windows the local Users group, found
// by its well-known SID (S-1-5-32-545) whatever the system's language; none
// on POSIX systems.
std::optional<Group> defaultGroup(QString *error);

// What shareWithGroup did with one item under the root. Granted and
// AlreadyGranted are Windows': the root's inherited entry, set or found.
enum class GroupItem { Changed, AlreadyRight, SkippedLink, SkippedOther, SkippedTooDeep, Granted, AlreadyGranted };

struct GroupFailure
{
    QString path;
    std::error_code error;
};

// Gives the folder and everything in it to the group: folders 2770 (new files
// stay in the group), files 0660. Items already right are not touched. Links
// and special files are never followed nor changed: members of the group may
// write here, and this runs as root. Stops at the first failure.
// On Windows: grants the group Modify on the root, inherited by folders and
// files (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE); Windows carries it down
// to what already lies inside. An entry already there is left as it is.
std::optional<GroupFailure> shareWithGroup(const QString &root, const Group &group,
                                           const std::function<void(const QString &path, GroupItem what)> &onItem);

} // namespace quorvel::setup
