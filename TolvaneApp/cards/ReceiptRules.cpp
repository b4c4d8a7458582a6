// The receipt card's pure rules.
#include <algorithm>

#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/cards/ReceiptCard.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneCore/alerts/AlertNumbers.hpp"

namespace tolvane::ReceiptCard {

namespace {
// Never the locale's decimal comma: the app runs under the user's LC_NUMERIC.
QString twoDecimals(double value) { return QString::fromStdString(AlertNumbers::fixed(value, 2)); }
}  // namespace

// Only today with both timestamps shows hours. Today without them, like every other period, gets a
// date form, and the year appears only on the first date of a range.
QString subtitle(const ShareData& d) {
    if (d.period == SharePeriod::today && d.firstTS && d.lastTS)
        return QStringLiteral("营业时间 ") + CardText::clock(*d.firstTS) + QStringLiteral(" – ") + CardText::clock(*d.lastTS);
    if (!d.fromDay) return QStringLiteral("截至 ") + CardText::date(d.today, QStringLiteral("yyyy.M.d"));
    return CardText::date(*d.fromDay, QStringLiteral("yyyy.M.d")) + QStringLiteral(" – ") +
           CardText::date(d.today, QStringLiteral("M.d"));
}

// At most one prefix is removed: "claude-gemini-x" loses only "claude-", giving "gemini-x".
QString itemDisplayName(std::string_view name) {
    for (std::string_view prefix : {std::string_view("claude-"), std::string_view("gemini-")})
        if (name.starts_with(prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    return QString::fromUtf8(name);
}

ItemPrice itemPrice(const ShareData::Item& item, bool showAmounts) {
    if (!showAmounts) return {QString::fromStdString(Fmt::tokens(item.tokens)), false};
    // A cost above 0 shows as a price even when the item is not flagged priced. Only an unpriced
    // zero-cost item gets the muted "未定价".
    if (item.priced || item.cost > 0) return {twoDecimals(item.cost), false};
    return {QStringLiteral("未定价"), true};
}

QString total(const ShareData& d) {
    // A cost of 3.5 that is not fully priced gives "$3.50+".
    return QLatin1Char('$') + twoDecimals(d.cost) + (d.fullyPriced ? QString() : QStringLiteral("+"));
}

// Each tooth rises from the bottom to the top 4 points on, then falls back 8 points on, with x
// clamped at the right edge. A 10-wide rect gives (0,b) (4,t) (8,b) (10,t) (10,b), closed along
// the bottom, so the teeth point up.
QPainterPath zigzag(const QRectF& rect) {
    QPainterPath path;
    path.moveTo(rect.bottomLeft());
    for (double x = rect.left(); x < rect.right();) {
        path.lineTo(std::min(x + 4, rect.right()), rect.top());
        x += 8;
        path.lineTo(std::min(x, rect.right()), rect.bottom());
    }
    path.closeSubpath();
    return path;
}

}  // namespace tolvane::ReceiptCard
