#include "platform/report/DeviceSettings.h"

#include <QtEndian>

namespace quorvel::report {

namespace {

// The driver's public fields, as the Windows printing system lays them out
// (wide-character form); offsets from the start of the fields.
constexpr int kNameChars = 32;
constexpr int kLayoutVersionAt = 64;
constexpr int kSizeAt = 68;
constexpr int kDriverExtraAt = 70;
constexpr int kFieldsAt = 72;
constexpr int kOrientationAt = 76;
constexpr int kDefaultSourceAt = 88;
constexpr int kPrintQualityAt = 90;
constexpr int kColorAt = 92;
constexpr int kDuplexAt = 94;
constexpr int kYResolutionAt = 96;
// The shortest layout that holds every field read here.
constexpr int kMinimumSize = 98;

// Which fields the block sets.
constexpr quint32 kHasOrientation = 0x00000001;
constexpr quint32 kHasDefaultSource = 0x00000200;
constexpr quint32 kHasPrintQuality = 0x00000400;
constexpr quint32 kHasColor = 0x00000800;
constexpr quint32 kHasDuplex = 0x00001000;
constexpr quint32 kHasYResolution = 0x00002000;

qint16 s16(const char *p, int at) { return qFromLittleEndian<qint16>(p + at); }
quint16 u16(const char *p, int at) { return qFromLittleEndian<quint16>(p + at); }

// The quality words a driver may give instead of a resolution.
std::optional<int> qualityDpi(int quality)
{
    if (quality > 0)
        return quality;
    switch (quality) {
    case -1: return 150; // draft
    case -2: return 200; // low
    case -3: return 300; // medium
    case -4: return 600; // high
    default: return std::nullopt;
    }
}

std::optional<QPrinter::PaperSource> sourceOf(int bin)
{
    switch (bin) {
    case 1: return QPrinter::OnlyOne; // the upper (only) tray
    case 2: return QPrinter::Lower;
    case 3: return QPrinter::Middle;
    case 4: return QPrinter::Manual;
    case 5: return QPrinter::Envelope;
    case 6: return QPrinter::EnvelopeManual;
    case 7: return QPrinter::Auto;
    case 8: return QPrinter::Tractor;
    case 9: return QPrinter::SmallFormat;
    case 10: return QPrinter::LargeFormat;
    case 11: return QPrinter::LargeCapacity;
    case 14: return QPrinter::Cassette;
    case 15: return QPrinter::FormSource;
    default: return std::nullopt; // the driver's own bins have no name in Qt
    }
}

} // namespace

DeviceSettings DeviceSettings::fromBlock(const QByteArray &block)
{
    DeviceSettings s;
    if (block.size() < 4 + kMinimumSize)
        return s;
    const char *b = block.constData();
    const quint32 length = qFromLittleEndian<quint32>(b);
    const char *d = b + 4;
    const int size = u16(d, kSizeAt);
    const int extra = u16(d, kDriverExtraAt);
    // The length word, the fields' own size and the driver's part must agree.
    if (length != quint32(block.size() - 4) || size < kMinimumSize || quint32(size + extra) != length
        || u16(d, kLayoutVersionAt) == 0)
        return s;

    const auto *name = reinterpret_cast<const uchar *>(d);
    for (int i = 0; i < kNameChars; ++i) {
        const char16_t c = char16_t(name[2 * i] | (name[2 * i + 1] << 8));
        if (c == 0)
            break;
        s.deviceName.append(QChar(c));
    }

    const quint32 fields = qFromLittleEndian<quint32>(d + kFieldsAt);
    if (fields & kHasOrientation) {
        switch (s16(d, kOrientationAt)) {
        case 1: s.orientation = QPageLayout::Portrait; break;
        case 2: s.orientation = QPageLayout::Landscape; break;
        default: break;
        }
    }
    if (fields & kHasPrintQuality)
        s.resolution = qualityDpi(s16(d, kPrintQualityAt));
    // A vertical resolution of its own is the finer of the two.
    if ((fields & kHasYResolution) && s16(d, kYResolutionAt) > 0)
        s.resolution = std::max(s.resolution.value_or(0), int(s16(d, kYResolutionAt)));
    if (fields & kHasColor) {
        switch (s16(d, kColorAt)) {
        case 1: s.colorMode = QPrinter::GrayScale; break;
        case 2: s.colorMode = QPrinter::Color; break;
        default: break;
        }
    }
    if (fields & kHasDuplex) {
        switch (s16(d, kDuplexAt)) {
        case 1: s.duplex = QPrinter::DuplexNone; break;
        case 2: s.duplex = QPrinter::DuplexLongSide; break; // bound on the long edge
        case 3: s.duplex = QPrinter::DuplexShortSide; break;
        default: break;
        }
    }
    if (fields & kHasDefaultSource)
        s.paperSource = sourceOf(s16(d, kDefaultSourceAt));
    s.valid = true;
    return s;
}

bool DeviceSettings::madeFor(const QString &printerName) const
{
    // Drivers cut a long name to 30 or 31 characters.
    return valid && !deviceName.isEmpty()
           && (printerName == deviceName || (deviceName.size() >= 30 && printerName.startsWith(deviceName)));
}

} // namespace quorvel::report
