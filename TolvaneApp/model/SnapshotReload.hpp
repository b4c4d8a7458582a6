#pragma once
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "TolvaneApp/model/UsageSnapshot.hpp"
#include "TolvaneCore/base/TimeZone.hpp"
#include "TolvaneCore/prices/PriceCatalog.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane {

/// What one reload copies from the model before it leaves the main thread.
struct ReloadInputs {
    UsageFilter filter;
    PriceCatalog prices;
    std::optional<int> days;  // of the range; none for `all`
};

/// Everything one reload hands back, assigned to the model in this order.
struct ReloadResult {
    Snapshot snapshot;
    TodaySummary today;
    StoreStats stats;
    std::vector<QuotaSnapshot> quotas;
    std::map<Agent, ToolSummary> tools;
};

/// The filter of a range and a tool selection at `now`: the last 1, 7, 30 or 90 days, or no limit for
/// `all`; the tools only when fewer than all three are selected (an empty selection passes nothing).
UsageFilter rangeFilter(TimeRange range, const std::set<Agent>& agents, double now, const TimeZone& zone);

/// The whole reload: up to fourteen queries against the store, from any thread; a query that repeats
/// one of the same reload (the week's own days and tools, today's range) is answered once.
ReloadResult computeReload(UsageStore& store, const ReloadInputs& inputs, double now, const TimeZone& zone);

/// The text read as a whole decimal integer; none otherwise.
std::optional<int64_t> decimalInteger(std::string_view text);

/// Rows keyed by a tool's raw value as a map; keys that are not 1, 2 or 3 are skipped, a later row wins.
std::map<Agent, UsageRow> byAgentMap(const std::vector<UsageRow>& rows);

/// Stable sort: higher cost first, then more total tokens; rows equal in both keep their order.
void sortBreakdown(std::vector<UsageRow>& rows);

/// The daily series from [day, agent] rows: every day from the first (today shifted by 1 - days, or
/// for `days` none the smallest row day) to today, each selected tool (all three when none) in
/// claude, codex, gemini order, zeros where there is no row.
std::vector<DayPoint> buildDaily(const std::vector<UsageRow>& dayAgentRows, std::optional<int> days,
                                 const std::optional<std::set<Agent>>& selected, int today, const TimeZone& zone);

/// Per-tool seven-day figures from [day, agent] rows of the last seven days and today's rows per tool.
std::map<Agent, ToolSummary> buildToolSummaries(const std::vector<UsageRow>& dayAgentRows,
                                                const std::map<Agent, UsageRow>& todayByAgent, int today);

}  // namespace tolvane
