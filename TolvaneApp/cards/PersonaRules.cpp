// The persona card's pure rules.
#include <algorithm>

#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/cards/LedgerCard.hpp"
#include "TolvaneApp/cards/PersonaCard.hpp"

namespace tolvane::PersonaCard {

// The week, month and "all" periods fall to the last branch, so they show only the month of
// `today`, as in "3 月 · 我的 AI 协作人格".
QString kicker(const ShareData& d) {
    QString when;
    if (d.period == SharePeriod::today) when = QStringLiteral("今天");
    else if (d.period == SharePeriod::year) when = CardText::date(d.today, QStringLiteral("yyyy 年"));
    else when = CardText::date(d.today, QStringLiteral("M 月"));
    return when + QStringLiteral(" · 我的 AI 协作人格");
}

std::optional<std::string> projectName(const ShareData& d, const ShareOptions& o) {
    if (!o.showProjects || !d.topProject) return std::nullopt;
    return d.topProject->name;
}

std::array<double, 24> hourBarHeights(const std::array<int64_t, 24>& hours) {
    // On the fixed 24-element array `max_element` always finds an element. If the peak is 10, an
    // hour with 3 gets 3 × 40 / 10 = 12, and an hour with 0 gets the floor of 2.
    const int64_t most = *std::max_element(hours.begin(), hours.end());
    std::array<double, 24> out{};
    for (size_t h = 0; h < hours.size(); ++h)
        out[h] = most < 1 ? 2.0
                          : std::max(2.0, static_cast<double>(hours[h]) * barAreaHeight / static_cast<double>(most));
    return out;
}

// Always three (value, label) pairs in this order. The middle one counts hours today, and
// otherwise reads as active over span days, such as "12 / 30 天".
std::vector<std::pair<QString, QString>> stats(const ShareData& d, bool showAmounts) {
    std::vector<std::pair<QString, QString>> out;
    out.emplace_back(CardText::figure(d, showAmounts), showAmounts ? QStringLiteral("等价成本") : QStringLiteral("token"));
    if (d.period == SharePeriod::today)
        out.emplace_back(QString::number(LedgerCard::activeHours(d)) + QStringLiteral(" 小时"), QStringLiteral("在线"));
    else
        out.emplace_back(QString::number(d.activeDays) + QStringLiteral(" / ") + QString::number(d.spanDays) +
                             QStringLiteral(" 天"),
                         QStringLiteral("都在"));
    out.emplace_back(QStringLiteral("连续 ") + QString::number(d.streak) + QStringLiteral(" 天"), QStringLiteral("没停过"));
    return out;
}

}  // namespace tolvane::PersonaCard
