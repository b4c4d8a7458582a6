/*
 * Draws the receipt card from top to bottom with a running `y` cursor. The order is the counter
 * background, a cached blurred shadow, the paper, centred headings, dashed rules, one line per
 * item, the totals, a handwritten note and the footer. Each band helper draws its band and returns
 * its height, and `paint` adds that height plus `spacing` to `y`. The texts and the torn-edge
 * shape come from the rule functions declared in ReceiptCard.hpp. The torn edge is filled last in
 * the counter colour, so its teeth cut into the paper's bottom over whatever was drawn there.
 */
#include "TolvaneApp/cards/ReceiptCard.hpp"

#include <QPainter>
#include <QPen>

#include <array>
#include <map>
#include <mutex>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardFooter.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/design/Elevation.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/share/ShareCopy.hpp"

namespace tolvane::ReceiptCard {

namespace {

constexpr double spacing = 3, ruleHeight = 17;

QFont itemFont() { return CardFont::mono(10.5); }
QFont smallFont() { return CardFont::mono(10); }

std::optional<std::string> clockText(const std::optional<double>& t) {
    return t ? std::optional<std::string>(CardText::clock(*t).toStdString()) : std::nullopt;
}

// The soft shadow under the paper and its torn edge. Every receipt lies at the same place on its card, so
// the blurred shadow is made once per place and pixel density (cards may be drawn on several threads).
void paperShadow(QPainter& p, const QRectF& paper, const QPainterPath& torn) {
    // One cached shadow: the blurred image and where its top left goes on the card.
    struct Made {
        QImage image;
        QPointF at;  // its top left, in card points
    };
    static std::mutex guard;
    // Keyed by exact doubles, so any new place or pixel density makes another entry. Entries are
    // never removed, and the map and mutex are shared by every call.
    static std::map<std::array<double, 5>, Made> made;
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const std::array<double, 5> key{dpr, paper.left(), paper.top(), paper.width(), paper.height()};
    std::unique_lock lock(guard);
    auto it = made.find(key);
    if (it == made.end()) {
        QPainterPath outline;
        outline.addRect(paper);
        outline = outline.united(torn);
        int pad = 0;
        // `pad` is filled in by `blurredShape` and divided by `dpr` below, so it is taken in
        // device pixels. With pad 30 at dpr 3, the image moves 10 points up and left, then 4
        // points down for the drop.
        QImage image = DS::blurredShape(outline, 10, 0.08, dpr, pad);
        const QPointF at = outline.boundingRect().topLeft() + QPointF(0, 4) - QPointF(pad / dpr, pad / dpr);
        it = made.emplace(key, Made{std::move(image), at}).first;
    }
    // The entry is copied out so the lock is released before drawing. QImage copies share their
    // pixels.
    const Made shadow = it->second;
    lock.unlock();
    p.drawImage(shadow.at, shadow.image);
}

// The dashed separator: 1 point high with 8 points above and below; its whole height.
double rule(CardCanvas& canvas, const QRectF& inner, double y) {
    QPainter& p = canvas.painter();
    p.save();
    QPen pen(CardInk::receiptRule(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3, 3});
    p.setPen(pen);
    // A 1-point pen centred at y + 8.5 covers exactly one pixel row at 1×. The band's 17 points
    // are 8 above, 1 for the line and 8 below.
    p.drawLine(QPointF(inner.left(), y + 8.5), QPointF(inner.right(), y + 8.5));
    p.restore();
    return ruleHeight;
}

// A row with a name on the left and a value at the right edge; its height.
double row(CardCanvas& canvas, const QRectF& inner, double y, const QFont& font, const QString& name,
           const QString& value) {
    const QRectF box(inner.left(), y, inner.width(), CardCanvas::lineHeight(font));
    canvas.line(box, font, CardInk::receiptInk(), name);
    canvas.line(box, font, CardInk::receiptInk(), value, Qt::AlignRight);
    return box.height();
}

double itemLine(CardCanvas& canvas, const QRectF& inner, double y, const ShareData::Item& item, bool amounts) {
    const QFont font = itemFont();
    const QRectF box(inner.left(), y, inner.width(), CardCanvas::lineHeight(font));
    const ItemPrice price = itemPrice(item, amounts);
    const QString calls = QStringLiteral("×") + QString::number(item.calls);
    const double priceW = canvas.advance(font, price.text), callsW = canvas.advance(font, calls);
    // The name gets the width left after the price and the "×n" text, less an 8-point gap before
    // the count and 14 before the price, and never less than 0. At the usual inner width of 264, a
    // 40-point price and a 20-point count leave 182 points.
    const double nameRoom = std::max(0.0, inner.width() - priceW - callsW - 8 - 14);
    // Eliding in the middle keeps both the start and the end of the model name.
    const QString name = canvas.elide(font, itemDisplayName(item.name), nameRoom, Qt::ElideMiddle);
    canvas.line(box, font, CardInk::receiptInk(), name);
    // The count starts 8 points after the name as drawn, so it follows an elided name closely.
    canvas.line(box.adjusted(canvas.advance(font, name) + 8, 0, 0, 0), font, CardInk::receiptMuted(), calls);
    canvas.line(box, font, price.muted ? CardInk::receiptMuted() : CardInk::receiptInk(), price.text, Qt::AlignRight);
    return box.height();
}

double centred(CardCanvas& canvas, const QRectF& inner, double y, const QFont& font, const QColor& color,
               const QString& text) {
    const double h = CardCanvas::lineHeight(font);
    canvas.line(QRectF(inner.left(), y, inner.width(), h), font, color, text, Qt::AlignHCenter);
    return h;
}

void footerLine(CardCanvas& canvas, const QRectF& inner, const ShareOptions& o) {
    const QFont font = CardFont::mono(8.5);
    const QString text = o.showAmounts ? QStringLiteral("按 API 标价折算\n非实际账单") : QStringLiteral("谢谢惠顾");
    // The footer is measured first so that its last line rests on the inner bottom margin. The QR
    // badge takes the bottom right corner.
    const double h = canvas.paragraphHeight(font, text, inner.width(), 0);
    canvas.paragraph(QPointF(inner.left(), inner.bottom() - h), inner.width(), font, CardInk::receiptMuted(), text, 0);
    if (o.showQRCode) QRBadge::paint(canvas, inner.right(), inner.bottom(), false);
}

}  // namespace

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o) {
    canvas.fill(frame, CardInk::counter());
    // On the 360 × 450 frame the paper is 300 × 406 points, and the inner area below is 264 points
    // wide.
    const QRectF paper = frame.adjusted(30, 22, -30, -22);
    // A 6-point strip centred on the paper's bottom edge, 3 points above it and 3 below.
    const QRectF edge(paper.left(), paper.bottom() - 3, paper.width(), 6);
    const QPainterPath torn = zigzag(edge);
    paperShadow(canvas.painter(), paper, torn);
    canvas.fill(paper, CardInk::receipt());

    const QRectF inner = paper.adjusted(18, 18, -18, -14);
    double y = inner.top();
    y += centred(canvas, inner, y, CardFont::tracked(CardFont::mono(12, QFont::DemiBold), 2), CardInk::receiptInk(),
                 QStringLiteral("TOLVANE")) + spacing;
    const QString period = QString::fromUtf8(title(d.period));
    y += centred(canvas, inner, y, smallFont(), CardInk::receiptMuted(),
                 period + QStringLiteral("的 AI 小票 · ") + CardText::date(d.today, QStringLiteral("yyyy.MM.dd"))) + spacing;
    y += centred(canvas, inner, y, smallFont(), CardInk::receiptMuted(), subtitle(d)) + spacing;
    y += rule(canvas, inner, y) + spacing;
    for (const ShareData::Item& item : d.items) y += itemLine(canvas, inner, y, item, o.showAmounts) + spacing;
    y += rule(canvas, inner, y) + spacing;
    y += row(canvas, inner, y, itemFont(), QStringLiteral("token"), QString::fromStdString(Fmt::tokens(d.tokens))) + spacing;
    y += row(canvas, inner, y, itemFont(), QStringLiteral("请求"), QString::fromStdString(Fmt::full(d.calls))) + spacing;
    // The total row in its larger font is moved 2 points lower, and those 2 points are added to
    // `y` as well.
    if (o.showAmounts)
        y += 2 + row(canvas, inner, y + 2, CardFont::mono(15, QFont::DemiBold), QStringLiteral("合计"), total(d)) + spacing;
    y += rule(canvas, inner, y) + spacing;
    // The first and last use times go in as clock text, or as none when missing. `lineIndex` picks
    // which note is shown.
    const QString note =
        CardText::pick(ShareCopy::receiptNotes(d, clockText(d.firstTS), clockText(d.lastTS)), o.lineIndex);
    canvas.paragraph(QPointF(inner.left(), y + 2), inner.width(), CardFont::hand(16), CardInk::receiptInk(), note, 3);

    footerLine(canvas, inner, o);
    // Filled after everything else, so the counter-coloured teeth clip the paper and anything
    // drawn near its bottom.
    canvas.painter().fillPath(torn, CardInk::counter());
}

}  // namespace tolvane::ReceiptCard
