#pragma once

#include <QByteArray>

class QPrinter;

namespace quorvel::report {

// Gives a driver's whole settings block (as a template stores it: a length
// word, then the block) to the printer's driver, where the platform has one
// such block per job: Windows. The driver checks it against itself and keeps
// what it can. Elsewhere there is nothing to give it to, and this returns false.
bool handDriverBlock(QPrinter &printer, const QByteArray &block);

} // namespace quorvel::report
