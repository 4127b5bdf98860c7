/*
 * Builds pixel-sized QFonts from a list of family names. Each requested face is followed by
 * Liberation Sans, then DejaVu Sans.
 */
#include "platform/ui/Fonts.h"

#include <QStringList>

namespace quorvel::ui::fonts {

namespace {

// The list is taken by value, so appending the fallbacks leaves the caller's list untouched.
QFont make(QStringList families, int pixels, bool bold)
{
    families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

} // namespace

QFont segoeUi(int pixels, bool bold)
{
    return make({QStringLiteral("Segoe UI")}, pixels, bold);
}

QFont tahoma(int pixels, bool bold)
{
    return make({QStringLiteral("Tahoma")}, pixels, bold);
}

QFont arialRounded(int pixels, bool bold)
{
    return make({QStringLiteral("Arial Rounded MT Bold"), QStringLiteral("Arial")}, pixels, bold);
}

QFont arial(int pixels, bool bold)
{
    return make({QStringLiteral("Arial")}, pixels, bold);
}

QFont withFallbacks(const QString &family, int pixels, bool bold)
{
    // The name is matched without regard to case. Only this face gets Arial as an extra fallback.
    if (family.compare(QLatin1String("Arial Rounded MT Bold"), Qt::CaseInsensitive) == 0)
        return arialRounded(pixels, bold);
    return make({family}, pixels, bold);
}

} // namespace quorvel::ui::fonts
