#pragma once

#include <QFont>

// The windows' typefaces, each with the fallbacks used where it is not
// installed (metric-compatible Liberation, then DejaVu). Sizes are in pixels.
namespace quorvel::ui::fonts {

QFont segoeUi(int pixels, bool bold = false);
QFont tahoma(int pixels, bool bold = false);
QFont arialRounded(int pixels, bool bold = false);

} // namespace quorvel::ui::fonts
