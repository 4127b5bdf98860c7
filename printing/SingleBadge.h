#pragma once

#include <QString>
#include <functional>

namespace quorvel::printing {

// Opens the single-badge print window (or shows it again) and runs a print
// run for the code that `readCode` gives at that moment. The registration
// window hands in a way to read its code field, so printing never includes it.
void openSingleBadge(std::function<QString()> readCode);

} // namespace quorvel::printing
