#pragma once
// QR symbols of short texts (the product's web address) for the cards' badge.
#include <QImage>
#include <QString>

namespace tolvane::QRCode {

/// The QR symbol of `text` (its UTF-8 bytes, error correction M): one pixel per module, black on white,
/// with a quiet zone of one module on every side. A null image when the text cannot be encoded.
QImage image(const QString& text);

}  // namespace tolvane::QRCode
