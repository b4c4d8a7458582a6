/*
 * Lays out the footer row at a card's bottom: the product name, the pricing note beneath it when
 * amounts are shown, and the QR badge at the right. height and paint both use nameBlockHeight, so
 * the row a card reserves matches the block paint stacks up from area's bottom. The badge draws
 * two right-aligned captions centred on a white rounded tile that holds the website's QR code. It
 * leaves out the tile when the code image cannot be made.
 */
#include "TolvaneApp/cards/CardFooter.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
#include "TolvaneApp/cards/QRCode.hpp"
#include "TolvaneCore/base/Brand.hpp"

namespace tolvane {

namespace {
// tile is the white square's side and captionGap the space between the captions and the tile.
constexpr double tile = 46, code = 40, captionGap = 8;

QFont nameFont() { return CardFont::display(13, QFont::Medium); }
QFont noteFont() { return CardFont::system(8); }
QFont scanFont() { return CardFont::system(9, QFont::Medium); }
QFont hostFont() { return CardFont::system(8); }
QString scanText() { return QStringLiteral("扫码下载"); }
QString hostText() { return QString::fromStdString(Brand::websiteHost()); }

double nameBlockHeight(bool withNote) {
    const double name = CardCanvas::lineHeight(nameFont());
    // The note sits 2 points below the name line.
    return withNote ? name + 2 + CardCanvas::lineHeight(noteFont()) : name;
}
}  // namespace

double CardFooter::height(const ShareOptions& options) {
    const double left = nameBlockHeight(options.showAmounts);
    // With the badge shown, the row is as tall as the taller of the name block and the 46-point
    // tile.
    return options.showQRCode ? std::max(left, QRBadge::height) : left;
}

void CardFooter::paint(CardCanvas& canvas, const QRectF& area, const ShareOptions& options, bool dark,
                       const QString& note) {
    const QColor text = dark ? CardInk::moon() : CardInk::ink();
    // Starting at area's bottom minus the block height puts the last line flush with the bottom
    // edge.
    double y = area.bottom() - nameBlockHeight(options.showAmounts);
    const double nameH = CardCanvas::lineHeight(nameFont());
    canvas.line(QRectF(area.left(), y, area.width(), nameH), nameFont(), text,
                QString::fromUtf8(Brand::name));
    // The note line appears only with amounts on, matching the height
    // nameBlockHeight(options.showAmounts) reserved.
    if (options.showAmounts) {
        y += nameH + 2;
        canvas.line(QRectF(area.left(), y, area.width(), CardCanvas::lineHeight(noteFont())), noteFont(),
                    CardInk::faded(text, 0.6), note);
    }
    if (options.showQRCode) QRBadge::paint(canvas, area.right(), area.bottom(), dark);
}

void QRBadge::paint(CardCanvas& canvas, double right, double bottom, bool dark) {
    const QColor text = dark ? CardInk::moon() : CardInk::ink();
    const QRectF tileRect(right - tile, bottom - tile, tile, tile);
    // The static image is made on the first call and reused for every later badge.
    static const QImage qr = QRCode::image(QString::fromStdString(Brand::website()));  // one address: encoded once
    // When the image is null, the captions end at right itself and no tile is drawn.
    const double captionRight = qr.isNull() ? right : tileRect.left() - captionGap;
    // The captions stand as one block centred on the tile, their right edges aligned.
    const double scanH = CardCanvas::lineHeight(scanFont()), hostH = CardCanvas::lineHeight(hostFont());
    // Centring example: with scanH 14 and hostH 12 the block is 27 tall, and its top sits 13.5
    // above the tile's centre.
    const double top = tileRect.center().y() - (scanH + 1 + hostH) / 2;
    // Each caption box is 200 wide and ends at captionRight, so right alignment lines up both
    // right edges.
    canvas.line(QRectF(captionRight - 200, top, 200, scanH), scanFont(), text, scanText(), Qt::AlignRight);
    canvas.line(QRectF(captionRight - 200, top + scanH + 1, 200, hostH), hostFont(), CardInk::faded(text, 0.65),
                hostText(), Qt::AlignRight);
    if (qr.isNull()) return;
    QPainter& p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(tileRect, 4, 4);
    p.fillPath(rounded, Qt::white);
    // With smooth transforms off, the code's modules scale without blending and keep hard edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The code sits 3 points inside the 46-point tile, leaving a white margin around it.
    p.drawImage(tileRect.adjusted(3, 3, -3, -3), qr);
    p.restore();
}

}  // namespace tolvane
