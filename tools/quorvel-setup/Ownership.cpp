/*
 * Implements for POSIX systems the functions that Ownership.h declares: it looks up users and
 * groups by name in the password and group databases, chowns single paths, and walks a data folder
 * to give it and its contents to a group. shareWithGroup opens the root and hands the descriptor
 * to GroupWalk::adjust, which sets the group and the mode on the open item and, for a folder,
 * calls descend. descend lists the entries, stats each one without following links, opens it with
 * O_NOFOLLOW and checks that the opened item is the one it listed before adjusting it. Every item
 * visited is reported through the onItem callback. The first failing system call stops the walk
 * and comes back as a GroupFailure.
 */
#include "Ownership.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>
#endif

namespace quorvel::setup {

#ifdef Q_OS_UNIX

bool ownershipSupported()
{
    return true;
}

// An empty name is not looked up and counts as not found. The gid returned is the account's
// primary group, which giveOwnership passes to chown together with the uid.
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
    // errno is read right after chown fails, before any other call can overwrite it.
    if (::chown(QFile::encodeName(path).constData(), static_cast<uid_t>(owner.uid), static_cast<gid_t>(owner.gid)) != 0)
        return std::error_code(errno, std::generic_category());
    return {};
}

std::optional<Group> findGroup(const QString &name, QString *error)
{
    errno = 0;
    const QByteArray local = name.toLocal8Bit();
    const group *gr = local.isEmpty() ? nullptr : ::getgrnam(local.constData());
    if (!gr) {
        if (error)
            *error = QStringLiteral("grupo \"%1\" não encontrado neste sistema").arg(name);
        return std::nullopt;
    }
    // A POSIX group is known by its gid alone; the sid stays empty.
    return Group{name, static_cast<unsigned int>(gr->gr_gid), {}};
}

// Always gives no group and never writes to the error pointer, so a POSIX caller has to name a
// group.
std::optional<Group> defaultGroup(QString *)
{
    return std::nullopt;
}

namespace {

// The register holds personal documents (CPF, RG): the operators' group only.
constexpr mode_t kFolderMode = S_ISGID | 0770;
// Files: read and write for owner and group, nothing for others. Folders add search and S_ISGID,
// so a file made inside takes the folder's group.
constexpr mode_t kFileMode = 0660;
// Deeper than any data root needs; stops a planted chain of folders.
constexpr int kMaxDepth = 32;

// Must be called straight after the failing call, because later calls may change errno.
std::error_code lastError()
{
    return std::error_code(errno, std::generic_category());
}

class GroupWalk
{
public:
    // m_onItem keeps a reference to the caller's callback, so a walk must not outlive it;
    // shareWithGroup keeps both in one scope.
    GroupWalk(gid_t gid, const std::function<void(const QString &, GroupItem)> &onItem)
        : m_gid(gid), m_onItem(onItem)
    {
    }

    // fd is open on a folder or a regular file that st describes; the caller closes it.
    bool adjust(int fd, const struct stat &st, const QString &path, int depth)
    {
        const bool folder = S_ISDIR(st.st_mode);
        const mode_t wanted = folder ? kFolderMode : kFileMode;
        bool changed = false;
        struct stat now = st;
        // Passing uid -1 to fchown leaves the owner as it is and changes only the group.
        if (now.st_gid != m_gid) {
            if (::fchown(fd, static_cast<uid_t>(-1), m_gid) != 0)
                return fail(path);
            changed = true;
            // A change of group may clear set-id bits: look again before the mode.
            if (::fstat(fd, &now) != 0)
                return fail(path);
        }
        // The comparison includes the set-id and sticky bits (07777). A file at 0664, or a folder
        // at 0770 without S_ISGID, is changed to the wanted mode.
        if ((now.st_mode & 07777) != wanted) {
            if (::fchmod(fd, wanted) != 0)
                return fail(path);
            changed = true;
        }
        // Reported before descending, so a folder appears in the report ahead of its contents.
        m_onItem(path, changed ? GroupItem::Changed : GroupItem::AlreadyRight);
        return folder ? descend(fd, path, depth) : true;
    }

    // Set once by fail(). Every caller then returns false, which unwinds the walk, and
    // shareWithGroup returns this value.
    std::optional<GroupFailure> failure;

private:
    bool fail(const QString &path)
    {
        failure = GroupFailure{path, lastError()};
        return false;
    }

    bool descend(int folderFd, const QString &path, int depth)
    {
        // The root is depth 0 and each level adds 1. A folder at depth 32 has its own group and
        // mode adjusted, but its entries are not listed.
        if (depth >= kMaxDepth) {
            m_onItem(path, GroupItem::SkippedTooDeep);
            return true;
        }
        // All names are collected and the stream closed before any child is opened, so the open
        // descriptors grow by one per level of depth rather than one per listing.
        std::vector<std::string> names;
        {
            // fdopendir takes over the descriptor it is given and closedir closes it, while
            // folderFd still belongs to the caller and is needed below for fstatat and openat.
            const int listFd = ::dup(folderFd);
            DIR *dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
            if (!dir) {
                if (listFd >= 0)
                    ::close(listFd);
                return fail(path);
            }
            while (const dirent *e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end()); // the report reads the same each time
        for (const std::string &name : names) {
            const QString child = path + u'/' + QFile::decodeName(QByteArray::fromStdString(name));
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW stats a link itself rather than its target, so the S_ISLNK test
            // below sees it.
            if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT)
                    continue; // removed meanwhile
                return fail(child);
            }
            if (S_ISLNK(st.st_mode)) {
                m_onItem(child, GroupItem::SkippedLink);
                continue;
            }
            // Special files are never opened; a file with other names elsewhere is not ours to share.
            if (!(S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink == 1))) {
                // For example, a regular file with st_nlink 2 lands here and keeps its group and
                // mode.
                m_onItem(child, GroupItem::SkippedOther);
                continue;
            }
            // O_NOFOLLOW makes openat fail with ELOOP if the name became a link after fstatat.
            // O_NONBLOCK keeps the open from waiting if the name became a FIFO. O_DIRECTORY makes
            // a listed folder fail to open if it is no longer one.
            const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                              | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
            const int fd = ::openat(folderFd, name.c_str(), flags);
            if (fd < 0) {
                if (errno == ENOENT)
                    continue;
                if (errno == ELOOP) { // became a link meanwhile
                    m_onItem(child, GroupItem::SkippedLink);
                    continue;
                }
                return fail(child);
            }
            struct stat opened {};
            // If fstat fails, fail() records the error and ok stays false, so the descriptor is
            // still closed before the walk returns.
            bool ok = ::fstat(fd, &opened) == 0;
            if (!ok) {
                fail(child);
            } else if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino
                       || (opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || opened.st_nlink != st.st_nlink) {
                m_onItem(child, GroupItem::SkippedOther); // replaced meanwhile
            } else {
                // The item is adjusted only when device, inode, type and link count all match what
                // fstatat saw, and its depth is one more than its folder's.
                ok = adjust(fd, opened, child, depth + 1);
            }
            ::close(fd);
            if (!ok)
                return false;
        }
        return true;
    }

    gid_t m_gid;
    const std::function<void(const QString &, GroupItem)> &m_onItem;
};

} // namespace

// The root is opened with links followed but with O_DIRECTORY, so a root that is not a folder
// fails with the open's error before anything is changed.
std::optional<GroupFailure> shareWithGroup(const QString &root, const Group &group,
                                           const std::function<void(const QString &path, GroupItem what)> &onItem)
{
    GroupWalk walk(static_cast<gid_t>(group.gid), onItem);
    // The root itself may be a link the administrator made; what lies inside is never followed.
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return GroupFailure{root, lastError()};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const std::error_code ec = lastError();
        ::close(fd);
        return GroupFailure{root, ec};
    }
    // The result is not needed here: a failure is carried in walk.failure.
    walk.adjust(fd, st, root, 0);
    ::close(fd);
    // nullopt when the whole walk went through, otherwise the first path that failed and its
    // cause.
    return walk.failure;
}

#endif

} // namespace quorvel::setup
