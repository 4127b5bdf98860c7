#pragma once

#include "platform/report/ReportDefinition.h"

#include <QByteArray>
#include <vector>

namespace quorvel::report {

// A QR symbol as a square of modules, without its quiet zone.
class QrSymbol
{
public:
    QrSymbol() = default;

    bool isNull() const { return m_width == 0; }
    int version() const { return m_version; }
    int width() const { return m_width; }     // modules on each side
    bool dark(int x, int y) const { return m_modules[size_t(y) * size_t(m_width) + size_t(x)] != 0; }

    // Encodes `data` in byte mode. `version` 0 takes the smallest that holds it.
    // A null symbol when the data does not fit (or the version is out of range).
    static QrSymbol encode(const QByteArray &data, QrLevel level, int version = 0);

private:
    int m_version = 0;
    int m_width = 0;
    std::vector<unsigned char> m_modules;
};

} // namespace quorvel::report
