// Windows: the operators' access is an inherited Modify entry in the data
// root's access list. Owners and modes are POSIX ideas and are not used here.
#include "Ownership.h"

#include <QDir>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace quorvel::setup {

namespace {

// What an operator needs: read, write, create and delete, but not change the
// access list or take ownership (Explorer's "Modify").
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
constexpr BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Win32 codes with the system's own words (MinGW's system_category reads them as errno).
class WindowsCategory : public std::error_category
{
public:
    const char *name() const noexcept override { return "windows"; }
    std::string message(int code) const override
    {
        wchar_t *text = nullptr;
        const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                             | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0,
                                         nullptr);
        QString words = n ? QString::fromWCharArray(text, static_cast<int>(n)).trimmed() : QString();
        ::LocalFree(text);
        if (words.endsWith(u'.'))
            words.chop(1);
        if (words.isEmpty())
            words = QStringLiteral("erro %1 do Windows").arg(code);
        // Setup reads it back with fromLocal8Bit.
        return words.toLocal8Bit().toStdString();
    }
};

std::error_code winError(DWORD code)
{
    // The causes Setup names in Portuguese.
    if (code == ERROR_ACCESS_DENIED || code == ERROR_PRIVILEGE_NOT_HELD)
        return std::make_error_code(std::errc::permission_denied);
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return std::make_error_code(std::errc::no_such_file_or_directory);
    static const WindowsCategory category;
    return std::error_code(static_cast<int>(code), category);
}

QString accountName(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (!::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return QString();
    return QString::fromWCharArray(name, static_cast<int>(nameSize));
}

// An explicit allow entry for the SID on the root with at least Modify, inherited both ways.
bool hasGrant(PACL dacl, PSID sid)
{
    if (!dacl)
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void *entry = nullptr;
        if (!::GetAce(dacl, i, &entry))
            continue;
        const auto *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERITED_ACE)
            || (header->AceFlags & INHERIT_ONLY_ACE) || (header->AceFlags & kInherit) != kInherit)
            continue;
        const auto *allow = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
        if ((allow->Mask & kModify) == kModify && ::EqualSid(const_cast<DWORD *>(&allow->SidStart), sid))
            return true;
    }
    return false;
}

} // namespace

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

std::optional<Group> findGroup(const QString &name, QString *error)
{
    const std::wstring wide = name.toStdWString();
    DWORD sidSize = 0;
    DWORD domainSize = 0;
    SID_NAME_USE use;
    ::LookupAccountNameW(nullptr, wide.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
    QByteArray sid(static_cast<int>(sidSize), '\0');
    std::wstring domain(domainSize, L'\0');
    if (name.trimmed().isEmpty() || sidSize == 0
        || !::LookupAccountNameW(nullptr, wide.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use)) {
        if (error)
            *error = QStringLiteral("grupo \"%1\" não encontrado neste sistema").arg(name);
        return std::nullopt;
    }
    return Group{name, 0, sid};
}

std::optional<Group> defaultGroup(QString *error)
{
    QByteArray sid(SECURITY_MAX_SID_SIZE, '\0');
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, sid.data(), &size)) {
        if (error)
            *error = QStringLiteral("o grupo Usuários (S-1-5-32-545) não foi encontrado neste sistema");
        return std::nullopt;
    }
    sid.truncate(static_cast<int>(size));
    // The name only reads in the report ("Users", "Usuários"); the SID is what is granted.
    QString name = accountName(sid.data());
    if (name.isEmpty())
        name = QStringLiteral("S-1-5-32-545");
    return Group{name, 0, sid};
}

std::optional<GroupFailure> shareWithGroup(const QString &root, const Group &group,
                                           const std::function<void(const QString &path, GroupItem what)> &onItem)
{
    const std::wstring path = QDir::toNativeSeparators(root).toStdWString();
    PSID sid = const_cast<char *>(group.sid.constData());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD rc = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS)
        return GroupFailure{root, winError(rc)};
    if (hasGrant(dacl, sid)) {
        ::LocalFree(descriptor);
        onItem(root, GroupItem::AlreadyGranted);
        return std::nullopt;
    }

    EXPLICIT_ACCESS_W access {};
    access.grfAccessPermissions = kModify;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    PACL updated = nullptr;
    rc = ::SetEntriesInAclW(1, &access, dacl, &updated);
    ::LocalFree(descriptor);
    if (rc != ERROR_SUCCESS)
        return GroupFailure{root, winError(rc)};
    // Windows carries the inheritable entry down to the folders and files already inside.
    rc = ::SetNamedSecurityInfoW(const_cast<wchar_t *>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                 nullptr, nullptr, updated, nullptr);
    ::LocalFree(updated);
    if (rc != ERROR_SUCCESS)
        return GroupFailure{root, winError(rc)};
    onItem(root, GroupItem::Granted);
    return std::nullopt;
}

} // namespace quorvel::setup
