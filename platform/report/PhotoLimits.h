#pragma once

#include <QtGlobal>

namespace quorvel::report {

// The most pixels a photo may declare. The card refuses a larger one before
// decoding it, so the register takes none either: no camera makes one, and
// only a broken or hostile file declares it.
inline constexpr qint64 kMaxPhotoPixels = 200LL * 1000 * 1000;

} // namespace quorvel::report
