#include "platform/ConsoleOutput.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvel {

ConsoleOutput::ConsoleOutput()
{
#ifdef Q_OS_WIN
    // 0 without a console (output to a file or a pipe): the bytes stay UTF-8.
    m_previous = GetConsoleOutputCP();
    if (m_previous != 0 && m_previous != CP_UTF8)
        SetConsoleOutputCP(CP_UTF8);
#endif
}

ConsoleOutput::~ConsoleOutput()
{
#ifdef Q_OS_WIN
    if (m_previous != 0 && m_previous != CP_UTF8)
        SetConsoleOutputCP(m_previous);
#endif
}

} // namespace quorvel
