/*
 * Encodes a text's UTF-8 bytes with libqrencode and copies the dark modules, one pixel each, into
 * a white bitmap.
 */
#include "TolvaneApp/cards/QRCode.hpp"

#include <qrencode.h>

#include <memory>

namespace tolvane::QRCode {

QImage image(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty()) return {};
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || code->width <= 0) return {};
    const int n = code->width, quiet = 1;
    // With one quiet module per side, a symbol 21 modules wide becomes a 23 × 23 image.
    QImage out(n + 2 * quiet, n + 2 * quiet, QImage::Format_RGB32);
    out.fill(Qt::white);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1) out.setPixel(x + quiet, y + quiet, qRgb(0, 0, 0));
    return out;
}

}  // namespace tolvane::QRCode
