#include "platform/report/DriverBlock.h"

namespace quorvel::report {

// CUPS and the others take a job's options one by one; the portable ones are
// set on the printer by the caller.
bool handDriverBlock(QPrinter &, const QByteArray &)
{
    return false;
}

} // namespace quorvel::report
