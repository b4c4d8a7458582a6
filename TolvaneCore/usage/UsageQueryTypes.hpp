#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

class TimeZone;

/// Which events a usage query counts. An absent field does not restrict; an empty agent set matches nothing.
struct UsageFilter {
    std::optional<int> fromDay;     // first day key included (yyyymmdd)
    std::optional<int> toDay;       // last day key included
    std::optional<std::set<Agent>> agents;
    std::optional<std::string> project;  // exact project of the event's session
    std::optional<double> fromTS;   // first timestamp included
    std::optional<double> toTS;     // timestamps strictly below are included

    friend bool operator==(const UsageFilter&, const UsageFilter&) = default;

    /// The last n local days up to today (n = 1: today alone); n of 0 or less matches nothing.
    static UsageFilter lastDays(int64_t n, std::optional<std::set<Agent>> agents = std::nullopt);
    /// The same, for a given time and zone.
    static UsageFilter lastDays(int64_t n, std::optional<std::set<Agent>> agents, double now, const TimeZone& zone);

    /// The period of the same length just before this one's day range, ending at the same time of day as
    /// `now`; bounded by timestamps. None unless both day bounds are set and in order.
    std::optional<UsageFilter> previousPeriod(double now, const TimeZone& zone) const;
};

/// What an aggregate groups by; the raw values are also the command line's `--by` values.
enum class Dimension { day, agent, model, project, hour, account };

namespace DimensionInfo {
inline constexpr std::array<Dimension, 6> allCases{Dimension::day,     Dimension::agent, Dimension::model,
                                                    Dimension::project, Dimension::hour,  Dimension::account};
}
std::string_view rawValue(Dimension dimension);
std::optional<Dimension> dimensionFromRaw(std::string_view text);

/// Usage of one group of an aggregate.
struct UsageRow {
    std::vector<std::string> keys;  // one per dimension asked for, in that order
    Tokens tokens;
    double cost = 0;
    int64_t unpricedTokens = 0;  // input + output + cache read + cache write of models without a price
    int64_t calls = 0;

    UsageRow() = default;
    explicit UsageRow(std::vector<std::string> keys_) : keys(std::move(keys_)) {}

    /// The first key, or empty.
    std::string key() const { return keys.empty() ? std::string() : keys.front(); }
    /// The keys joined with U+0001.
    std::string id() const;
    bool isFullyPriced() const { return unpricedTokens == 0; }
    friend bool operator==(const UsageRow&, const UsageRow&) = default;
};

/// Usage of one session.
struct SessionRow {
    int64_t id = 0;
    Agent agent = Agent::claude;
    std::string sid;
    std::string project;
    std::string title;
    std::optional<std::string> account;
    std::optional<std::string> source;
    std::vector<std::string> models;  // each once, in the order the grouped rows delivered them
    Tokens tokens;
    double cost = 0;
    int64_t unpricedTokens = 0;
    int64_t calls = 0;
    double firstTS = 0;
    double lastTS = 0;
    friend bool operator==(const SessionRow&, const SessionRow&) = default;
};

/// Usage of one tool in one time bucket.
struct SeriesPoint {
    double start = 0;  // UTC start of the bucket
    Agent agent = Agent::claude;
    Tokens tokens;
    double cost = 0;
    int64_t calls = 0;

    SeriesPoint() = default;
    SeriesPoint(double start_, Agent agent_) : start(start_), agent(agent_) {}
    /// Whole seconds of the start, a colon, the agent's raw value.
    std::string id() const;
    friend bool operator==(const SeriesPoint&, const SeriesPoint&) = default;
};

/// One event as the alerts see it.
struct ActivityPoint {
    int64_t session = 0;
    Agent agent = Agent::claude;
    std::string project;
    std::string title;
    bool isSubagent = false;
    double ts = 0;
    int64_t tokens = 0;  // input + output + cache read + cache write
    friend bool operator==(const ActivityPoint&, const ActivityPoint&) = default;
};

/// A summary of the database.
struct StoreStats {
    int64_t files = 0;
    int64_t events = 0;
    int64_t sessions = 0;  // distinct sessions among the events
    std::optional<int> firstDay;
    std::optional<int> lastDay;
    std::optional<double> lastIndexed;
    int64_t fileErrors = 0;
    friend bool operator==(const StoreStats&, const StoreStats&) = default;
};

}  // namespace tolvane
