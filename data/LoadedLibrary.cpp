#include "data/LoadedLibrary.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#define QUORVEL_HAS_DLADDR 1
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

#else

bool sameFunctionAs(const void *, const char *, const void *)
{
    return false;
}

#endif

} // namespace quorvel::data
