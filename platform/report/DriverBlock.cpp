#include "platform/report/DriverBlock.h"

namespace quorvel::report {

// CUPS and the others take a job's options one by one; the portable ones are
// set on the printer by the caller.
std::shared_ptr<void> handDriverBlock(QPrinter &, const QByteArray &)
{
    return {};
}

std::shared_ptr<void> askBothSides(QPrinter &printer, QPrinter::DuplexMode mode)
{
    printer.setDuplex(mode);
    return {};
}

} // namespace quorvel::report
