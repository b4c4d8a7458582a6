/*
 * Builds the filters and ids that usage queries use: day-range filters ending today, the period
 * just before a filter's range, the mapping of each dimension to its raw text and back, and the
 * text ids of aggregate rows and series points.
 */
#include "TolvaneCore/usage/UsageQueryTypes.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/TimeZone.hpp"

namespace tolvane {

UsageFilter UsageFilter::lastDays(int64_t n, std::optional<std::set<Agent>> agents) {
    return lastDays(n, std::move(agents), FastTime::now(), TimeZone::current());
}

UsageFilter UsageFilter::lastDays(int64_t n, std::optional<std::set<Agent>> agents, double now,
                                  const TimeZone& zone) {
    const int today = FastTime::dayKey(now, zone);
    // 1 - n without overflow: the two smallest counts shift as far forward as the type allows.
    const int64_t back = n < std::numeric_limits<int64_t>::min() + 2 ? std::numeric_limits<int64_t>::max() : 1 - n;
    UsageFilter filter;
    // back is 1 - n, so n = 7 gives back = -6 and the range spans seven days ending today; n = 0
    // gives back = 1, putting fromDay after toDay so nothing matches.
    filter.fromDay = FastTime::shift(today, back);
    filter.toDay = today;
    filter.agents = std::move(agents);
    return filter;
}

std::optional<UsageFilter> UsageFilter::previousPeriod(double now, const TimeZone& zone) const {
    if (!fromDay || !toDay || *toDay < *fromDay) return std::nullopt;
    int64_t days = 0;
    // Days are counted by stepping one day key at a time, capped at 10000 steps.
    for (int day = *fromDay; day <= *toDay && days < 10000; day = FastTime::shift(day, 1)) ++days;
    const double length = static_cast<double>(days) * 86400;
    UsageFilter previous;
    previous.agents = agents;
    previous.project = project;
    // With three days, length is 259200 seconds: the previous period starts three days before
    // fromDay's local start and ends three days before now.
    previous.fromTS = FastTime::date(*fromDay, zone) - length;
    previous.toTS = now - length;
    return previous;
}

std::string_view rawValue(Dimension dimension) {
    switch (dimension) {
        case Dimension::day: return "day";
        case Dimension::agent: return "agent";
        case Dimension::model: return "model";
        case Dimension::project: return "project";
        case Dimension::hour: return "hour";
        case Dimension::account: return "account";
    }
    // Reached only for a value outside the enum's named cases.
    return "";
}

std::optional<Dimension> dimensionFromRaw(std::string_view text) {
    for (Dimension d : DimensionInfo::allCases)
        if (rawValue(d) == text) return d;
    return std::nullopt;
}

std::string UsageRow::id() const {
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        // The U+0001 goes only between keys, so one key gives that key alone and no keys give an
        // empty id.
        if (i) out += '\x01';
        out += keys[i];
    }
    return out;
}

std::string SeriesPoint::id() const {
    // Whole seconds, saturated: a start outside the int64 range has no meaningful id.
    int64_t seconds = 0;
    if (std::isnan(start)) seconds = 0;
    else if (start >= 9.2233720368547758e18) seconds = std::numeric_limits<int64_t>::max();
    else if (start <= -9.2233720368547758e18) seconds = std::numeric_limits<int64_t>::min();
    else seconds = static_cast<int64_t>(start);
    char buffer[48];
    // The first 24 bytes hold the seconds, since a signed 64-bit integer needs at most 20
    // characters; the agent text then gets the rest of the buffer.
    auto r = std::to_chars(buffer, buffer + 24, seconds);
    *r.ptr++ = ':';
    r = std::to_chars(r.ptr, buffer + sizeof buffer, rawValue(agent));
    return std::string(buffer, r.ptr);
}

}  // namespace tolvane
