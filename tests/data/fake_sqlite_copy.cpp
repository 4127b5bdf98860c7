// A library that carries SQLite functions of its own, as a driver with a
// bundled copy does: same names, same release, other code.
#include <sqlite3.h>

extern "C" {

__attribute__((visibility("default"))) const char *sqlite3_sourceid(void)
{
    return SQLITE_SOURCE_ID;
}

__attribute__((visibility("default"))) int sqlite3_prepare_v2(sqlite3 *, const char *, int, sqlite3_stmt **,
                                                               const char **)
{
    return SQLITE_MISUSE;
}
}
