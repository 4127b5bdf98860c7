#pragma once

#include <QFont>

// The windows' typefaces, each with the fallbacks used where it is not
// installed (metric-compatible Liberation, then DejaVu). Sizes are in pixels.
namespace quorvel::ui::fonts {

QFont segoeUi(int pixels, bool bold = false);
QFont tahoma(int pixels, bool bold = false);
QFont arialRounded(int pixels, bool bold = false);
QFont arial(int pixels, bool bold = false);
// Any face by name, with the fallbacks of the faces above where it is one of them.
QFont withFallbacks(const QString &family, int pixels, bool bold = false);

} // namespace quorvel::ui::fonts
