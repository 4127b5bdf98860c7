#include "printing/SingleBadge.h"

namespace quorvel::printing {

// Placeholder until the print windows land.
void openSingleBadge(std::function<QString()> readCode)
{
    Q_UNUSED(readCode);
}

} // namespace quorvel::printing
