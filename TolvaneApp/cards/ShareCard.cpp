/*
 * Turns a bundle and options into a card picture. `paintCard` wraps the caller's painter in a
 * CardCanvas and hands it to the painter for the chosen style. The single-period styles get the
 * record from `periodRecord`, and the summary style gets the whole bundle. `renderCard` makes an
 * opaque image at the given density and paints it through `paintCard`.
 */
#include "TolvaneApp/cards/ShareCard.hpp"

#include <QPainter>

#include <cmath>

#include "TolvaneApp/cards/LedgerCard.hpp"
#include "TolvaneApp/cards/PersonaCard.hpp"
#include "TolvaneApp/cards/ReceiptCard.hpp"
#include "TolvaneApp/cards/SummaryCard.hpp"

namespace tolvane {

// A missing period gives an empty record rather than a failure, so a card can always be drawn.
ShareData periodRecord(const ShareBundle& bundle, SharePeriod period) {
    auto it = bundle.data.find(period);
    return it != bundle.data.end() ? it->second : ShareData(period, 0, std::nullopt);
}

void paintCard(QPainter& painter, const ShareBundle& bundle, const ShareOptions& options, std::vector<DrawnText>* log) {
    painter.save();
    // The clip combines with any clip the caller already set. The save and restore around the
    // paint give the caller its clip and render hints back.
    painter.setClipRect(QRectF(0, 0, cardWidth, cardHeight), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    CardCanvas canvas(painter, log);
    const QRectF frame(0, 0, cardWidth, cardHeight);
    switch (options.style) {
    case ShareStyle::ledger: LedgerCard::paint(canvas, frame, periodRecord(bundle, options.period), options); break;
    case ShareStyle::receipt: ReceiptCard::paint(canvas, frame, periodRecord(bundle, options.period), options); break;
    case ShareStyle::persona: PersonaCard::paint(canvas, frame, periodRecord(bundle, options.period), options); break;
    case ShareStyle::summary: SummaryCard::paint(canvas, frame, bundle, options); break;
    }
    painter.restore();
}

QImage renderCard(const ShareBundle& bundle, const ShareOptions& options, double scale, std::vector<DrawnText>* log) {
    // At scale 3 the image is lround(1080) × lround(1350) pixels. Setting the device pixel ratio
    // to the scale lets every painter work in points.
    QImage image(static_cast<int>(std::lround(cardWidth * scale)), static_cast<int>(std::lround(cardHeight * scale)),
                 QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);  // 96 dots per inch: a point is one logical pixel
    image.setDotsPerMeterY(3780);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintCard(painter, bundle, options, log);
    painter.end();
    image.setDevicePixelRatio(1);  // a plain 1080 × 1350 picture for whoever takes it
    return image;
}

}  // namespace tolvane
