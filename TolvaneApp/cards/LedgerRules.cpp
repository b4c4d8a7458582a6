// The ledger card's pure rules.
#include <algorithm>
#include <cmath>

#include "TolvaneApp/cards/CardText.hpp"
#include "TolvaneApp/cards/LedgerCard.hpp"
#include "TolvaneApp/model/Fmt.hpp"

namespace tolvane::LedgerCard {

// Counts the hourly buckets in d.hours that are above zero.
int activeHours(const ShareData& d) {
    return static_cast<int>(std::count_if(d.hours.begin(), d.hours.end(), [](int64_t v) { return v > 0; }));
}

std::vector<std::pair<QString, QString>> stats(const ShareData& d) {
    std::vector<std::pair<QString, QString>> out{
        {QString::fromStdString(Fmt::tokens(d.tokens)), QStringLiteral("token")},
        {QString::fromStdString(Fmt::tokens(d.calls)), QStringLiteral("次请求")},
    };
    // The third pair is the active hours for today, otherwise the best day when there is one;
    // failing both, the row keeps two pairs.
    if (d.period == SharePeriod::today)
        out.emplace_back(QString::number(activeHours(d)) + QStringLiteral(" 小时"), QStringLiteral("在线"));
    else if (d.bestDay)
        out.emplace_back(CardText::date(d.bestDay->day, QStringLiteral("M 月 d 日")), QStringLiteral("最拼的一天"));
    return out;
}

std::vector<double> shareSegments(const std::vector<ShareData::AgentShare>& shares, double width) {
    const auto n = static_cast<double>(shares.size());
    // room is the width less one 2-point gap between neighbours; with no shares it is the whole
    // width and the result is empty.
    const double room = width - std::max(0.0, n - 1) * 2;
    std::vector<double> out;
    // Fractions share the room, with a floor of 2: in 312 points with 3 shares the room is 308, so
    // a 0.6 share gets 184.8 and a 0.001 share gets 2 instead of 0.3.
    for (const auto& s : shares) out.push_back(std::max(2.0, s.fraction * room));
    return out;
}

std::vector<QString> legend(const std::vector<ShareData::AgentShare>& shares) {
    std::vector<QString> out;
    // Only the first three shares are named. lround rounds half away from zero, so 0.625 shows as
    // 63%.
    for (size_t i = 0; i < shares.size() && i < 3; ++i)
        out.push_back(QString::fromUtf8(displayName(shares[i].agent)) + QLatin1Char(' ') +
                      QString::number(std::lround(shares[i].fraction * 100)) + QLatin1Char('%'));
    return out;
}

}  // namespace tolvane::LedgerCard
