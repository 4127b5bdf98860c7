#include "platform/report/QrCode.h"

#include <qrencode.h>

namespace quorvel::report {

QrSymbol QrSymbol::encode(const QByteArray &data, QrLevel level, int version)
{
    if (data.isEmpty() || version < 0 || version > 40)
        return {};
    QRecLevel l = QR_ECLEVEL_M;
    switch (level) {
    case QrLevel::L: l = QR_ECLEVEL_L; break;
    case QrLevel::M: l = QR_ECLEVEL_M; break;
    case QrLevel::Q: l = QR_ECLEVEL_Q; break;
    case QrLevel::H: l = QR_ECLEVEL_H; break;
    }
    // encodeData takes the bytes as they are (8-bit mode), no character set guessing.
    QRcode *code = QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()), version, l);
    if (!code)
        return {};
    // The encoder takes a version as the least it may use; a fixed one must hold.
    if (version != 0 && code->version != version) {
        QRcode_free(code);
        return {};
    }
    QrSymbol s;
    s.m_version = code->version;
    s.m_width = code->width;
    s.m_modules.resize(size_t(code->width) * size_t(code->width));
    for (size_t i = 0; i < s.m_modules.size(); ++i)
        s.m_modules[i] = code->data[i] & 1;
    QRcode_free(code);
    return s;
}

} // namespace quorvel::report
