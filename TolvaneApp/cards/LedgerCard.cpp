/*
 * Paints the ledger card on paper. From the top come the kicker, the big figure with its caption
 * and the copy line; from the bottom up come the footer, stats row, rule, legend and share bar.
 * stats, shareSegments and legend supply the values, and this file places and draws them.
 */
#include "TolvaneApp/cards/LedgerCard.hpp"

#include <QPainter>
#include <QPainterPath>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardFooter.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
#include "TolvaneApp/cards/CardParts.hpp"
#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/share/ShareCopy.hpp"

namespace tolvane::LedgerCard {

namespace {

constexpr double barHeight = 6;

QFont smallFont() { return CardFont::system(10); }

void shareBar(CardCanvas& canvas, const QRectF& bar, const std::vector<ShareData::AgentShare>& shares) {
    QPainter& p = canvas.painter();
    p.save();
    QPainterPath capsule;
    // Clipping to a capsule with a radius of half the height rounds both ends of the bar. Segments
    // raised to their 2-point minimum can run past the end, and the clip cuts them off.
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    p.setClipPath(capsule, Qt::IntersectClip);
    const std::vector<double> widths = shareSegments(shares, bar.width());
    double x = bar.left();
    for (size_t i = 0; i < shares.size(); ++i) {
        p.fillRect(QRectF(x, bar.top(), widths[i], bar.height()), CardInk::agent(shares[i].agent));
        // Each segment starts 2 points after the previous one ends, leaving a gap of paper between
        // them.
        x += widths[i] + 2;
    }
    p.restore();
}

void legendRow(CardCanvas& canvas, const QRectF& row, const std::vector<QString>& texts, const QColor& color) {
    double used = 0;
    for (const QString& t : texts) used += canvas.advance(smallFont(), t);
    // Texts are spread so the first starts at the left and the last ends at the right: a 312-wide
    // row with three texts totalling 180 gets gaps of 66. A single text gets no gap and sits at
    // the left.
    const double gap = texts.size() > 1 ? (row.width() - used) / static_cast<double>(texts.size() - 1) : 0;
    double x = row.left();
    for (const QString& t : texts) {
        // Each text gets the whole row as its box; with left alignment, only x decides where it
        // lands.
        canvas.line(QRectF(x, row.top(), row.width(), row.height()), smallFont(), color, t);
        x += canvas.advance(smallFont(), t) + gap;
    }
}

}  // namespace

void paint(CardCanvas& canvas, const QRectF& frame, const ShareData& d, const ShareOptions& o) {
    canvas.fill(frame, CardInk::paper());
    const QRectF box = CardParts::content(frame);
    const QColor ink = CardInk::ink();

    // The figure starts 22 points below the kicker.
    double y = box.top() + CardParts::kicker(canvas, box, box.top(), CardText::kicker(d), ink) + 22;
    const QString figure = CardText::figure(d, o.showAmounts);
    // Money figures use 56 points and token counts 50, both tracked −2.
    const QFont big = CardFont::tracked(CardFont::display(o.showAmounts ? 56 : 50), -2);
    // The figure may shrink to half size to fit, and whatever is still too wide is elided.
    const QFont fitted = canvas.fit(big, figure, box.width(), 0.5);
    // The line height comes from the unshrunk font, so the lines below stay put when the figure
    // shrinks.
    const double bigH = CardCanvas::lineHeight(big);
    canvas.line(QRectF(box.left(), y, box.width(), bigH), fitted, ink, canvas.elide(fitted, figure, box.width(), Qt::ElideRight));
    y += bigH + 4;
    const double smallH = CardCanvas::lineHeight(smallFont());
    canvas.line(QRectF(box.left(), y, box.width(), smallH), smallFont(), CardInk::faded(ink, 0.55),
                o.showAmounts ? QStringLiteral("按 API 标价折算的等价成本") : QStringLiteral("token"));
    y += smallH + 22;
    // The copy is one of ShareCopy's ledger lines chosen by lineIndex, wrapped at 19 points with 6
    // between lines.
    const QString line = CardText::pick(ShareCopy::ledgerLines(d, Fmt::tokens(d.tokens)), o.lineIndex);
    canvas.paragraph(QPointF(box.left(), y), box.width(), CardFont::zh(19), ink, line, 6);

    // From the bottom up: footer, statistics, rule, legend and share bar.
    double bottom = box.bottom() - CardFooter::height(o);
    CardFooter::paint(canvas, box, o, false, CardText::pricingNote());
    // The stats sit 14 above the footer, and the rule 10 above the stats.
    bottom -= 14 + CardParts::statsHeight();
    // minScale 1 keeps stats values from shrinking, so they are only elided.
    CardParts::stats(canvas, box, bottom, stats(d), {ink, 0.55, 1});
    bottom -= 10 + 0.5;
    CardParts::rule(canvas, box, bottom, CardInk::faded(ink, 0.14));
    // Without agent shares, neither the legend nor the bar is drawn, but the rule still is.
    if (d.agentShares.empty()) return;
    // The legend sits 12 above the rule, and the 6-point bar 6 above the legend.
    bottom -= 12 + smallH;
    legendRow(canvas, QRectF(box.left(), bottom, box.width(), smallH), legend(d.agentShares), CardInk::faded(ink, 0.6));
    bottom -= 6 + barHeight;
    shareBar(canvas, QRectF(box.left(), bottom, box.width(), barHeight), d.agentShares);
}

}  // namespace tolvane::LedgerCard
