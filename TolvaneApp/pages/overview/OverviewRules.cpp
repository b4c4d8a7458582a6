/*
 * Turns a usage snapshot into the overview page's texts with pure functions: the range's title,
 * the comparison with the previous period, the headline figures and the ledgers with each row's
 * share. comparison and shareText both measure by cost and fall back to token totals when cost is
 * missing. ledgerModel sums every row first, so each share is measured against the whole list and
 * not only the rows shown.
 */
#include "TolvaneApp/pages/overview/OverviewRules.hpp"

#include <QStringList>

#include <cmath>

#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/tables/BreakdownRules.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"

namespace tolvane::OverviewRules {

namespace {

QString periodText(TimeRange range) {
    if (range == TimeRange::today) return QStringLiteral("昨天同一时段");
    // Only today has its own wording; other ranges take their length from days(), and show 0 when
    // it has none.
    return QStringLiteral("前 %1 天同一时段").arg(days(range).value_or(0));
}

QString tokensText(int64_t value) { return QString::fromStdString(Fmt::tokens(value)); }

}  // namespace

QString rangeTitle(TimeRange range) {
    if (range == TimeRange::today) return QStringLiteral("今天");
    if (range == TimeRange::all) return QStringLiteral("全部");
    return QStringLiteral("近 %1 天").arg(days(range).value_or(0));
}

QString comparison(const UsageRow& totals, const std::optional<UsageRow>& previous, TimeRange range) {
    QStringList parts;
    if (previous) {
        double cur = totals.cost;
        double prev = previous->cost;
        // The negated tests also catch NaN. If either side's cost is zero, negative or NaN, both
        // sides switch to token totals, so the two figures are always in the same unit.
        if (!(cur > 0) || !(prev > 0)) {
            cur = static_cast<double>(totals.tokens.total());
            prev = static_cast<double>(previous->tokens.total());
        }
        const QString period = periodText(range);
        // An empty previous period gives no percentage, which avoids dividing by zero. The "no
        // usage" part appears only when the current period has some, so two empty periods say
        // nothing.
        if (!(prev > 0)) {
            if (cur > 0) parts << period + QStringLiteral("没有用量");
        } else {
            // For example, cur 12.5 and prev 10 give 25, shown as "↑ 25%". cur 9.95 and prev 10
            // give -0.5, which falls under the 1% threshold and reads as level.
            const double delta = (cur - prev) / prev * 100;
            if (std::abs(delta) < 1) {
                parts << QStringLiteral("与") + period + QStringLiteral("持平");
            } else {
                const QString arrow = delta < 0 ? QStringLiteral("↓") : QStringLiteral("↑");
                parts << QStringLiteral("比%1 %2 %3%").arg(period, arrow, QString::asprintf("%.0f", std::abs(delta)));
            }
        }
    }
    // Added whether or not there is a previous period.
    if (totals.unpricedTokens != 0) parts << QStringLiteral("含未定价模型");
    // With no parts this yields an empty string.
    return parts.join(QStringLiteral(" · "));
}

std::vector<Metric> metricsTexts(const UsageRow& totals, int64_t sessionCount) {
    return {{QStringLiteral("Token"), tokensText(totals.tokens.total())},
            {QStringLiteral("输出"), tokensText(totals.tokens.output)},
            {QStringLiteral("缓存命中"), QString::fromStdString(BreakdownRules::hitRate(totals.tokens))},
            {QStringLiteral("调用"), QString::fromStdString(Fmt::full(totals.calls))},
            {QStringLiteral("会话"), QString::number(sessionCount)}};
}

std::optional<QString> shareText(const UsageRow& row, double totalCost, double totalTokens) {
    double fraction = 0;
    // A row's cost share is used only when both the row and the ledger have cost. Otherwise the
    // share is by tokens, or none when the ledger has under one token. For example, 3,000 tokens
    // of 400,000 is 0.0075, shown as "<1%", and a cost of 2.5 of 10 is shown as "25%".
    if (row.cost > 0 && totalCost > 0) fraction = row.cost / totalCost;
    else if (!(totalTokens >= 1)) return std::nullopt;
    else fraction = static_cast<double>(row.tokens.total()) / totalTokens;
    if (fraction < 0.01) return QStringLiteral("<1%");
    return QString::asprintf("%.0f%%", fraction * 100);
}

QString modelName(const std::string& key) {
    // An empty key gets the placeholder name; the raw key still goes into the line's key field.
    return key.empty() ? QStringLiteral("（未知）") : QString::fromStdString(key);
}

QString projectName(const std::string& key) { return QString::fromStdString(Fmt::project(key)); }

Ledger ledgerModel(const std::vector<UsageRow>& rows, const std::function<QString(const std::string&)>& name) {
    double totalCost = 0;
    double totalTokens = 0;
    // The totals span all rows, including those beyond the shown ones.
    for (const UsageRow& row : rows) {
        totalCost += row.cost;
        totalTokens += static_cast<double>(row.tokens.total());
    }
    Ledger ledger;
    // The ledger shows at most ledgerRows lines; fewer rows show fewer lines.
    for (size_t i = 0; i < rows.size() && i < ledgerRows; ++i) {
        const UsageRow& row = rows[i];
        const std::string key = row.key();
        ledger.lines.push_back({name(key), shareText(row, totalCost, totalTokens), PageRules::amountText(row),
                                QString::fromStdString(key)});
    }
    // The footer counts every row: for example, 9 rows give 6 lines and "全部 9 个".
    if (rows.size() > ledgerRows) ledger.footer = QStringLiteral("全部 %1 个").arg(static_cast<qlonglong>(rows.size()));
    return ledger;
}

}  // namespace tolvane::OverviewRules
