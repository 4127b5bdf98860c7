/*
 * Turns off Qt's regular expression JIT on Windows unless the environment already sets it.
 */
#include "platform/ProcessSetup.h"

#include <QByteArray>
#include <QtGlobal>

namespace quorvel {

void prepareProcess()
{
#ifdef Q_OS_WIN
    if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT"))
        qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

} // namespace quorvel
