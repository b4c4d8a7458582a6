/*
 * Paints the summary card: a dated kicker and a copy line from the top, then a footer, a closing
 * rule and one ruled row per period in rows, stacked from the bottom up. Each row puts the
 * period's title at the left and its figure right-aligned on the same baseline.
 */
#include "TolvaneApp/cards/SummaryCard.hpp"

#include <algorithm>

#include "TolvaneApp/cards/CardCanvas.hpp"
#include "TolvaneApp/cards/CardFont.hpp"
#include "TolvaneApp/cards/CardFooter.hpp"
#include "TolvaneApp/cards/CardInk.hpp"
#include "TolvaneApp/cards/CardParts.hpp"
#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/share/ShareCopy.hpp"

namespace tolvane::SummaryCard {

QString figure(const ShareBundle& bundle, SharePeriod period, bool showAmounts) {
    auto it = bundle.data.find(period);
    // An empty bundle shows '—' in every row.
    return it == bundle.data.end() ? QStringLiteral("—") : CardText::figure(it->second, showAmounts);
}

int stampDay(const ShareBundle& bundle, double now) {
    auto it = bundle.data.find(SharePeriod::today);
    // Falls back to the local day of now only when there is no today record.
    return it != bundle.data.end() ? it->second.today : FastTime::dayKey(now, TimeZone::current());
}

namespace {

QFont titleFont() { return CardFont::system(11); }
// Sizes above 30 get one unit of tighter tracking: of the rows, month (32) and year (42) do, while
// today (22) and week (26) don't.
QFont figureFont(double size) { return CardFont::tracked(CardFont::display(size), size > 30 ? -1 : 0); }

// One rule over a row whose title and figure share the first baseline, 8 points above and below.
double blockHeight(double size) {
    const QFont title = titleFont(), fig = figureFont(size);
    const double above = std::max(CardCanvas::baselineOffset(title), CardCanvas::baselineOffset(fig));
    const double below = std::max(CardCanvas::lineHeight(title) - CardCanvas::baselineOffset(title),
                                  CardCanvas::lineHeight(fig) - CardCanvas::baselineOffset(fig));
    // Half a point of rule, 8 above the text, the taller ascent of the two fonts, the deeper
    // descent, and 8 below.
    return 0.5 + 8 + above + below + 8;
}

void block(CardCanvas& canvas, const QRectF& box, double y, const QString& title, const QString& figure, double size,
           const QColor& ink) {
    CardParts::rule(canvas, box, y, CardInk::faded(ink, 0.14));
    const QFont titleF = titleFont(), fig = figureFont(size);
    // The same sum as blockHeight up to the baseline, so the row fits the height it was given.
    const double baseline = y + 0.5 + 8 + std::max(CardCanvas::baselineOffset(titleF), CardCanvas::baselineOffset(fig));
    canvas.lineAt(box.left(), baseline, titleF, CardInk::faded(ink, 0.6), title);
    // A figure too long for the room beside the title shrinks (down to half) rather than run over it.
    const double room = box.width() - canvas.advance(titleF, title) - 8;
    const QFont fitted = canvas.fit(fig, figure, room, 0.5);
    // If even the half-size font is too wide, the end is cut with an ellipsis.
    const QString shown = canvas.elide(fitted, figure, room, Qt::ElideRight);
    canvas.lineAt(box.right() - canvas.advance(fitted, shown), baseline, fitted, ink, shown);
}

}  // namespace

void paint(CardCanvas& canvas, const QRectF& frame, const ShareBundle& bundle, const ShareOptions& o) {
    canvas.fill(frame, CardInk::mist());
    const QRectF box = CardParts::content(frame);
    const QColor ink = CardInk::ink();
    const QString stamp = CardText::date(stampDay(bundle, FastTime::now()), QStringLiteral("M 月 d 日"));
    double y = box.top() + CardParts::kicker(canvas, box, box.top(), QStringLiteral("我的 AI 账本 · 截至 ") + stamp, ink) + 16;
    canvas.paragraph(QPointF(box.left(), y), box.width(), CardFont::zh(20), ink,
                     CardText::pick(ShareCopy::summaryLines(), o.lineIndex), 7);

    // From the bottom up: footer, closing rule, then the blocks in reverse.
    double bottom = box.bottom() - CardFooter::height(o);
    CardFooter::paint(canvas, box, o, false, CardText::pricingNote());
    // The closing rule sits 14 points above the footer, plus its own half point.
    bottom -= 14 + 0.5;
    CardParts::rule(canvas, box, bottom, CardInk::faded(ink, 0.14));
    // Walking in reverse while bottom decreases puts year lowest and today highest, each row
    // taking its blockHeight above the previous one.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const auto [period, size] = *it;
        bottom -= blockHeight(size);
        block(canvas, box, bottom, QString::fromUtf8(title(period)), figure(bundle, period, o.showAmounts),
              size, ink);
    }
}

}  // namespace tolvane::SummaryCard
