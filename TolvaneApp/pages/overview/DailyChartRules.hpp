#pragma once
// What the overview's daily chart shows, as pure functions of the daily series: the bars' width and
// stacking, the day labels, the day under the pointer, the tooltip's rows, the legend's entries and
// whether there is anything to draw. No widgets; pixel sizes are parameters.
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "TolvaneApp/model/UsageSnapshot.hpp"

namespace tolvane::DailyChartRules {

/// What the bars measure.
enum class ChartMetric { cost, tokens };
/// "成本" and "Token", in that order.
std::vector<std::pair<ChartMetric, QString>> metricOptions();
/// The value of one point: its cost, or its tokens.
double value(const DayPoint& point, ChartMetric metric);
/// A value label of the y axis: "$5" / "$0.50" for cost, "1.20 万" for tokens (truncated to whole tokens).
QString axisLabel(double value, ChartMetric metric);

/// The bars' width for `days` distinct days: 14 px up to 14 days, 7 px up to 45, else 60 % of a day's slot.
struct BarWidth {
    bool ratio = false;
    double value = 14;
    friend bool operator==(const BarWidth&, const BarWidth&) = default;
};
BarWidth barWidth(int days);
/// A day's slot and its bar in pixels when `days` days share `plotWidth`; a fixed width never exceeds
/// the slot.
struct BarGeometry {
    double slot = 0;
    double bar = 0;
};
BarGeometry barGeometry(int days, double plotWidth);

/// One day's column: each tool's segment stacked on the ones before it, in the series' order.
struct Segment {
    Agent agent = Agent::claude;
    double lower = 0;
    double upper = 0;
};
struct Column {
    int day = 0;
    double date = 0;
    std::vector<Segment> segments;
};
struct Columns {
    std::vector<Column> days;  // ascending, one per distinct day
    double maximum = 0;        // the highest column
};
Columns columns(const std::vector<DayPoint>& daily, ChartMetric metric);

/// The indexes of the days that carry a label, at most `desired` of them, every 1, 2, 3, 7 or 14 days,
/// or every whole number of months of 30 days, starting with the first day.
std::vector<int> dayTicks(int days, int desired = 8);
/// "M/d" of a yyyymmdd day key.
QString dayLabel(int dayKey);

/// The index of the day slot under `x`, none outside the plot's slots.
std::optional<int> dayAtX(double x, double plotLeft, double plotWidth, int days);

/// The tooltip of one day: the day's header, one row per tool with at least one token, and the sums over
/// all of the day's points.
struct TooltipRow {
    Agent agent = Agent::claude;
    QString name;
    QString cost;
    QString tokens;
};
struct Tooltip {
    QString header;
    std::vector<TooltipRow> rows;
    QString totalCost;
    QString totalTokens;
};
Tooltip tooltipRows(const std::vector<DayPoint>& daily, int dayKey);

/// The legend's entries in tool order: every tool with usage in the range, and every tool not selected
/// (so it can be brought back); value "—" for a tool without usage.
struct LegendEntry {
    Agent agent = Agent::claude;
    QString value;
    bool on = true;
    friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};
std::vector<LegendEntry> legendAgents(const std::map<Agent, UsageRow>& byAgentAll, const std::set<Agent>& agents);

/// Whether any point has tokens: only then is the chart drawn instead of its empty state.
bool hasData(const std::vector<DayPoint>& daily);
/// The empty state's description: "正在扫描会话日志…" while indexing, else "换个时间范围试试".
QString emptyDescription(bool indexing);

}  // namespace tolvane::DailyChartRules
