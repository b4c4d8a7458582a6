/*
 * Maps TimeRange values to their stored text and day counts, and builds a DayPoint's id from its
 * day and tool.
 */
#include "TolvaneApp/model/UsageSnapshot.hpp"

#include "TolvaneCore/base/Text.hpp"

namespace tolvane {

// The fallback after the switch gives "week" for a value outside the enumeration.
std::string_view rawValue(TimeRange range) {
    switch (range) {
        case TimeRange::today: return "today";
        case TimeRange::week: return "week";
        case TimeRange::month: return "month";
        case TimeRange::quarter: return "quarter";
        case TimeRange::all: return "all";
    }
    return "week";
}

// Compares the text with each case's raw value, so only an exact, case-sensitive match gives a
// range; anything else gives none.
std::optional<TimeRange> timeRangeFromRaw(std::string_view text) {
    for (TimeRange r : TimeRangeInfo::allCases)
        if (rawValue(r) == text) return r;
    return std::nullopt;
}

std::optional<int> days(TimeRange range) {
    switch (range) {
        case TimeRange::today: return 1;
        case TimeRange::week: return 7;
        case TimeRange::month: return 30;
        case TimeRange::quarter: return 90;
        case TimeRange::all: return std::nullopt;
    }
    return std::nullopt;
}

std::string DayPoint::id() const { return Text::digits(day) + "-" + Text::digits(rawValue(agent)); }

}  // namespace tolvane
