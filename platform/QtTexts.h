#pragma once

class QCoreApplication;

namespace quorvel {

// Qt's own texts (dialog buttons, the option parser's help) in Brazilian
// Portuguese, from the translations deployed beside the program (Windows)
// or Qt's own folder. Once per application; false when none is installed.
bool installQtTexts(QCoreApplication &app);

} // namespace quorvel
