/*
 * Maps each share period to its id and its printed title, parses an id back into a period, and
 * finds the first yyyymmdd day a period covers. startDay does simple digit arithmetic for months
 * and years, and uses the weekday helper below to step back to a week's Monday.
 */
#include "TolvaneCore/share/ShareData.hpp"

#include <cmath>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/TimeZone.hpp"

namespace tolvane {

// The trailing return is reached only by a value outside the five enumerators.
std::string_view rawValue(SharePeriod period) {
    switch (period) {
        case SharePeriod::today: return "today";
        case SharePeriod::week: return "week";
        case SharePeriod::month: return "month";
        case SharePeriod::year: return "year";
        case SharePeriod::all: return "all";
    }
    return "";
}

// Linear search over the five ids with exact byte comparison, so "Week" or " week" gives none.
std::optional<SharePeriod> sharePeriodFromRaw(std::string_view text) {
    for (SharePeriod p : SharePeriodInfo::allCases)
        if (rawValue(p) == text) return p;
    return std::nullopt;
}

std::string_view title(SharePeriod period) {
    switch (period) {
        case SharePeriod::today: return "今天";
        case SharePeriod::week: return "本周";
        case SharePeriod::month: return "本月";
        case SharePeriod::year: return "今年";
        case SharePeriod::all: return "全部时间";
    }
    return "";
}

namespace {

// 1 = Sunday ... 7 = Saturday; none when the key is not a date.
std::optional<int> weekday(int dayKey) {
    // The month and day digits are checked only for range, so a key such as 20240231 passes this
    // test.
    const int64_t m = dayKey / 100 % 100, d = dayKey % 100;
    if (dayKey <= 0 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    // Day count since the 1970 epoch, taken at the key's UTC midnight so that the local time zone
    // cannot shift the weekday.
    const auto days = static_cast<int64_t>(std::floor(FastTime::date(dayKey, TimeZone::utc()) / 86400));
    // Day 0 was a Thursday: (0 + 4) % 7 + 1 = 5. The second modulo keeps negative day counts,
    // before 1970, in the range 0 to 6.
    return static_cast<int>(((days + 4) % 7 + 7) % 7) + 1;
}

}  // namespace

std::optional<int> startDay(SharePeriod period, int today) {
    switch (period) {
        case SharePeriod::today: return today;
        case SharePeriod::week: {
            auto w = weekday(today);
            // When `today` is not a date, the current local date's weekday is used instead.
            if (!w) w = weekday(FastTime::dayKey(FastTime::now(), TimeZone::current()));
            // The days back to Monday: Monday (2) gives 0, Sunday (1) gives 6, Saturday (7) gives
            // 5. With no weekday at all, 2 gives no shift.
            return FastTime::shift(today, -((w.value_or(2) + 5) % 7));
        }
        // Keeps year and month and sets the day to 1: 20240517 gives 20240501.
        case SharePeriod::month: return today / 100 * 100 + 1;
        // 20240517 gives 20240101.
        case SharePeriod::year: return today / 10000 * 10000 + 101;
        case SharePeriod::all: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tolvane
