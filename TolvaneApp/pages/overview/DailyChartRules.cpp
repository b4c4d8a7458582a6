/*
 * Computes the daily chart's figures as pure functions that DailyChart calls. columns() merges the
 * series into stacked per-day segments and finds the maximum that the value scale is built on.
 * barGeometry and dayAtX share one slot model: days slots, each plotWidth / days wide, starting at
 * the plot's left edge. dayTicks picks which slots get a day label, and tooltipRows and
 * legendAgents build the text of the tooltip and the legend.
 */
#include "TolvaneApp/pages/overview/DailyChartRules.hpp"

#include <algorithm>
#include <cmath>

#include "TolvaneApp/design/SelectionRules.hpp"
#include "TolvaneApp/model/Fmt.hpp"
#include "TolvaneApp/pages/frame/PageRules.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Saturating.hpp"

namespace tolvane::DailyChartRules {

namespace {

constexpr double narrowBar = 7;
constexpr double wideBar = 14;
constexpr double slotRatio = 0.6;

}  // namespace

std::vector<std::pair<ChartMetric, QString>> metricOptions() {
    return {{ChartMetric::cost, QStringLiteral("成本")}, {ChartMetric::tokens, QStringLiteral("Token")}};
}

double value(const DayPoint& point, ChartMetric metric) {
    return metric == ChartMetric::cost ? point.cost : static_cast<double>(point.tokens);
}

QString axisLabel(double value, ChartMetric metric) {
    if (metric == ChartMetric::cost) return QString::fromStdString(Fmt::axisCost(value));
    return QString::fromStdString(Fmt::tokens(saturatingTruncate(value)));
}

BarWidth barWidth(int days) {
    if (days <= 14) return {false, wideBar};
    if (days <= 45) return {false, narrowBar};
    return {true, slotRatio};
}

BarGeometry barGeometry(int days, double plotWidth) {
    if (days < 1 || !(plotWidth > 0)) return {};
    const double slot = plotWidth / days;
    const BarWidth width = barWidth(days);
    // In the ratio case 60 days over 600 px give 10 px slots and 6 px bars; 20 days over 100 px
    // give 5 px slots, so the 7 px bar shrinks to 5.
    return {slot, width.ratio ? slot * width.value : std::min(width.value, slot)};
}

Columns columns(const std::vector<DayPoint>& daily, ChartMetric metric) {
    Columns out;
    for (const DayPoint& point : daily) {
        // A column starts only when the day differs from the previous point's, so a day's points
        // must be adjacent; a day that reappears later starts a second column.
        if (out.days.empty() || out.days.back().day != point.day) out.days.push_back({point.day, point.date, {}});
        Column& column = out.days.back();
        const double lower = column.segments.empty() ? 0 : column.segments.back().upper;
        // Negative values count as zero, so segments never go down: values 3 and 2 stack as 0 to 3
        // and 3 to 5.
        column.segments.push_back({point.agent, lower, lower + std::max(0.0, value(point, metric))});
        out.maximum = std::max(out.maximum, column.segments.back().upper);
    }
    return out;
}

std::vector<int> dayTicks(int days, int desired) {
    if (days < 1 || desired < 1) return {};
    int stride = 0;
    for (int candidate : {1, 2, 3, 7, 14}) {
        // The count of labels for a stride is computed by rounding up; 30 days with 8 wanted fails
        // 1, 2 and 3 (30, 15, 10) and takes 7, giving 0, 7, 14, 21 and 28.
        if ((days + candidate - 1) / candidate <= desired) {
            stride = candidate;
            break;
        }
    }
    // For 365 days, 30 gives 13 labels and 60 gives 7, so the stride is 60; the loop ends once a
    // stride covers all days in one label.
    for (int months = 1; stride == 0; ++months) {
        if ((days + 30 * months - 1) / (30 * months) <= desired) stride = 30 * months;
    }
    std::vector<int> out;
    for (int i = 0; i < days; i += stride) out.push_back(i);
    return out;
}

QString dayLabel(int dayKey) { return QStringLiteral("%1/%2").arg(dayKey / 100 % 100).arg(dayKey % 100); }

std::optional<int> dayAtX(double x, double plotLeft, double plotWidth, int days) {
    if (days < 1 || !(plotWidth > 0) || !std::isfinite(x)) return std::nullopt;
    const double offset = x - plotLeft;
    if (offset < 0 || offset >= plotWidth) return std::nullopt;
    // The min keeps a position at the plot's right edge, after floating-point rounding, on the
    // last day.
    return std::min(days - 1, static_cast<int>(std::floor(offset / (plotWidth / days))));
}

Tooltip tooltipRows(const std::vector<DayPoint>& daily, int dayKey) {
    Tooltip out;
    std::optional<double> date;
    double cost = 0;
    int64_t tokens = 0;
    for (const DayPoint& point : daily) {
        // The totals take in every point of the day, including those with zero tokens, which get
        // no row.
        if (point.day != dayKey) continue;
        date = point.date;
        cost += point.cost;
        tokens = saturatingAdd(tokens, point.tokens);
        if (point.tokens >= 1) {
            out.rows.push_back({point.agent, DS::agentDisplayName(point.agent), QString::fromStdString(Fmt::cost(point.cost)),
                                QString::fromStdString(Fmt::tokens(point.tokens))});
        }
    }
    // The header uses the last matching point's date; if no point matches, the key is converted to
    // a date in the current time zone.
    out.header = QString::fromStdString(Fmt::day(date.value_or(FastTime::date(dayKey, TimeZone::current()))));
    out.totalCost = QString::fromStdString(Fmt::cost(cost));
    out.totalTokens = QString::fromStdString(Fmt::tokens(tokens));
    return out;
}

std::vector<LegendEntry> legendAgents(const std::map<Agent, UsageRow>& byAgentAll, const std::set<Agent>& agents) {
    std::vector<LegendEntry> out;
    for (Agent agent : AgentInfo::allCases) {
        const auto row = byAgentAll.find(agent);
        const bool on = agents.count(agent) > 0;
        // A selected tool without usage is left out; a tool that is not selected stays, with "—"
        // when it has no usage.
        if (row == byAgentAll.end() && on) continue;
        out.push_back({agent, row == byAgentAll.end() ? QStringLiteral("—") : PageRules::amountText(row->second), on});
    }
    return out;
}

bool hasData(const std::vector<DayPoint>& daily) {
    // Any nonzero token count counts as data, including a negative one.
    return std::any_of(daily.begin(), daily.end(), [](const DayPoint& p) { return p.tokens != 0; });
}

QString emptyDescription(bool indexing) {
    return indexing ? QStringLiteral("正在扫描会话日志…") : QStringLiteral("换个时间范围试试");
}

}  // namespace tolvane::DailyChartRules
