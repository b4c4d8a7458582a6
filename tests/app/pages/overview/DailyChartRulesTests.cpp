// The daily chart's rules by tables: bar widths and slots, stacking, day labels, the day under the
// pointer, the tooltip, the legend and the empty state.
#include <gtest/gtest.h>

#include "TolvaneApp/pages/overview/DailyChartRules.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane {
namespace {

using namespace DailyChartRules;

// Builds one fixture point: the day key as yyyymmdd, its date taken in UTC so the fixtures do not
// depend on the machine's time zone, then the tool, the cost and the tokens.
DayPoint point(int day, Agent agent, double cost, int64_t tokens) {
    return {day, FastTime::date(day, TimeZone::utc()), agent, cost, tokens};
}

// Up to 14 distinct days get a fixed 14 px bar and 15 to 45 days get 7 px. From 46 days on, the
// flag switches to a share of each slot, 0.6. The table holds both sides of each threshold.
TEST(DailyChartRules, BarWidthByDistinctDays) {
    const std::vector<std::pair<int, BarWidth>> cases{{1, {false, 14}},  {14, {false, 14}}, {15, {false, 7}},
                                                      {45, {false, 7}},  {46, {true, 0.6}}, {90, {true, 0.6}}};
    for (const auto& [days, width] : cases) EXPECT_EQ(barWidth(days), width) << days;
    // In pixels: 90 days over 900 px get 6 px of each 10 px slot; a fixed width never spills out of its slot.
    EXPECT_DOUBLE_EQ(barGeometry(90, 900).bar, 6);
    // 7 days over 700 px make 100 px slots, so the fixed 14 px bar fits as it is.
    EXPECT_DOUBLE_EQ(barGeometry(7, 700).bar, 14);
    // 14 days over 140 px make 10 px slots: the fixed 14 px bar is cut down to the slot's 10 px.
    EXPECT_DOUBLE_EQ(barGeometry(14, 140).bar, 10);
    // With no days the slot width is 0 and not the result of a division by zero.
    EXPECT_DOUBLE_EQ(barGeometry(0, 700).slot, 0);
}

TEST(DailyChartRules, ColumnsStackTheToolsOfADayInOrder) {
    // Two days, each with both tools. Claude's zero point on the second day still gets its own
    // segment.
    const std::vector<DayPoint> daily{point(20251201, Agent::claude, 1, 100), point(20251201, Agent::codex, 2, 50),
                                      point(20251202, Agent::claude, 0, 0), point(20251202, Agent::codex, 0.5, 400)};
    const Columns cost = columns(daily, ChartMetric::cost);
    ASSERT_EQ(cost.days.size(), 2u);
    // Segments stack in the order the points come. On the first day claude fills 0 to 1, so codex
    // starts at 1 and ends at 1 + 2 = 3.
    EXPECT_EQ(cost.days[0].segments[1].lower, 1);
    EXPECT_EQ(cost.days[0].segments[1].upper, 3);
    // The maximum is the tallest column: 3 on the first day against 0.5 on the second.
    EXPECT_EQ(cost.maximum, 3);
    // By tokens the first day sums to 150 and the second to 400. Claude's zero below codex on the
    // second day leaves codex starting at 0.
    const Columns tokens = columns(daily, ChartMetric::tokens);
    EXPECT_EQ(tokens.maximum, 400);
    EXPECT_EQ(tokens.days[1].segments[1].lower, 0);
    // Whole dollar amounts drop the cents, fractional ones keep two decimals, and token values are
    // shown in units of 万 with two decimals: 20000.7 becomes 2.00 万.
    EXPECT_EQ(axisLabel(5, ChartMetric::cost), "$5");
    EXPECT_EQ(axisLabel(0.5, ChartMetric::cost), "$0.50");
    EXPECT_EQ(axisLabel(20000.7, ChartMetric::tokens), "2.00 万");
}

TEST(DailyChartRules, DayTicksAndLabels) {
    struct Case {
        int days;
        std::vector<int> expected;
    };
    // With at most 8 ticks, every day gets one up to 8 days. Longer spans use a step of 2, 7, 14
    // or 60 days so the count stays at 8 or below: 90 days with a step of 14 give 7 ticks. No days
    // give no ticks.
    const std::vector<Case> cases{{1, {0}},
                                  {7, {0, 1, 2, 3, 4, 5, 6}},
                                  {8, {0, 1, 2, 3, 4, 5, 6, 7}},
                                  {9, {0, 2, 4, 6, 8}},
                                  {30, {0, 7, 14, 21, 28}},
                                  {90, {0, 14, 28, 42, 56, 70, 84}},
                                  {400, {0, 60, 120, 180, 240, 300, 360}},
                                  {0, {}}};
    for (const auto& c : cases) EXPECT_EQ(dayTicks(c.days, 8), c.expected) << c.days;
    // Labels show month/day without leading zeros and without the year.
    EXPECT_EQ(dayLabel(20251203), "12/3");
    EXPECT_EQ(dayLabel(20260101), "1/1");
}

TEST(DailyChartRules, DayAtXOnlyInsideThePlotsSlots) {
    struct Case {
        double x;
        std::optional<int> expected;
    };
    // 30 days over a plot from x 40, 300 wide: slots of 10 px.
    const std::vector<Case> cases{{40, 0}, {49.9, 0}, {50, 1}, {339.9, 29}, {340, std::nullopt},
                                  {39.9, std::nullopt}, {380, std::nullopt}};
    // The slot is 300 / 30 = 10 px. x 49.9 lies 9.9 px into the plot, which is still slot 0. The
    // right edge at 340 belongs to no slot, and neither does anything left of 40.
    for (const auto& c : cases) EXPECT_EQ(dayAtX(c.x, 40, 300, 30), c.expected) << c.x;
    // With no days there is no slot to hit.
    EXPECT_EQ(dayAtX(50, 40, 300, 0), std::nullopt);
}

TEST(DailyChartRules, TooltipRowsOnlyForToolsWithTokens) {
    const std::vector<DayPoint> daily{point(20251203, Agent::claude, 0, 0), point(20251203, Agent::codex, 1.5, 12000),
                                      point(20251203, Agent::gemini, 0.25, 0), point(20251204, Agent::claude, 0, 0)};
    // Only codex has tokens on this day, so it gets the one row. Gemini's cost without tokens gets
    // no row, yet 1.50 + 0.25 makes the total.
    const Tooltip codex = tooltipRows(daily, 20251203);
    EXPECT_EQ(codex.header, "12月3日 周三");
    ASSERT_EQ(codex.rows.size(), 1u);
    EXPECT_EQ(codex.rows[0].name, "Codex");
    EXPECT_EQ(codex.rows[0].cost, "$1.50");
    EXPECT_EQ(codex.rows[0].tokens, "1.20 万");
    EXPECT_EQ(codex.totalCost, "$1.75");  // sums over every point of the day, also those without tokens
    // A day whose only point is empty yields no rows and zero totals in both formats.
    const Tooltip empty = tooltipRows(daily, 20251204);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.totalCost, "$0.00");
    EXPECT_EQ(empty.totalTokens, "0");
}

TEST(DailyChartRules, LegendKeepsUsedAndDeselectedTools) {
    // Claude has a cost. The second row has only unpriced tokens and no cost.
    UsageRow claude;
    claude.cost = 3;
    UsageRow unpriced;
    unpriced.unpricedTokens = 10;
    const std::set<Agent> all{Agent::claude, Agent::codex, Agent::gemini};
    struct Case {
        std::map<Agent, UsageRow> byAgent;
        std::set<Agent> agents;
        std::vector<LegendEntry> expected;
    };
    // A tool with usage is listed with its amount, and its on flag follows the selection. A
    // deselected tool without usage is still listed, with "—", so it can be switched back on. A
    // selected tool without usage is left out. Usage with only unpriced tokens reads "—".
    const std::vector<Case> cases{
        {{{Agent::claude, claude}}, all, {{Agent::claude, "$3.00", true}}},
        {{{Agent::claude, claude}}, {Agent::codex, Agent::gemini}, {{Agent::claude, "$3.00", false}}},
        {{{Agent::claude, claude}}, {Agent::claude, Agent::codex}, {{Agent::claude, "$3.00", true}, {Agent::gemini, "—", false}}},
        {{{Agent::codex, unpriced}}, all, {{Agent::codex, "—", true}}},
    };
    for (const auto& c : cases) EXPECT_EQ(legendAgents(c.byAgent, c.agents), c.expected);
}

TEST(DailyChartRules, HasDataAndEmptyDescription) {
    // An empty series has no data.
    EXPECT_FALSE(hasData({}));
    EXPECT_FALSE(hasData({point(20251203, Agent::claude, 1, 0)}));  // cost without tokens draws nothing
    // A single point with tokens is enough, even at zero cost.
    EXPECT_TRUE(hasData({point(20251203, Agent::claude, 0, 0), point(20251203, Agent::codex, 0, 3)}));
    // The text depends only on whether indexing is running: while it runs, it says the session
    // logs are being scanned.
    EXPECT_EQ(emptyDescription(true), "正在扫描会话日志…");
    EXPECT_EQ(emptyDescription(false), "换个时间范围试试");
}

}  // namespace
}  // namespace tolvane
