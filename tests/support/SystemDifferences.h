#pragma once

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Where the machine the tests run on differs from an operator's in a way a
// test meets. Each test that skips for one of these says which.
namespace systemdiff {

// A Windows program running under Wine (Wine's ntdll names its version).
inline bool underWine()
{
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Why file modes or the read-only attribute do not stop this process from
// writing; empty where they do. Root ignores Unix modes; Wine opens a
// Windows program's files as its Unix user, so under root the read-only
// attribute stops nothing (Windows itself honours it for every account).
inline QString fileRightsIgnored()
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0)
        return QStringLiteral("file modes do not stop root from writing");
#endif
#ifdef Q_OS_WIN
    wchar_t name[256] = {};
    DWORD size = 256;
    if (underWine() && GetUserNameW(name, &size) && QString::fromWCharArray(name) == QLatin1String("root"))
        return QStringLiteral("Wine run by root: the read-only attribute does not stop it from writing, as Windows would");
#endif
    return {};
}

// Why the Linux tools that read PDFs and QR symbols (poppler's pdfinfo,
// pdftotext, pdftoppm; zbarimg) cannot be used here; empty where they can.
inline QString noLinuxTools()
{
#ifdef Q_OS_WIN
    return QStringLiteral("pdfinfo, pdftotext and zbarimg are Linux programs a Windows program cannot start; under Wine "
                          "the printed card is read by tests/packaging/windows/tst_print.sh");
#else
    return {};
#endif
}

} // namespace systemdiff

// Skips the test, saying why, where the Linux reading tools are out of reach.
#define SYSTEMDIFF_NEED_LINUX_TOOLS()                                                                               \
    do {                                                                                                            \
        if (const QString why_ = systemdiff::noLinuxTools(); !why_.isEmpty())                                       \
            QSKIP(qPrintable(why_));                                                                                \
    } while (false)
