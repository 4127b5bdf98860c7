#pragma once

#include <QByteArray>
#include <QPrinter>

#include <memory>

namespace quorvel::report {

// Gives a driver's whole settings block (as a template stores it: a length
// word, then the block) to the printer's driver, where the platform has one
// such block per job: Windows. A block the system finds malformed is not
// given; its private part (the driver's own options) goes only to the driver
// version that wrote it. The driver merges what it takes into its own
// settings. Returns what the printer now uses, to be kept until the printer
// is done with it (Qt's printer does not free it); null when nothing was
// given. Elsewhere there is nothing to give it to, and this returns null.
std::shared_ptr<void> handDriverBlock(QPrinter &printer, const QByteArray &block);

// Asks for both sides, turned on `mode`'s edge; a queue of one side keeps
// its own. On Windows the driver is told in its DEVMODE (dmFields and
// dmDuplex); what it returns is kept as handDriverBlock's is.
std::shared_ptr<void> askBothSides(QPrinter &printer, QPrinter::DuplexMode mode);

} // namespace quorvel::report
