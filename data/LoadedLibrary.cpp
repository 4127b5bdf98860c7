#include "data/LoadedLibrary.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#define QUORVEL_HAS_DLADDR 1
#endif
#ifdef Q_OS_WIN
#include <windows.h>

#include <cstring>
#endif

namespace quorvel::data {

#ifdef QUORVEL_HAS_DLADDR

namespace {

const void *objectBase(const void *address)
{
    Dl_info info{};
    return address && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

} // namespace

bool sameFunctionAs(const void *inDriver, const char *name, const void *ours)
{
    Dl_info info{};
    if (!inDriver || dladdr(inDriver, &info) == 0 || !info.dli_fname)
        return false;
    // Only an object already loaded; a search from its handle covers it and what it links.
    void *driver = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!driver)
        return false;
    const void *theirs = dlsym(driver, name);
    dlclose(driver);
    const void *theirBase = objectBase(theirs);
    return theirBase != nullptr && theirBase == objectBase(ours);
}

#elif defined(Q_OS_WIN)

namespace {

HMODULE moduleHolding(const void *address)
{
    HMODULE module = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return address && GetModuleHandleExW(flags, static_cast<LPCWSTR>(address), &module) ? module : nullptr;
}

// Where the loader bound the module's import of `name`: its import table,
// filled in when the module was loaded. Null when the module imports no such
// name (or was linked without the names kept beside the addresses).
const void *boundImport(HMODULE module, const char *name)
{
    if (!module)
        return nullptr;
    const auto *base = reinterpret_cast<const unsigned char *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return nullptr;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE)
        return nullptr;
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return nullptr;
    for (auto *dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); dll->Name; ++dll) {
        if (dll->OriginalFirstThunk == 0)
            continue;
        const auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + dll->OriginalFirstThunk);
        const auto *bound = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++bound) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), name) == 0)
                return reinterpret_cast<const void *>(bound->u1.Function);
        }
    }
    return nullptr;
}

} // namespace

// Both the driver and our own module import the function: one library when
// the loader bound both imports to the same address.
bool sameFunctionAs(const void *inDriver, const char *name, const void *ours)
{
    const void *theirs = boundImport(moduleHolding(inDriver), name);
    return theirs != nullptr && theirs == boundImport(moduleHolding(ours), name);
}

#else

bool sameFunctionAs(const void *, const char *, const void *)
{
    return false;
}

#endif

} // namespace quorvel::data
