#pragma once

#include <QString>

namespace quorvel {

// Brings up the data module and the main window, runs the message loop and
// ends in order. Returns the process's exit code: 0 after "Sair", 1 when the
// register cannot be opened (no window is shown then).
int runProgram(const QString &dataRoot);

} // namespace quorvel
