#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

namespace tolvane {

/// The period of the main window's tables and charts.
enum class TimeRange { today, week, month, quarter, all };

namespace TimeRangeInfo {
inline constexpr std::array<TimeRange, 5> allCases{TimeRange::today, TimeRange::week, TimeRange::month,
                                                   TimeRange::quarter, TimeRange::all};
}
std::string_view rawValue(TimeRange range);
std::optional<TimeRange> timeRangeFromRaw(std::string_view text);
/// 1, 7, 30 or 90; none for `all`.
std::optional<int> days(TimeRange range);

/// One day of one tool in the daily series.
struct DayPoint {
    int day = 0;        // yyyymmdd, local
    double date = 0;    // local 00:00 of that day, seconds since 1970
    Agent agent = Agent::claude;
    double cost = 0;
    int64_t tokens = 0;  // Tokens::total
    /// "yyyymmdd-<agent raw value>".
    std::string id() const;
};

/// Usage of the selected period and tools.
struct Snapshot {
    UsageRow totals;
    int64_t sessionCount = 0;
    std::vector<DayPoint> daily;       // oldest day first, tools in claude, codex, gemini order
    std::vector<UsageRow> byAgent;     // the database's order
    std::vector<UsageRow> byModel;     // most expensive first
    std::vector<UsageRow> byProject;   // most expensive first
    std::vector<SessionRow> sessions;  // as the database returns them
    std::optional<UsageRow> previous;  // the equally long stretch before; none for `all`
    std::map<Agent, UsageRow> byAgentAll;  // the same period for every tool, whatever the selection
};

/// Today's usage over all tools, whatever the selection.
struct TodaySummary {
    UsageRow total;
    std::map<Agent, UsageRow> byAgent;  // only tools with usage today
};

/// One tool's figures of the menu-bar panel. Index 6 of the daily lists is today.
struct ToolSummary {
    UsageRow today;
    UsageRow week;
    std::array<double, 7> dailyCost{};
    std::array<double, 7> dailyTokens{};
};

}  // namespace tolvane
